// The source document access check: the certificate's key container must
// open (once per session), or the ID card signing mode lets it pass.
#include <gtest/gtest.h>

#include "crypto/CryptoErrors.h"
#include "messages/MessageList.h"
#include "support/ScriptedPrompts.h"

namespace kordon::messages {
namespace {

// Runs SourceDocumentAccess against a fake provider that counts the attempts to open a container
// and can be told to refuse or to give a key without a public part. A Rig joins the provider, the
// scripted prompts, the certificate and the ID card switch, and a test changes these before it
// calls check. What is then compared is the answer, the messages shown and the number of openings.
class FakeKey final : public crypto::KeyContext {
public:
    FakeKey(std::string name, bool hasKey) : name_(std::move(name)), hasKey_(hasKey) {}
    const std::string& containerName() const override { return name_; }
    // A missing key shows only here: the container itself has opened by then, so the check has to
    // ask for the public key to notice it.
    crypto::BignPublicKey publicKey() const override {
        if (!hasKey_)
            throw crypto::CryptoError(crypto::error::kNoKey, "no key");
        return {};
    }
    crypto::BignSignature signHash(crypto::HashObject&) override {
        throw crypto::CryptoError(crypto::error::kNoKey, "no key");
    }

private:
    std::string name_;
    bool hasKey_;
};

// A provider whose containers open, fail with a code or hold no key.
class FakeProvider final : public crypto::CryptoProvider {
public:
    // Zero lets the container open; another value is thrown as the error code.
    std::uint32_t failure = 0;
    bool hasKey = true;
    // Raised before a refusal is thrown, so it counts attempts and not only successes.
    int opened = 0;

    std::vector<crypto::ProviderDescription> installedProviders() const override { return {}; }
    std::unique_ptr<crypto::ProviderContext> acquireVerificationContext(
        const std::string&, std::uint32_t) const override {
        throw crypto::CryptoError(crypto::error::kBadKeyset, "none");
    }
    std::optional<std::uint32_t> algorithmIdOfOid(std::string_view) const override {
        return std::nullopt;
    }
    std::optional<crypto::StoreContents> openStore(std::string_view) const override {
        return std::nullopt;
    }
    std::unique_ptr<crypto::KeyContext> acquireContainer(const std::string& name, std::uint32_t,
                                                         Prompts&) override {
        ++opened;
        if (failure)
            throw crypto::CryptoError(failure, "refused");
        return std::make_unique<FakeKey>(name, hasKey);
    }
    crypto::HashObject createHash(std::uint32_t) const override {
        throw crypto::CryptoError(crypto::error::kBadAlgId, "none");
    }
    bool verifySignature(const crypto::Certificate&, crypto::HashObject&, ByteView) const override {
        return false;
    }
};

// The access must be declared last, since members are built in order and it is made from those
// above. Its two callbacks hold this, so a Rig must not be copied or moved.
struct Rig {
    FakeProvider provider;
    testing::ScriptedPrompts prompts;
    certificates::SigningCertificate certificate;
    bool idCard = false;
    // Keeps the values passed to the callback, in order.
    std::vector<bool> raiser;
    SourceDocumentAccess access{{provider, prompts, certificate, [this] { return idCard; },
                                 [this](bool on) { raiser.push_back(on); }}};

    // Works after the access is built: check sees the certificate as it is when called.
    void chooseCertificate() {
        certificate.keyData =
            certificates::KeyProviderData{"demo-container", "Kordon Software CSP", 80, 0, 0};
    }
};

TEST(SourceDocumentAccess, WithoutACertificateTheCheckFailsWithItsMessage) {
    Rig rig;
    EXPECT_FALSE(rig.access.check());
    EXPECT_EQ(rig.prompts.messageTexts(),
              (std::vector<std::string>{"Не выбран сертификат для работы"}));
    EXPECT_EQ(rig.prompts.lastMessage().caption, "Ошибка");
    EXPECT_EQ(rig.provider.opened, 0);
}

// No certificate is chosen here either, so the card mode has to be tested before the certificate.
TEST(SourceDocumentAccess, IdCardModePassesWithoutOpeningAContainer) {
    Rig rig;
    rig.idCard = true;
    EXPECT_TRUE(rig.access.check());
    EXPECT_EQ(rig.provider.opened, 0);
    EXPECT_TRUE(rig.prompts.records().empty());
}

TEST(SourceDocumentAccess, ContainerOpensOnceAndStaysOpen) {
    Rig rig;
    rig.chooseCertificate();
    EXPECT_TRUE(rig.access.check());
    EXPECT_TRUE(rig.access.check());
    EXPECT_EQ(rig.provider.opened, 1);
    // One pair for two checks: the callback gets true and then false for the opening, and the
    // second check does not call it.
    EXPECT_EQ(rig.raiser, (std::vector<bool>{true, false}));
    EXPECT_TRUE(rig.prompts.records().empty());
}

// A known code is shown by its name, an unknown one as "Unknown error", and a container without a
// key has its own message.
TEST(SourceDocumentAccess, FailuresNameTheirCause) {
    struct Case {
        std::uint32_t failure;
        bool hasKey;
        std::string message;
    };
    for (const Case& c :
         {Case{crypto::error::kBadKeyset, true, "Ошибка открытия контейнера NTE_BAD_KEYSET"},
          Case{0x12345678, true, "Ошибка открытия контейнера Unknown error"},
          Case{0, false, "Ключ не определен"}}) {
        Rig rig;
        rig.chooseCertificate();
        rig.provider.failure = c.failure;
        rig.provider.hasKey = c.hasKey;
        EXPECT_FALSE(rig.access.check());
        EXPECT_EQ(rig.prompts.messageTexts(), (std::vector<std::string>{c.message}));
        EXPECT_EQ(rig.prompts.lastMessage().icon, PromptIcon::Error);
        // A failed check opens the container again next time.
        rig.provider.failure = 0;
        rig.provider.hasKey = true;
        // The same access must recover once the cause is gone, so a failure must not be
        // remembered.
        EXPECT_TRUE(rig.access.check());
    }
}

}  // namespace
}  // namespace kordon::messages
