#include "signature/SigningRun.h"

#include <algorithm>
#include <optional>

#include "base/AtomicFile.h"
#include "base/Secret.h"
#include "base/TextCase.h"
#include "certificates/CertificateChain.h"
#include "documents/CustomsDocument.h"
#include "signature/EnvelopedSignature.h"
#include "signature/ExternalCanonicalizer.h"
#include "signature/LocalSigningService.h"
#include "signature/SignedFiles.h"
#include "signature/SignedXmlApi.h"
#include "signature/SignedXmlComponent.h"
#include "signature/SigningError.h"
#include "signature/StbCryptText.h"

namespace kordon::signature {

namespace fs = std::filesystem;

namespace {

const std::string kSeparator(20, '-');

void say(const SigningRunEnvironment& environment, const std::string& line) {
    if (environment.protocol)
        environment.protocol(line);
}

bool fileExists(const std::string& name) {
    std::error_code ignored;
    return fs::is_regular_file(fs::path(name), ignored);
}

bool executableNameHolds(const SigningRunEnvironment& environment, std::string_view word) {
    return toUpperText(environment.installDir.executablePath().string()).find(word) !=
           std::string::npos;
}

fs::path xsdFolderOf(const SigningRunEnvironment& environment) {
    return environment.xsdFolder.empty() ? documents::schemaFolder(environment.installDir)
                                         : environment.xsdFolder;
}

// The source as the run reads it once: its kind and the document, or the
// reader's error, shown when the run comes to reading it.
struct LoadedSource {
    documents::DetectedKind detected;
    std::optional<documents::CustomsDocument> document;
    std::string error;
};

LoadedSource loadForRun(const std::string& fileName) {
    LoadedSource loaded;
    if (!fileExists(fileName))
        return loaded;
    try {
        loaded.document.emplace(documents::loadCustomsDocument(fs::path(fileName)));
        loaded.detected = documents::detectKind(*loaded.document);
    } catch (const documents::DocumentError& failure) {
        loaded.document.reset();
        loaded.error = failure.what();
    }
    return loaded;
}

// Creates the output folder, or says why it could not in the mode's words.
void createOutputFolder(const fs::path& folder, bool ownMode) {
    std::error_code code;
    fs::create_directories(folder, code);
    if (!code && fs::is_directory(folder, code))
        return;
    if (!code)
        code = std::make_error_code(std::errc::not_a_directory);
    if (ownMode)
        throw SigningError("Создание директория   " + folder.string() + "\r\n\r\nОшибка " +
                           std::to_string(code.value()) + " -  " + toUpperText(code.message()));
    throw SigningError("Cannot create " + folder.string());
}

// Steps shared by the XML modes: the document is read, not yet signed, of a
// kind that can be signed, holds its mandatory element and passes the
// structural control. The document is returned for the next steps.
documents::CustomsDocument& checkDocument(const fs::path& file, const SigningRunSettings& settings,
                                          SigningRunEnvironment& environment, LoadedSource& loaded,
                                          bool mandatoryElements) {
    if (!loaded.document) {
        if (loaded.error.empty()) {
            try {
                loaded.document.emplace(documents::loadCustomsDocument(file));
            } catch (const documents::DocumentError& failure) {
                loaded.error = failure.what();
            }
        }
        if (!loaded.document)
            throw SigningError(loaded.error);
    }
    documents::CustomsDocument& document = *loaded.document;
    const documents::DocumentKind kind = loaded.detected.kind;
    const std::optional<bool> signatureElement = loaded.detected.signatureElement;
    if (signatureElement ? *signatureElement : document.has("Signature"))
        throw SigningError("Документ уже подписан ");
    if (kind == documents::DocumentKind::NotRecognised || kind == documents::DocumentKind::Error) {
        throw SigningError("Недопустимый тип декларации для подписи: " +
                           documents::documentKindName(kind) + "\r\n");
    }
    const documents::DocumentKindFacts& facts = documents::kindFacts(kind);
    if (mandatoryElements && !facts.mandatoryElement.empty() &&
        !document.has(std::string(facts.mandatoryElement)))
        throw SigningError(std::string(facts.mandatoryMessage));
    const documents::SchemaCheck structure = documents::checkStructureForSigning(
        loaded.detected, document, file, xsdFolderOf(environment), settings.structureControl,
        environment.protocol);
    if (!structure.valid)
        throw SigningError(structure.error);
    return document;
}

void requireCertificate(const SigningRunEnvironment& environment) {
    const certificates::SigningCertificate& certificate = environment.certificate;
    if (!certificate.certificateReady || !certificate.current || !certificate.keyData)
        throw SigningError("Не выбран сертификат для работы");
}

// The chosen certificate's chain, checked at the moment of signing before
// its key is opened: a refusal names the link that fails.
void requireTrustedChain(const SigningRunEnvironment& environment) {
    const certificates::ChainVerdict verdict = certificates::checkCertificateChain(
        environment.certificate.current->certificate,
        certificates::trustStoresOf(environment.provider),
        std::chrono::floor<std::chrono::seconds>(environment.clock.now()));
    if (verdict.holds)
        return;
    say(environment, "   Цепочка сертификата не подтверждена: " + verdict.problem);
    throw SigningError("ДОКУМЕНТ НЕ ПОДПИСАН!\r\n\r\n" + verdict.problem);
}

// Prompts that pass everything on and keep the container password the user
// typed, so that the STBCrypt component, which opens the same container once
// more, does not ask for it a second time. The kept password is wiped when
// taken over or when this object goes.
class PasswordKeepingPrompts final : public Prompts {
public:
    explicit PasswordKeepingPrompts(Prompts& base) : base_(base) {}
    ~PasswordKeepingPrompts() override { forget(); }
    PasswordKeepingPrompts(const PasswordKeepingPrompts&) = delete;
    PasswordKeepingPrompts& operator=(const PasswordKeepingPrompts&) = delete;

