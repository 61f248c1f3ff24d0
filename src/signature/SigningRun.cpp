#include "signature/SigningRun.h"

#include <openssl/crypto.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>

#include "base/Base64.h"
#include "base/TextCase.h"
#include "certificates/CertificateText.h"
#include "documents/CustomsDocument.h"
#include "signature/EnvelopedSignature.h"
#include "signature/ExternalCanonicalizer.h"
#include "signature/SignedXmlApi.h"
#include "signature/SignedXmlComponent.h"
#include "signature/XmlWriting.h"

namespace kordon {

namespace fs = std::filesystem;

namespace {

const std::string kErrorTitle = "Ошибка";
const std::string kWarningTitle = "Предупреждение";
const std::string kInformationTitle = "Информация";
const std::string kSeparator(20, '-');

const xmlChar* x(const char* text) {
    return reinterpret_cast<const xmlChar*>(text);
}

void say(const SigningRunEnvironment& environment, const std::string& line) {
    if (environment.protocol)
        environment.protocol(line);
}

void error(SigningRunEnvironment& environment, const std::string& text) {
    environment.prompts.inform(text, kErrorTitle, PromptIcon::Error);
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
    return environment.xsdFolder.empty() ? schemaFolder(environment.installDir)
                                         : environment.xsdFolder;
}

// The source as the run reads it once: its kind and the document, or the
// reader's error, shown when the run comes to reading it.
struct LoadedSource {
    DocumentKind kind = DocumentKind::NotRecognised;
    std::optional<CustomsDocument> document;
    std::string error;
};

LoadedSource loadForRun(const std::string& fileName) {
    LoadedSource loaded;
    if (!fileExists(fileName))
        return loaded;
    try {
        loaded.document.emplace(loadCustomsDocument(fs::path(fileName)));
        loaded.kind = detectDocumentKind(*loaded.document);
    } catch (const DocumentError& failure) {
        loaded.document.reset();
        loaded.error = failure.what();
    }
    return loaded;
}

struct MandatoryElement {
    DocumentKind kind;
    const char* element;
    const char* message;
};

const MandatoryElement kMandatoryElements[] = {
    {DocumentKind::StatisticalDeclaration, "stat:DocumentType",
     "Документ не соответствует схеме статистической декларации.\r\n\r\nОтсутствует тег "
     "\"stat:DocumentType\""},
    {DocumentKind::TransitDeclaration, "casdo:TransitProcedureCode",
     "Документ не соответствует схеме транзитной декларации.\r\n\r\nОтсутствует тег "
     "\"casdo:TransitProcedureCode\""},
    {DocumentKind::GoodsDeclaration, "casdo:DeclarationKindCode",
     "Документ не соответствует схеме декларации.\r\n\r\nОтсутствует тег "
     "\"casdo:DeclarationKindCode\""},
    {DocumentKind::GuaranteeCertificate, "gc:GuaranteeCertificate",
     "Документ не соответствует схеме .\r\n\r\nОтсутствует тег \"GuaranteeCertificate\""},
};

// Creates the output folder; false after the error box.
bool createOutputFolder(const fs::path& folder, SigningRunEnvironment& environment, bool ownMode) {
    std::error_code code;
    fs::create_directories(folder, code);
    if (!code && fs::is_directory(folder, code))
        return true;
    if (!code)
        code = std::make_error_code(std::errc::not_a_directory);
    if (ownMode)
        error(environment, "Создание директория   " + folder.string() + "\r\n\r\nОшибка " +
                               std::to_string(code.value()) + " -  " + toUpperText(code.message()));
    else
        error(environment, "Cannot create " + folder.string());
    return false;
}

// Steps shared by the XML modes: the document is read, not yet signed, of a
// kind that can be signed, holds its mandatory element and passes the
// structural control. The document is returned for the next steps.
CustomsDocument* checkDocument(const fs::path& file, DocumentKind kind,
                               const SigningRunSettings& settings,
                               SigningRunEnvironment& environment, LoadedSource& loaded) {
    if (!loaded.document) {
        if (loaded.error.empty()) {
            try {
                loaded.document.emplace(loadCustomsDocument(file));
            } catch (const DocumentError& failure) {
                loaded.error = failure.what();
            }
        }
        if (!loaded.document) {
            error(environment, loaded.error);
            return nullptr;
        }
    }
    CustomsDocument* document = &*loaded.document;
    if (document->has("Signature")) {
        error(environment, "Документ уже подписан ");
        return nullptr;
    }
    if (kind == DocumentKind::NotRecognised || kind == DocumentKind::Error) {
        error(environment,
              "Недопустимый тип декларации для подписи: " + documentKindName(kind) + "\r\n");
        return nullptr;
    }
    for (const MandatoryElement& mandatory : kMandatoryElements) {
        if (mandatory.kind == kind && !document->has(mandatory.element)) {
            error(environment, mandatory.message);
            return nullptr;
        }
    }
    if (!checkStructureForSigning(kind, *document, file, xsdFolderOf(environment),
                                  settings.structureControl, environment.prompts,
                                  environment.protocol))
        return nullptr;
    return document;
}

bool certificateChosen(const SigningRunEnvironment& environment) {
    const SigningCertificate& certificate = environment.certificate;
    return certificate.certificateReady && certificate.current && certificate.keyData;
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
        kept_ = secret;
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
        std::optional<std::string> out = std::move(kept_);
        forget();
        return out;
    }

private:
    void forget() {
        if (kept_)
            OPENSSL_cleanse(kept_->data(), kept_->size());
        kept_.reset();
    }

