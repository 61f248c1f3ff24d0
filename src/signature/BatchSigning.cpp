#include "signature/BatchSigning.h"

#include <optional>

#include "base/Clipboard.h"
#include "base/CollectingPrompts.h"
#include "base/Secret.h"
#include "certificates/CertificateChain.h"
#include "documents/CustomsDocument.h"

namespace kordon::signature {

namespace fs = std::filesystem;

namespace {

// The batch's prompts: messages go to the document's row; the container
// password is asked once and kept, wiped when the batch ends, for whoever
// asks again within the batch (the STBCrypt component opens the container
// once more for every document).
class BatchPrompts final : public CollectingPrompts {
public:
    using CollectingPrompts::CollectingPrompts;
    ~BatchPrompts() override { wipeSecret(kept_.value()); }

    std::optional<std::string> askSecret(const std::string& caption,
                                         const std::string& prompt) override {
        if (hasKept_)
            return kept_.value();
        std::optional<std::string> typed = base().askSecret(caption, prompt);
        if (typed) {
            kept_.value() = *typed;
            hasKept_ = true;
        }
        return typed;
    }

    // A wrong password is not kept for the next question.
    void forget() {
        wipeSecret(kept_.value());
        kept_.value().clear();
        hasKept_ = false;
    }

private:
    Secret<std::string> kept_;
    bool hasKept_ = false;
};

// The open key lent to each run of the batch; the batch keeps it.
class BorrowedKey final : public crypto::KeyContext {
public:
    explicit BorrowedKey(crypto::KeyContext& key) : key_(key) {}
    const std::string& containerName() const override { return key_.containerName(); }
    crypto::BignPublicKey publicKey() const override { return key_.publicKey(); }
    crypto::BignSignature signHash(crypto::HashObject& hash) override {
        return key_.signHash(hash);
    }

private:
    crypto::KeyContext& key_;
};

// The provider as the batch's runs see it: the container is opened the first
// time it is asked for and lent afterwards, so it is never opened twice; any
// other container is refused, so the key cannot change within the batch.
class BatchKeyProvider final : public crypto::CryptoProvider {
public:
    explicit BatchKeyProvider(crypto::CryptoProvider& base) : base_(base) {}

    std::vector<crypto::ProviderDescription> installedProviders() const override {
        return base_.installedProviders();
    }
    std::unique_ptr<crypto::ProviderContext> acquireVerificationContext(
        const std::string& name, std::uint32_t type) const override {
        return base_.acquireVerificationContext(name, type);
    }
    std::optional<std::uint32_t> algorithmIdOfOid(std::string_view oid) const override {
        return base_.algorithmIdOfOid(oid);
    }
    std::optional<crypto::StoreContents> openStore(std::string_view storeName) const override {
        return base_.openStore(storeName);
    }
    std::unique_ptr<crypto::KeyContext> acquireContainer(const std::string& containerName,
                                                         std::uint32_t providerType,
                                                         Prompts& prompts) override {
        if (!key_)
            key_ = base_.acquireContainer(containerName, providerType, prompts);
        else if (key_->containerName() != containerName)
            throw crypto::CryptoError(
                crypto::error::kBadKeyset,
                "the batch signs with the container " + key_->containerName() + " only");
        return std::make_unique<BorrowedKey>(*key_);
    }
    crypto::HashObject createHash(std::uint32_t algorithmId) const override {
        return base_.createHash(algorithmId);
    }
    bool verifySignature(const crypto::Certificate& certificate, crypto::HashObject& hash,
                         ByteView signature) const override {
        return base_.verifySignature(certificate, hash, signature);
    }
    std::vector<crypto::RevocationListFile> revocationLists() const override {
        return base_.revocationLists();
    }

    bool opened() const { return key_ != nullptr; }

private:
    crypto::CryptoProvider& base_;
    std::unique_ptr<crypto::KeyContext> key_;
};

bool modeOpensContainer(settings::SigningMode mode) {
    return mode == settings::SigningMode::Norim || mode == settings::SigningMode::STBCrypt;
}

}  // namespace

struct SigningBatch::State {
    State(const SigningRunSettings& settings_, const SigningRunEnvironment& base)
        : settings(settings_),
          prompts(base.prompts),
          provider(base.provider),
          certificate(base.certificate),
          environment{
              .prompts = prompts,
              // The single run hands its file back through the clipboard; a
              // batch lists its files instead and leaves the user's clipboard alone.
              .clipboard = clipboard,
              .clock = base.clock,
              .installDir = base.installDir,
              .provider = provider,
              .certificate = certificate,
              .protocol = base.protocol,
              .providerRoot = base.providerRoot,
              .signedXmlLibrary = base.signedXmlLibrary,
              .xsdFolder = base.xsdFolder,
              .localService = base.localService,
          } {}