    PromptAnswer show(const PromptMessage& message) override { return base_.show(message); }
    std::optional<std::string> askText(const std::string& caption, const std::string& prompt,
                                       const std::string& initial) override {
        return base_.askText(caption, prompt, initial);
    }
    std::optional<std::string> askSecret(const std::string& caption,
                                         const std::string& prompt) override {
        std::optional<std::string> secret = base_.askSecret(caption, prompt);
        forget();
        if (secret) {
            kept_.value() = *secret;
            hasKept_ = true;
        }
        return secret;
    }
    std::optional<std::string> chooseOpenFile(const FileChoice& choice) override {
        return base_.chooseOpenFile(choice);
    }
    std::optional<std::string> chooseSaveFile(const FileChoice& choice) override {
        return base_.chooseSaveFile(choice);
    }
    std::optional<std::string> chooseFolder(const std::string& caption,
                                            const std::string& initialFolder) override {
        return base_.chooseFolder(caption, initialFolder);
    }

    // The kept password, handed over once; nullopt when none was typed.
    std::optional<std::string> takePassword() {
        std::optional<std::string> out;
        if (hasKept_)
            out = kept_.value();
        forget();
        return out;
    }

private:
    void forget() {
        wipeSecret(kept_.value());
        kept_.value().clear();
        hasKept_ = false;
    }

