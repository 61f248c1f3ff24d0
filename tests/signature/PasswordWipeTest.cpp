// Where a typed container password goes once it has served: every block of
// the heap that held it is wiped before it is given back, so no copy lingers
// in freed memory for a crash dump, a swap file or the next allocation to
// show. This program replaces the global operator new and delete with ones
// over malloc that look into each block as it is freed.

#include <gtest/gtest.h>
#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>
#include <string>

#include "SigningTestFixture.h"
#include "TestPki.h"
#include "base/Secret.h"
#include "certificates/CertificateSelection.h"
#include "crypto/SoftwareProvider.h"
#include "signature/BatchSigning.h"
#include "signature/SigningRun.h"
#include "support/ScriptedPrompts.h"
#include "support/TemporaryFolder.h"

namespace {

// Longer than a string keeps in place, so every copy of it is on the heap.
constexpr char kPassword[] = "пароль контейнера длиннее строки 2027";
constexpr std::size_t kPasswordSize = sizeof(kPassword) - 1;

std::atomic<bool> watching{false};
std::atomic<int> unwipedBlocks{0};

void lookInto(void* block) {
    if (block == nullptr || !watching.load())
        return;
    const std::size_t size = malloc_usable_size(block);
    if (size >= kPasswordSize && memmem(block, size, kPassword, kPasswordSize) != nullptr)
        ++unwipedBlocks;
}

}  // namespace

void* operator new(std::size_t size) {
    void* block = std::malloc(size == 0 ? 1 : size);
    if (block == nullptr)
        throw std::bad_alloc();
    return block;
}
void* operator new[](std::size_t size) {
    return operator new(size);
}
void operator delete(void* block) noexcept {
    lookInto(block);
    std::free(block);
}
void operator delete[](void* block) noexcept {
    operator delete(block);
}
void operator delete(void* block, std::size_t) noexcept {
    operator delete(block);
}
void operator delete[](void* block, std::size_t) noexcept {
    operator delete(block);
}

namespace kordon::testing {
namespace {

namespace fs = std::filesystem;

// The user's answers, the password typed when asked: the string handed over
// is the only copy, and it is the receiver's to wipe.
class TypingPrompts final : public Prompts {
public:
    PromptAnswer show(const PromptMessage& message) override { return script.show(message); }
    std::optional<std::string> askText(const std::string& caption, const std::string& prompt,
                                       const std::string& initial) override {
        return script.askText(caption, prompt, initial);
    }
    std::optional<std::string> askSecret(const std::string&, const std::string&) override {
        ++asked;
        return std::string(kPassword, kPasswordSize);
    }
    std::optional<std::string> chooseOpenFile(const FileChoice& choice) override {
        return script.chooseOpenFile(choice);
    }
    std::optional<std::string> chooseSaveFile(const FileChoice& choice) override {
        return script.chooseSaveFile(choice);
    }
    std::optional<std::string> chooseFolder(const std::string& caption,
                                            const std::string& initial) override {
        return script.chooseFolder(caption, initial);
    }