    SigningRunSettings settings;
    BatchPrompts prompts;
    BatchKeyProvider provider;
    MemoryClipboard clipboard;
    const certificates::SigningCertificate certificate;
    SigningRunEnvironment environment;
};

SigningBatch::SigningBatch(const SigningRunSettings& settings,
                           const SigningRunEnvironment& environment)
    : state_(std::make_unique<State>(settings, environment)) {}

SigningBatch::~SigningBatch() = default;

bool SigningBatch::open() {
    // One question per batch: a container that did not open is not asked for again.
    if (!error_.empty())
        return false;
    if (!modeOpensContainer(state_->settings.mode) || state_->provider.opened())
        return true;
    const certificates::SigningCertificate& certificate = state_->certificate;
    if (!certificate.certificateReady || !certificate.current || !certificate.keyData) {
        error_ = "Не выбран сертификат для работы";
        return false;
    }
    // A chain that does not hold is refused before the password is asked.
    const certificates::ChainVerdict verdict = certificates::checkCertificateChain(
        certificate.current->certificate, certificates::trustStoresOf(state_->provider),
        std::chrono::floor<std::chrono::seconds>(state_->environment.clock.now()));
    if (!verdict.holds) {
        error_ = "ДОКУМЕНТ НЕ ПОДПИСАН! " + verdict.problem;
        return false;
    }
    try {
        state_->provider.acquireContainer(certificate.keyData->containerName,
                                          certificate.keyData->providerType, state_->prompts);
        state_->prompts.takeMessages();
        return true;
    } catch (const crypto::CryptoError& failure) {
        state_->prompts.forget();
        std::vector<PromptMessage> messages = state_->prompts.takeMessages();
        messages.push_back(
            {.text = certificates::containerOpenErrorText(failure.code()), .caption = ""});
        error_ = "Не открыт контейнер ключей! " + messagesLine(messages);
        return false;
    }
}

documents::BatchRow SigningBatch::sign(const fs::path& file, bool fromMainWindow) {
    documents::BatchRow row;
    row.file = file;
    try {
        const documents::CustomsDocument document = documents::loadCustomsDocument(file);
        row.kind = documents::detectDocumentKind(document);
        row.outgoingNumber = documents::outgoingNumberOf(document, row.kind);
    } catch (const documents::DocumentError&) {
        // The run reads the file again and names the reason.
    }
    state_->prompts.takeMessages();
    std::optional<fs::path> output =
        fromMainWindow ? signFromMainWindow(file.string(), state_->settings, state_->environment)
                       : runSigning(file.string(), state_->settings, state_->environment);
    std::vector<PromptMessage> messages = state_->prompts.takeMessages();
    if (output) {
        row.outcome = documents::BatchOutcome::Signed;
        row.output = output->string();
        // The run's last word is its "ДОКУМЕНТ ПОДПИСАН!": the row says that.
        if (!messages.empty())
            messages.pop_back();
    } else {
        row.outcome = documents::BatchOutcome::Failed;
        if (messages.empty())
            messages.push_back({.text = "ДОКУМЕНТ НЕ ПОДПИСАН!", .caption = ""});
    }
    row.message = messagesLine(messages);
    return row;
}

documents::BatchRow SigningBatch::openAndSign(const fs::path& file, bool fromMainWindow) {
    if (open())
        return sign(file, fromMainWindow);
    documents::BatchRow row;
    row.file = file;
    row.outcome = documents::BatchOutcome::Failed;
    row.message = error_;
    return row;
}

std::string batchProtocolHeading(const documents::BatchProgress& progress) {
    return "==== Пакет: " + progress.text() + ": " + progress.file.string();
}

documents::BatchReport signBatch(const std::vector<fs::path>& files,
                                 const SigningRunSettings& settings,
                                 const SigningRunEnvironment& environment,
                                 const documents::BatchControl& control) {
    documents::BatchReport report;
    SigningBatch batch(settings, environment);
    const bool opened = files.empty() || batch.open();
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (!report.cancelled && control.cancelRequested && control.cancelRequested())
            report.cancelled = true;
        if (report.cancelled || !opened) {
            documents::BatchRow row;
            row.file = files[i];
            row.outcome =
                opened ? documents::BatchOutcome::Cancelled : documents::BatchOutcome::Failed;
            row.message = opened ? "Пакет прерван пользователем" : batch.error();
            report.rows.push_back(std::move(row));
            continue;
        }
        const documents::BatchProgress progress{
            .index = i, .count = files.size(), .file = files[i]};
        if (control.progress)
            control.progress(progress);
        if (environment.protocol)
            environment.protocol(batchProtocolHeading(progress));
        report.rows.push_back(batch.sign(files[i]));
    }
    if (environment.protocol && !files.empty()) {
        environment.protocol("");
        environment.protocol(report.summary());
    }
    return report;
}

}  // namespace kordon::signature