    Prompts& base_;
    // A plain string and a flag rather than an optional: the kept password
    // lives in one buffer that the wipe reaches, whatever happened before.
    Secret<std::string> kept_;
    bool hasKept_ = false;
};

// Opens the chosen certificate's key container.
// `prompts` asks for the password (the run's own prompts when not given).
std::unique_ptr<crypto::KeyContext> openContainer(SigningRunEnvironment& environment,
                                                  Prompts* prompts = nullptr) {
    say(environment, "3. Открытие контейнера ключей");
    const certificates::KeyProviderData& data = *environment.certificate.keyData;
    std::unique_ptr<crypto::KeyContext> key;
    try {
        key = environment.provider.acquireContainer(
            data.containerName, data.providerType,
            prompts != nullptr ? *prompts : environment.prompts);
    } catch (const crypto::CryptoError& failure) {
        say(environment, "   Не открыт контейнер ключей!");
        throw SigningError(certificates::containerOpenErrorText(failure.code()));
    }
    const Bytes& certificateKey = environment.certificate.current->certificate.publicKey();
    crypto::BignPublicKey containerKey = key->publicKey();
    if (certificateKey.size() != containerKey.size() ||
        !std::equal(containerKey.begin(), containerKey.end(), certificateKey.begin())) {
        // The container holds another key than the certificate names.
        say(environment, "Ключ не определен");
        throw SigningError("Ключ не определен");
    }
    return key;
}

// The final message, the clipboard and the hand-back.
void reportSigned(const fs::path& output, bool onlyEnveloped, const SigningRunSettings& settings,
                  SigningRunEnvironment& environment) {
    std::string text =
        std::string(onlyEnveloped ? "ДОКУМЕНТ СФОРМИРОВАН! " : "ДОКУМЕНТ ПОДПИСАН! ") +
        "\r\n\r\nИмя файла:\r\n" + output.string();
    if (settings.fileNameToClipboard) {
        environment.clipboard.setText(output.string());
        text += "\r\n\r\nИмя файла в буфере обмена.";
    }
    if (environment.installDir.isKordonExecutable())
        environment.clipboard.setText(output.string());
    environment.prompts.inform(text, std::string(kInformationCaption), PromptIcon::Information);
    say(environment, "");
    say(environment, text);
}

void deleteSourceUnderPechat(const fs::path& source, SigningRunEnvironment& environment) {
    if (executableNameHolds(environment, "PECHAT")) {
        std::error_code ignored;
        fs::remove(source, ignored);
    }
}

// Where the preambles of the two XML modes differ: only in their words.
struct ModeWording {
    SigningError noFile;      // the file field is empty
    std::string missingFile;  // the file does not exist
    bool ownMode;             // the output folder's error in the own mode's words
    std::string protocolTitle;
    std::string checkLine;
    bool mandatoryElements = true;  // the table of elements each kind must hold
};

// The file checked and its output folder made: where the signed copy goes
// and the document to sign.
struct Prepared {
    fs::path source;
    fs::path output;
    documents::CustomsDocument& document;
};

Prepared prepare(const std::string& fileName, LoadedSource& loaded, const ModeWording& wording,
                 const SigningRunSettings& settings, SigningRunEnvironment& environment) {
    say(environment, kSeparator);
    if (fileName.empty())
        throw wording.noFile;
    if (!fileExists(fileName))
        throw SigningError(wording.missingFile);
    const fs::path source(fileName);
    const fs::path output = signedOutputFile(source);
    createOutputFolder(output.parent_path(), wording.ownMode);
    say(environment, wording.protocolTitle);
    say(environment, wording.checkLine);
    return {source, output,
            checkDocument(source, settings, environment, loaded, wording.mandatoryElements)};
}

fs::path runOwnMode(const std::string& fileName, LoadedSource& loaded, bool onlyEnvelope,
                    const SigningRunSettings& settings, SigningRunEnvironment& environment) {
    const ModeWording wording{
        .noFile = SigningError("Не указана информация для подписи ", PromptIcon::Warning,
                               std::string(kWarningCaption)),
        .missingFile = "Файл не существует " + fileName,
        .ownMode = true,
        .protocolTitle = std::string("Протокол подписи  (Norim) ") +
                         (settings.canonL ? ", каноникализация XML (D7)" : ""),
        .checkLine = "1.Проверка д-та на подпись",
        .mandatoryElements = true,
    };
    Prepared prepared = prepare(fileName, loaded, wording, settings, environment);
    const documents::DocumentKind kind = loaded.detected.kind;

    std::unique_ptr<SigningWorkFolder> work;
    try {
        work = std::make_unique<SigningWorkFolder>(settings.debugCanon);
    } catch (const std::exception& failure) {
        throw SigningError(failure.what());
    }
    EnvelopedSigner signer{environment.prompts, environment.clock, environment.provider};
    signer.canonL = settings.canonL;
    signer.outsideCanonicalizer = externalCanonicalizerPath(environment.installDir);
    signer.verifyFreshSignature = settings.verifyFreshSignature;
    signer.signingTimeNamespace = settings.signingTimeNamespace;
    signer.workFolder = work->path();
    signer.keepWorkingFiles = settings.debugCanon;
    if (settings.debugCanon)
        say(environment, "Рабочие файлы подписи: " + work->path().string());

    if (onlyEnvelope) {
        formDocumentEnveloped(prepared.source, kind, prepared.output, signer, &prepared.document);
    } else {
        requireCertificate(environment);
        requireTrustedChain(environment);
        std::unique_ptr<crypto::KeyContext> key = openContainer(environment);
        say(environment, "4. Подписание документа");
        signer.key = key.get();
        signer.certificate = &*environment.certificate.current;
        signer.hashAlgorithm = crypto::kAlgBeltHash;
        signDocumentEnveloped(prepared.source, kind, prepared.output, signer, &prepared.document);
    }
    reportSigned(prepared.output, onlyEnvelope, settings, environment);
    deleteSourceUnderPechat(prepared.source, environment);
    return prepared.output;
}

fs::path runStbCryptMode(const std::string& fileName, LoadedSource& loaded,
                         const SigningRunSettings& settings, SigningRunEnvironment& environment) {
    std::string loadError;
    fs::path library = environment.signedXmlLibrary.empty()
                           ? signedXmlLibraryPath(environment.installDir)
                           : environment.signedXmlLibrary;
    std::unique_ptr<SignedXmlComponent> component =
        SignedXmlComponent::load(library, environment.installDir.tempFolder(), loadError);
    if (!component)
        throw SigningError("SignedXml \r\nВыполните STBCryptCustomsSetup.exe." + loadError);
    const ModeWording wording{
        .noFile = SigningError("Не указана информация для подписи! "),
        .missingFile = "Файл не существует  1 . ",
        .ownMode = false,
        .protocolTitle = "Протокол подписи  (STBCrypt)",
        .checkLine = "1. Проверка д-та на подпись",
        .mandatoryElements = true,
    };
    Prepared prepared = prepare(fileName, loaded, wording, settings, environment);
    const documents::DocumentKind kind = loaded.detected.kind;
    const std::string id = signatureBaseId(prepared.source);
    requireCertificate(environment);
    requireTrustedChain(environment);
    // One signing asks for the password once: what the user typed to open
    // the container goes on to the component.
    PasswordKeepingPrompts keeping(environment.prompts);
    openContainer(environment, &keeping);

    std::optional<std::string> text = stbCryptText(
        prepared.document, kind, id, " Подписано программой Kordon, режим подписи STBCrypt ");
    if (!text) {
        throw SigningError(
            "ДОКУМЕНТ НЕ ПОДПИСАН !\r\n\r\nОШИБОЧНАЯ СТРУКТУРА ПОДПИСЫВЕМОГО ФАЙЛА. "
            "\r\n\r\nОТСУТСТВУЕТ ТЕГ <report_by:DeclarantInfo>");
    }
    std::string keyIdentifier = stbCryptKeyIdentifier(*environment.certificate.current);
    if (keyIdentifier.empty())
        throw SigningError("Идентифиатор ключа субъекта из сертификата (SKI) не определен!");
    say(environment, "4. Подписание документа");
    Prompts& prompts = environment.prompts;
    SignedXmlComponent::Signed result = component->sign(
        *text, keyIdentifier, {id}, KORDON_SIGNEDXML_OPTIONS, environment.providerRoot,
        [&prompts, &keeping](const std::string& container) {
            if (std::optional<std::string> typed = keeping.takePassword())
                return typed;
            return prompts.askSecret("Kordon", "Пароль контейнера ключа «" + container + "»:");
        });
    if (result.code != 0)
        throw SigningError(component->errorText(result.code));
    std::string signedText = std::move(result.xml);
    if (documents::kindFacts(kind).carriesNumberComments)
        signedText += stbCryptNumberComments(prepared.document);
    try {
        writeFileAtomically(prepared.output, {signedText, "\r\n"});
    } catch (const std::exception& failure) {
        throw SigningError(failure.what());
    }
    reportSigned(prepared.output, false, settings, environment);
    deleteSourceUnderPechat(prepared.source, environment);
    return prepared.output;
}

// The modes of the local signing service: the envelope is written as the
// signed content, the service signs it into a CMS message beside it.
std::optional<fs::path> runLocalServiceMode(const std::string& fileName, LoadedSource& loaded,
                                            const SigningRunSettings& settings,
                                            SigningRunEnvironment& environment) {
    const LocalServiceAccess& service = environment.localService;
    if (service.transport == nullptr)
        throw SigningError("Режим подписи через локальный сервис подписи недоступен");
    const bool idCard = settings.mode == settings::SigningMode::IdCard;
    if (idCard && !fileExists(service.attributeCertificateFile)) {
        throw SigningError(
            "Файл атрибутного сертификата " + service.attributeCertificateFile + " не найден!",
            PromptIcon::Error, "Ошибка !");
    }
    const ModeWording wording{
        .noFile = SigningError("Не указана информация для подписи ", PromptIcon::Warning,
                               std::string(kWarningCaption)),
        .missingFile = "Файл не существует " + fileName,
        .ownMode = true,
        .protocolTitle = std::string("Протокол подписи  (") + (idCard ? "ID-карта" : "NTClient") +
                         ", CMS-формат) ",
        .checkLine = "1.Проверка д-та на подпись",
        .mandatoryElements = false,
    };
    Prepared prepared = prepare(fileName, loaded, wording, settings, environment);
    // The service's answer is kept only when its signer is the certificate
    // chosen for the run, or in the ID-card mode the card's certificate that
    // the attribute certificate is issued for.
    // (The call reads the card's from the attribute certificate it sends.)
    ExpectedSigner signer;
    if (!idCard) {
        requireCertificate(environment);
        signer.certificate = environment.certificate.current->certificate.der();
    }
    formServiceEnvelope(prepared.source, loaded.detected.kind, prepared.output,
                        std::string(" Подписано программой Kordon, режим подписи ") +
                            (idCard ? "ID-карта" : "NTClient") + " (CMS) ",
                        &prepared.document);
    const LocalServiceOperation operation =
        idCard ? LocalServiceOperation::SignKtaCmsAc : LocalServiceOperation::Sign;
    say(environment, "3. Подписание документа локальным сервисом подписи");
    const LocalServiceCall call = callLocalSigningService(
        *service.transport, service.serviceUrl, operation, prepared.output,
        fs::path(service.attributeCertificateFile), signer, environment.prompts);
    if (call.status != 200) {
        environment.prompts.inform(localServiceCallError(call, environment.prompts),
                                   std::string(kInformationCaption), PromptIcon::Information);
        if (service.commandLine)
            environment.clipboard.clear();
    }
    if (!call.refusal.empty()) {
        say(environment, "   Ответ сервиса подписи отклонён: " + call.refusal);
        if (service.commandLine)
            environment.clipboard.clear();
        throw SigningError("ДОКУМЕНТ НЕ ПОДПИСАН!\r\n\r\nОтвет сервиса подписи отклонён: " +
                           call.refusal);
    }
    std::error_code ignored;
    if (!call.result || !fs::is_regular_file(*call.result, ignored))
        throw SigningError("ДОКУМЕНТ НЕ ПОДПИСАН!");
    reportSigned(*call.result, false, settings, environment);
    return *call.result;
}

// The run in the chosen mode.
std::optional<fs::path> runMode(const std::string& fileName, LoadedSource& loaded,
                                const SigningRunSettings& settings,
                                SigningRunEnvironment& environment) {
    switch (settings.mode) {
        case settings::SigningMode::Norim:
            return runOwnMode(fileName, loaded, false, settings, environment);
        case settings::SigningMode::STBCrypt:
            return runStbCryptMode(fileName, loaded, settings, environment);
        case settings::SigningMode::NTClient:
        case settings::SigningMode::IdCard:
            break;
    }
    return runLocalServiceMode(fileName, loaded, settings, environment);
}

}  // namespace

bool preliminaryInformationNeedsSignature(const std::string& joinedUsageCodes) {
    for (const char* code : {"01", "02", "03", "05", "06", "14", "15", "16", "17", "18"}) {
        if (joinedUsageCodes.find(code) != std::string::npos)
            return true;
    }
    return false;
}

std::optional<fs::path> runSigning(const std::string& fileName, const SigningRunSettings& settings,
                                   SigningRunEnvironment& environment) {
    try {
        LoadedSource loaded = loadForRun(fileName);
        return runMode(fileName, loaded, settings, environment);
    } catch (const SigningError& stop) {
        stop.show(environment.prompts);
        return std::nullopt;
    }
}

std::optional<fs::path> signFromMainWindow(const std::string& fileName,
                                           const SigningRunSettings& settings,
                                           SigningRunEnvironment& environment) {
    try {
        if (fileName.empty())
            throw SigningError("Не указано имя файла");
        if (settings.structureControl &&
            !documents::checkStructureFromMainWindow(fileName, xsdFolderOf(environment),
                                                     environment.prompts))
            return std::nullopt;
        LoadedSource loaded = loadForRun(fileName);
        if (loaded.detected.kind == documents::DocumentKind::PreliminaryInformation &&
            !preliminaryInformationNeedsSignature(
                documents::preliminaryUsageCodesOf(*loaded.document)))
            return runOwnMode(fileName, loaded, true, settings, environment);
        return runMode(fileName, loaded, settings, environment);
    } catch (const SigningError& stop) {
        stop.show(environment.prompts);
        return std::nullopt;
    }
}

bool leaveFileField(const std::string& fileName, Prompts& prompts,
                    const documents::ProtocolSink& protocol) {
    if (fileName.empty())
        return true;
    if (!fileExists(fileName)) {
        prompts.inform("Файл не существует ", std::string(kErrorCaption), PromptIcon::Error);
        return false;
    }
    struct Line {
        const char* label;
        const char* element;
    };
    static const Line kStatisticalLines[] = {{"Тип док-та      ", "stat:DocumentType"},
                                             {"Дата заполнения ", "stat:ExecutionDate"},
                                             {"Исх.номер      ", "stat:RegNumberDoc"}};
    static const Line kTransitLines[] = {{"Тип док-та      ", "casdo:DeclarationKindCode"},
                                         {"Дата заполнения ", "casdo:SigningDate"},
                                         {"Исх.номер      ", "casdo:InternalDocId"}};
    LoadedSource loaded = loadForRun(fileName);
    // A file the reader refuses says nothing here; the run names the reason.
    if (!loaded.document || !protocol)
        return true;
    const Line* lines = nullptr;
    if (loaded.detected.kind == documents::DocumentKind::StatisticalDeclaration)
        lines = kStatisticalLines;
    else if (loaded.detected.kind == documents::DocumentKind::TransitDeclaration)
        lines = kTransitLines;
    else
        return true;
    for (int i = 0; i < 3; ++i) {
        if (loaded.document->has(lines[i].element))
            protocol(lines[i].label + loaded.document->text(lines[i].element));
    }
    return true;
}

}  // namespace kordon::signature