    ScriptedPrompts script;
    int asked = 0;
};

// A provider whose one container has the long password, and no password of
// its own: it asks, as it does for a user.
struct LongPasswordSigner {
    TemporaryFolder root;
    pki::IssuedCertificate issued;
    LongPasswordSigner() {
        pki::TestPki pki(root.path(), "authority");
        pki.init();
        pki::IssueRequest request;
        request.name = "Петров Пётр";
        request.taxNumber = "291456789";
        request.password = std::string(kPassword, kPasswordSize);
        issued = pki.issue(request);
    }
};

// Counts the blocks freed with the password in them while it lives.
class Watch {
public:
    Watch() {
        unwipedBlocks = 0;
        watching = true;
    }
    ~Watch() { watching = false; }
    int unwiped() const { return unwipedBlocks.load(); }
};

// The watch itself: a copy freed unwiped is seen, a wiped one is not.
TEST(PasswordWipe, TheWatchSeesACopyFreedUnwiped) {
    Watch watch;
    { const std::string copy(kPassword, kPasswordSize); }
    EXPECT_EQ(watch.unwiped(), 1);
    {
        std::string copy(kPassword, kPasswordSize);
        wipeSecret(copy);
    }
    EXPECT_EQ(watch.unwiped(), 1);
}

TEST(PasswordWipe, TheProviderWipesThePasswordItWasGiven) {
    ::unsetenv(crypto::kPinVariable);
    LongPasswordSigner signer;
    crypto::SoftwareProvider provider(signer.root.path(), [] { return std::nullopt; });
    TypingPrompts prompts;
    int unwiped = 0;
    {
        Watch watch;
        auto key = provider.acquireContainer(signer.issued.containerName,
                                             crypto::kSoftwareProviderType, prompts);
        ASSERT_TRUE(key);
        key.reset();
        unwiped = watch.unwiped();
    }
    EXPECT_EQ(prompts.asked, 1);
    EXPECT_EQ(unwiped, 0);
}

// Everything a signing run needs over the long-password signer; the
// provider asks through the prompts, as it does for a user.
struct SigningSetup {
    explicit SigningSetup(const LongPasswordSigner& signer)
        : provider(signer.root.path(), [] { return std::nullopt; }), install("Kordon") {
        certificates::CertificateEnvironment certificates{provider, prompts, clock, nullptr};
        settings::SettingsForm form;
        form.serialNumber = signer.issued.serialText;
        if (!certificates::loadSigningCertificate(certificates, form, certificate))
            throw std::runtime_error("the test certificate does not load");
        environment.emplace(signature::SigningRunEnvironment{
            .prompts = prompts,
            .clipboard = clipboard,
            .clock = clock,
            .installDir = install.installDir(),
            .provider = provider,
            .certificate = certificate,
            .protocol = [this](const std::string& line) { protocol.push_back(line); },
            .providerRoot = signer.root.path(),
            .signedXmlLibrary = signedXmlLibrary(),
            .xsdFolder = schemaDir(),
            .localService = {},
        });
    }
    fs::path declaration(const std::string& name) {
        return work.write(
            name, readFileBytes(testDataDir() / "documents" / "goods-declaration-r055.xml"));
    }

    TypingPrompts prompts;
    crypto::SoftwareProvider provider;
    SystemClock clock;
    MemoryClipboard clipboard;
    TemporaryInstallDir install;
    TemporaryFolder work;
    certificates::SigningCertificate certificate;
    std::vector<std::string> protocol;
    std::optional<signature::SigningRunEnvironment> environment;
};

const settings::SigningMode kProviderModes[] = {settings::SigningMode::Norim,
                                                settings::SigningMode::STBCrypt};

// The signing run in its two modes of the provider's key: Norim opens the
// container through the provider, STBCrypt hands the typed password on to
// the SignedXml component.
TEST(PasswordWipe, TheSigningRunWipesThePasswordInEachMode) {
    ::unsetenv(crypto::kPinVariable);
    LongPasswordSigner signer;
    for (settings::SigningMode mode : kProviderModes) {
        SCOPED_TRACE(static_cast<int>(mode));
        SigningSetup run(signer);
        signature::SigningRunSettings settings;
        settings.mode = mode;
        const fs::path source = run.declaration("dt.xml");
        int unwiped = 0;
        {
            Watch watch;
            const auto signedFile =
                signature::runSigning(source.string(), settings, *run.environment);
            ASSERT_TRUE(signedFile) << ::testing::PrintToString(run.prompts.script.messageTexts());
            unwiped = watch.unwiped();
        }
        EXPECT_GE(run.prompts.asked, 1);
        EXPECT_EQ(unwiped, 0);
    }
}

// A batch asks once and keeps the password for its documents; each
// document's copy, and the kept one when the batch ends, are wiped.
TEST(PasswordWipe, ABatchWipesEveryCopyOfItsOnePassword) {
    ::unsetenv(crypto::kPinVariable);
    LongPasswordSigner signer;
    for (settings::SigningMode mode : kProviderModes) {
        SCOPED_TRACE(static_cast<int>(mode));
        SigningSetup run(signer);
        signature::SigningRunSettings settings;
        settings.mode = mode;
        const std::vector<fs::path> files{run.declaration("dt_1.xml"), run.declaration("dt_2.xml"),
                                          run.declaration("dt_3.xml")};
        int unwiped = 0;
        {
            Watch watch;
            const documents::BatchReport report =
                signature::signBatch(files, settings, *run.environment, {});
            ASSERT_EQ(report.count(documents::BatchOutcome::Signed), 3);
            unwiped = watch.unwiped();
        }
        EXPECT_EQ(run.prompts.asked, 1);
        EXPECT_EQ(unwiped, 0);
    }
}

}  // namespace
}  // namespace kordon::testing