    Prompts& base_;
    std::optional<std::string> kept_;
};

// Opens the chosen certificate's key container; nullptr after the messages.
// `prompts` asks for the password (the run's own prompts when not given).
std::unique_ptr<crypto::KeyContext> openContainer(SigningRunEnvironment& environment,
                                                  Prompts* prompts = nullptr) {
    say(environment, "3. Открытие контейнера ключей");
    const KeyProviderData& data = *environment.certificate.keyData;
    std::unique_ptr<crypto::KeyContext> key;
    try {
        key = environment.provider.acquireContainer(
            data.containerName, data.providerType,
            prompts != nullptr ? *prompts : environment.prompts);
    } catch (const crypto::CryptoError& failure) {
        say(environment, "   Не открыт контейнер ключей!");
        environment.prompts.inform(containerOpenErrorText(failure.code()), kErrorTitle,
                                   PromptIcon::Error);
        return nullptr;
    }
    const Bytes& certificateKey = environment.certificate.current->certificate.publicKey();
    crypto::BignPublicKey containerKey = key->publicKey();
    if (certificateKey.size() != containerKey.size() ||
        !std::equal(containerKey.begin(), containerKey.end(), certificateKey.begin())) {
        // The container holds another key than the certificate names.
        say(environment, "Ключ не определен");
        error(environment, "Ключ не определен");
        return nullptr;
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
    environment.prompts.inform(text, kInformationTitle, PromptIcon::Information);
    say(environment, "");
    say(environment, text);
}

void deleteSourceUnderPechat(const fs::path& source, SigningRunEnvironment& environment) {
    if (executableNameHolds(environment, "PECHAT")) {
        std::error_code ignored;
        fs::remove(source, ignored);
    }
}

std::optional<fs::path> runOwnMode(const std::string& fileName, LoadedSource& loaded,
                                   bool onlyEnvelope, const SigningRunSettings& settings,
                                   SigningRunEnvironment& environment) {
    const DocumentKind kind = loaded.kind;
    say(environment, kSeparator);
    if (fileName.empty()) {
        environment.prompts.inform("Не указана информация для подписи ", kWarningTitle,
                                   PromptIcon::Warning);
        return std::nullopt;
    }
    if (!fileExists(fileName)) {
        error(environment, "Файл не существует " + fileName);
        return std::nullopt;
    }
    const fs::path source(fileName);
    const fs::path output = signedOutputFile(source);
    if (!createOutputFolder(output.parent_path(), environment, true))
        return std::nullopt;
    say(environment, std::string("Протокол подписи  (Norim) ") +
                         (settings.canonL ? ", каноникализация XML (D7)" : ""));
    say(environment, "1.Проверка д-та на подпись");
    CustomsDocument* document = checkDocument(source, kind, settings, environment, loaded);
    if (document == nullptr)
        return std::nullopt;

    std::unique_ptr<SigningWorkFolder> work;
    try {
        work = std::make_unique<SigningWorkFolder>(settings.debugCanon);
    } catch (const std::exception& failure) {
        error(environment, failure.what());
        return std::nullopt;
    }
    EnvelopedSigner signer{environment.prompts, environment.clock, environment.provider};
    signer.canonL = settings.canonL;
    signer.outsideCanonicalizer = externalCanonicalizerPath(environment.installDir);
    signer.verifyFreshSignature = settings.verifyFreshSignature;
    signer.signingTimeNamespace = settings.signingTimeNamespace;
    signer.workFolder = work->path();
    if (settings.debugCanon)
        say(environment, "Рабочие файлы подписи: " + work->path().string());

    if (onlyEnvelope) {
        if (!formDocumentEnveloped(source, kind, output, signer, document))
            return std::nullopt;
    } else {
        if (!certificateChosen(environment)) {
            error(environment, "Не выбран сертификат для работы");
            return std::nullopt;
        }
        std::unique_ptr<crypto::KeyContext> key = openContainer(environment);
        if (!key)
            return std::nullopt;
        say(environment, "4. Подписание документа");
        signer.key = key.get();
        signer.certificate = &*environment.certificate.current;
        signer.hashAlgorithm = crypto::kAlgBeltHash;
        if (!signDocumentEnveloped(source, kind, output, signer, document))
            return std::nullopt;
    }
    reportSigned(output, onlyEnvelope, settings, environment);
    deleteSourceUnderPechat(source, environment);
    return output;
}

void appendNumberComments(std::string& text, const CustomsDocument& source) {
    for (xmlNode* node = source.xml()->children; node != nullptr; node = node->next) {
        if (node->type != XML_COMMENT_NODE || node->content == nullptr)
            continue;
        std::string comment(reinterpret_cast<const char*>(node->content));
        for (const char* marker : {"NOM_REG", "OUTNUMBER"}) {
            if (comment.find(marker) != std::string::npos)
                text += "<!--" + comment + "-->";
        }
    }
}

std::optional<fs::path> runStbCryptMode(const std::string& fileName, LoadedSource& loaded,
                                        const SigningRunSettings& settings,
                                        SigningRunEnvironment& environment) {
    const DocumentKind kind = loaded.kind;
    std::string loadError;
    fs::path library = environment.signedXmlLibrary.empty()
                           ? signedXmlLibraryPath(environment.installDir)
                           : environment.signedXmlLibrary;
    std::unique_ptr<SignedXmlComponent> component = SignedXmlComponent::load(library, loadError);
    if (!component) {
        error(environment, "SignedXml \r\nВыполните STBCryptCustomsSetup.exe." + loadError);
        return std::nullopt;
    }
    say(environment, kSeparator);
    if (fileName.empty()) {
        error(environment, "Не указана информация для подписи! ");
        return std::nullopt;
    }
    if (!fileExists(fileName)) {
        error(environment, "Файл не существует  1 . ");
        return std::nullopt;
    }
    const fs::path source(fileName);
    const fs::path output = signedOutputFile(source);
    const std::string id = signatureBaseId(source);
    if (!createOutputFolder(output.parent_path(), environment, false))
        return std::nullopt;
    say(environment, "Протокол подписи  (STBCrypt)");
    say(environment, "1. Проверка д-та на подпись");
    CustomsDocument* document = checkDocument(source, kind, settings, environment, loaded);
    if (document == nullptr)
        return std::nullopt;
    if (!certificateChosen(environment)) {
        error(environment, "Не выбран сертификат для работы");
        return std::nullopt;
    }
    // One signing asks for the password once: what the user typed to open
    // the container goes on to the component.
    PasswordKeepingPrompts keeping(environment.prompts);
    if (!openContainer(environment, &keeping))
        return std::nullopt;

    std::optional<std::string> text =
        stbCryptText(*document, kind, id, " Подписано программой Kordon, режим подписи STBCrypt ");
    if (!text) {
        error(environment,
              "ДОКУМЕНТ НЕ ПОДПИСАН !\r\n\r\nОШИБОЧНАЯ СТРУКТУРА ПОДПИСЫВЕМОГО ФАЙЛА. "
              "\r\n\r\nОТСУТСТВУЕТ ТЕГ <report_by:DeclarantInfo>");
        return std::nullopt;
    }
    std::string keyIdentifier = stbCryptKeyIdentifier(*environment.certificate.current);
    if (keyIdentifier.empty()) {
        error(environment, "Идентифиатор ключа субъекта из сертификата (SKI) не определен!");
        return std::nullopt;
    }
    say(environment, "4. Подписание документа");
    Prompts& prompts = environment.prompts;
    SignedXmlComponent::Signed result = component->sign(
        *text, keyIdentifier, {id}, KORDON_SIGNEDXML_OPTIONS, environment.providerRoot,
        [&prompts, &keeping](const std::string& container) {
            if (std::optional<std::string> typed = keeping.takePassword())
                return typed;
            return prompts.askSecret("Kordon", "Пароль контейнера ключа «" + container + "»:");
        });
    if (result.code != 0) {
        error(environment, component->errorText(result.code));
        return std::nullopt;
    }
    std::string signedText = std::move(result.xml);
    if (kind == DocumentKind::PreliminaryInformation || kind == DocumentKind::ReleaseApplication ||
        kind == DocumentKind::ArchiveRequest || kind == DocumentKind::ArchiveRequirement)
        appendNumberComments(signedText, *document);
    try {
        writeFileWhole(output, signedText + "\r\n");
    } catch (const std::exception& failure) {
        error(environment, failure.what());
        return std::nullopt;
    }
    reportSigned(output, false, settings, environment);
    deleteSourceUnderPechat(source, environment);
    return output;
}

std::optional<fs::path> runMode(const std::string& fileName, LoadedSource& loaded,
                                const SigningRunSettings& settings,
                                SigningRunEnvironment& environment) {
    switch (settings.mode) {
        case SigningMode::Norim:
            return runOwnMode(fileName, loaded, false, settings, environment);
        case SigningMode::STBCrypt:
            return runStbCryptMode(fileName, loaded, settings, environment);
        case SigningMode::NTClient:
        case SigningMode::IdCard:
            break;
    }
    if (!environment.cmsMode) {
        error(environment, "Режим подписи через локальный сервис подписи недоступен");
        return std::nullopt;
    }
    if (fileName.empty() || !fileExists(fileName)) {
        error(environment, "Файл не существует " + fileName);
        return std::nullopt;
    }
    return environment.cmsMode(fs::path(fileName), signedOutputFile(fs::path(fileName)),
                               settings.mode);
}

}  // namespace

fs::path signedOutputFolder(const fs::path& source) {
    return source.parent_path() / "Out";
}

fs::path signedOutputFile(const fs::path& source) {
    return signedOutputFolder(source) / (source.stem().string() + ".sgn.xml");
}

bool preliminaryInformationNeedsSignature(const std::string& joinedUsageCodes) {
    for (const char* code : {"01", "02", "03", "05", "06", "14", "15", "16", "17", "18"}) {
        if (joinedUsageCodes.find(code) != std::string::npos)
            return true;
    }
    return false;
}

std::optional<fs::path> runSigning(const std::string& fileName, const SigningRunSettings& settings,
                                   SigningRunEnvironment& environment) {
    LoadedSource loaded = loadForRun(fileName);
    return runMode(fileName, loaded, settings, environment);
}

std::optional<fs::path> signFromMainWindow(const std::string& fileName,
                                           const SigningRunSettings& settings,
                                           SigningRunEnvironment& environment) {
    if (fileName.empty()) {
        error(environment, "Не указано имя файла");
        return std::nullopt;
    }
    if (settings.structureControl &&
        !checkStructureFromMainWindow(fileName, xsdFolderOf(environment), environment.prompts))
        return std::nullopt;
    LoadedSource loaded = loadForRun(fileName);
    if (loaded.kind == DocumentKind::PreliminaryInformation &&
        !preliminaryInformationNeedsSignature(preliminaryUsageCodesOf(*loaded.document)))
        return runOwnMode(fileName, loaded, true, settings, environment);
    return runMode(fileName, loaded, settings, environment);
}

bool leaveFileField(const std::string& fileName, Prompts& prompts, const ProtocolSink& protocol) {
    if (fileName.empty())
        return true;
    if (!fileExists(fileName)) {
        prompts.inform("Файл не существует ", kErrorTitle, PromptIcon::Error);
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
    if (loaded.kind == DocumentKind::StatisticalDeclaration)
        lines = kStatisticalLines;
    else if (loaded.kind == DocumentKind::TransitDeclaration)
        lines = kTransitLines;
    else
        return true;
    for (int i = 0; i < 3; ++i) {
        if (loaded.document->has(lines[i].element))
            protocol(lines[i].label + loaded.document->text(lines[i].element));
    }
    return true;
}

SignedFilesList listSignedFiles(const fs::path& source) {
    SignedFilesList list;
    fs::path folder = signedOutputFolder(source);
    std::error_code code;
    if (!fs::is_directory(folder, code))
        return list;
    list.visible = true;
    list.caption = "Директорий с подпис. файлами файлами: " + (folder / "*sgn.xml").string();
    for (const auto& entry : fs::directory_iterator(folder, code)) {
        std::string name = entry.path().filename().string();
        if (entry.is_regular_file() && name.size() >= 7 &&
            name.compare(name.size() - 7, 7, "sgn.xml") == 0)
            list.files.push_back(entry.path());
    }
    std::sort(list.files.begin(), list.files.end());
    return list;
}

int deleteAllSignedFiles(const SignedFilesList& list, Prompts& prompts) {
    if (list.files.empty() || !prompts.confirm("Удалить все файлы? ", "Внимание"))
        return 0;
    int deleted = 0;
    for (const fs::path& file : list.files)
        deleted += deleteSignedFile(file) ? 1 : 0;
    return deleted;
}

bool deleteSignedFile(const fs::path& file) {
    if (file.filename().string().find(".sgn.xml") == std::string::npos)
        return false;
    std::error_code ignored;
    return fs::remove(file, ignored);
}

std::optional<std::string> stbCryptText(const CustomsDocument& source, DocumentKind kind,
                                        const std::string& id, const std::string& signerComment) {
    XmlDocPtr doc;
    bool ownRoot = kind == DocumentKind::GuaranteeCertificate ||
                   kind == DocumentKind::RevocationRequest || kind == DocumentKind::Report;
    if (ownRoot) {
        doc.reset(xmlCopyDoc(source.xml(), 1));
        if (kind == DocumentKind::Report) {
            xmlNode* info =
                findElementByName(xmlDocGetRootElement(doc.get()), "report_by:DeclarantInfo");
            if (info == nullptr)
                return std::nullopt;
            xmlSetProp(info, x("ID"), x(id.c_str()));
        }
    } else {
        doc.reset(xmlNewDoc(x("1.0")));
        xmlNode* declarant = xmlNewDocNode(doc.get(), nullptr, x("Declarant"), nullptr);
        xmlSetProp(declarant, x("ID"), x(id.c_str()));
        xmlAddChild(declarant, xmlDocCopyNode(source.root(), doc.get(), 1));
        xmlDocSetRootElement(doc.get(), declarant);
    }
    if (doc->encoding != nullptr)
        xmlFree(const_cast<xmlChar*>(doc->encoding));
    doc->encoding = xmlStrdup(x("UTF-8"));
    if (kind != DocumentKind::Report)
        xmlAddChild(reinterpret_cast<xmlNode*>(doc.get()),
                    xmlNewDocComment(doc.get(), x(signerComment.c_str())));
    std::string text = serializeXmlDocument(doc.get(), true, true);
    const std::string declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n";
    for (std::size_t at = text.find(declaration); at != std::string::npos;
         at = text.find(declaration, at))
        text.erase(at, declaration.size());
    if (!ownRoot) {
        std::string root = envelopeRootName(kind);
        text = "<" + root + ">" + text + "</" + root + ">";
    }
    return text;
}

std::string stbCryptKeyIdentifier(const crypto::StoredCertificate& certificate) {
    std::string base64 = certificateKeyIdentifier(certificate);
    if (base64.empty())
        return {};
    try {
        return hexInGroups(decodeBase64(base64));
    } catch (const Base64Error&) {
        return {};
    }
}

fs::path stbCryptLogFile(const Clock& clock) {
    const char* temp = std::getenv("TEMP");
    fs::path folder = temp != nullptr && *temp != '\0' ? fs::path(temp) : fs::path("/tmp");
    std::time_t now = std::chrono::system_clock::to_time_t(clock.now());
    std::tm local{};
    localtime_r(&now, &local);
    char name[64];
    std::snprintf(name, sizeof name, "STBCrypt-%02d.%02d.%04d.log", local.tm_mday, local.tm_mon + 1,
                  local.tm_year + 1900);
    return folder / name;
}

std::optional<int> verifySignedXmlFile(Prompts& prompts, const fs::path& library) {
    std::string loadError;
    std::unique_ptr<SignedXmlComponent> component = SignedXmlComponent::load(library, loadError);
    if (!component) {
        prompts.inform("SignedXml \r\n" + loadError, kErrorTitle, PromptIcon::Error);
        return std::nullopt;
    }
    std::optional<std::string> chosen =
        prompts.chooseOpenFile({"", "", "XML files (*.xml)|*.XML|Any|*.*", ""});
    if (!chosen || chosen->empty()) {
        prompts.inform("Не указана информация для проверки  подписи ", kWarningTitle,
                       PromptIcon::Warning);
        return std::nullopt;
    }
    if (!fileExists(*chosen)) {
        prompts.inform("Файл не существует 2 ", kErrorTitle, PromptIcon::Error);
        return std::nullopt;
    }
    std::string signatureId;
    try {
        CustomsDocument document = loadCustomsDocument(fs::path(*chosen));
        xmlNode* signature = document.find("Signature");
        if (signature == nullptr) {
            prompts.inform("Документ не подписан ", kErrorTitle, PromptIcon::Error);
            return std::nullopt;
        }
        xmlChar* id = xmlGetProp(signature, x("Id"));
        if (id != nullptr) {
            signatureId = reinterpret_cast<const char*>(id);
            xmlFree(id);
        }
    } catch (const DocumentError& failure) {
        prompts.inform(failure.what(), kErrorTitle, PromptIcon::Error);
        return std::nullopt;
    }
    if (signatureId.empty()) {
        prompts.inform("signatureId=' ", kErrorTitle, PromptIcon::Error);
        return std::nullopt;
    }
    // The signed bytes go to the component exactly as they are in the file:
    // writing the document out again in another layout would change the
    // signed text and make every signature look broken.
    std::string bytes;
    try {
        bytes = readDocumentFile(fs::path(*chosen));
    } catch (const DocumentError& failure) {
        prompts.inform(failure.what(), kErrorTitle, PromptIcon::Error);
        return std::nullopt;
    }
    int code = component->verify(bytes, signatureId, KORDON_SIGNEDXML_OPTIONS);
    if (code == 0)
        prompts.inform("Подпись верна! ", kInformationTitle, PromptIcon::Information);
    else
        prompts.inform("Неверная подпись!", kErrorTitle, PromptIcon::Error);
    return code;
}

}  // namespace kordon
