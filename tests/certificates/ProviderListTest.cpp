/*
 * Checks the text listing of installed cryptographic providers and how a fault in one of them is
 * reported. The first test describes the real software provider; the next two use a fake system
 * whose providers hand out prepared values or throw a prepared error code. The listing comes back
 * as lines, while some faults are shown through the prompts, so the tests look at both results.
 * The last test calls the functions that turn single numbers into text.
 */
#include <gtest/gtest.h>

#include <map>

#include "certificates/ProviderList.h"
#include "crypto/CryptoErrors.h"
#include "crypto/SoftwareProvider.h"
#include "support/ScriptedPrompts.h"
#include "support/TemporaryFolder.h"

namespace kordon {
namespace {

using crypto::AlgorithmDescription;
namespace error = crypto::error;

// One installed provider of the fake system and the faults it shows.
struct FakeProviderSetup {
    std::uint32_t type = 0;
    // The high byte is the major number and the low byte the minor one, so this default reads
    // "2.0".
    std::uint32_t version = 0x0200;
    // Entries that do not set this show up as "аппаратный" in the expected lines.
    std::uint32_t implementation = crypto::kImplementationHardware;
    std::vector<AlgorithmDescription> algorithms{};
    // In the three error fields zero means no fault; any other value becomes the code of a
    // CryptoError thrown by the matching call.
    std::uint32_t acquireError = 0;
    std::uint32_t versionError = 0;
    std::uint32_t algorithmsError = 0;
};

class FakeContext final : public crypto::ProviderContext {
public:
    // Keeps its own copy of the setup, so a context stays valid when the system's list changes or
    // goes away.
    explicit FakeContext(FakeProviderSetup setup) : setup_(std::move(setup)) {}
    std::uint32_t version() const override {
        // The fault appears when the version is asked for, not when the context is made. Opening
        // therefore succeeds, and the listing has to cope with a failure halfway through an entry.
        if (setup_.versionError != 0)
            throw crypto::CryptoError(setup_.versionError, "version");
        return setup_.version;
    }
    std::uint32_t implementationType() const override { return setup_.implementation; }
    std::vector<AlgorithmDescription> algorithms() const override {
        if (setup_.algorithmsError != 0)
            throw crypto::CryptoError(setup_.algorithmsError, "algorithms");
        return setup_.algorithms;
    }

private:
    FakeProviderSetup setup_;
};

// A system with several installed providers; only the provider side is used.
class FakeSystem final : public crypto::CryptoProvider {
public:
    // A vector of pairs and not a map, because the listing is expected in the order in which the
    // providers were added.
    std::vector<std::pair<std::string, FakeProviderSetup>> installed;

    std::vector<crypto::ProviderDescription> installedProviders() const override {
        std::vector<crypto::ProviderDescription> list;
        for (const auto& [name, setup] : installed)
            list.push_back({name, setup.type});
        return list;
    }
    // Finds the entry by its exact name, letter case included, and ignores the type. A listing
    // that changed the name before opening the provider would end in the error at the bottom.
    std::unique_ptr<crypto::ProviderContext> acquireVerificationContext(
        const std::string& name, std::uint32_t) const override {
        for (const auto& [installedName, setup] : installed) {
            if (installedName != name)
                continue;
            if (setup.acquireError != 0)
                throw crypto::CryptoError(setup.acquireError, "acquire");
            return std::make_unique<FakeContext>(setup);
        }
        throw crypto::CryptoError(error::kKeysetNotDef, "no provider");
    }
    // The remaining calls find nothing or throw, so a listing that strayed into stores, containers
    // or hashes would get no useful answer from this fake.
    std::optional<std::uint32_t> algorithmIdOfOid(std::string_view) const override {
        return std::nullopt;
    }
    std::optional<crypto::StoreContents> openStore(std::string_view) const override {
        return std::nullopt;
    }
    std::unique_ptr<crypto::KeyContext> acquireContainer(const std::string&, std::uint32_t,
                                                         Prompts&) override {
        throw crypto::CryptoError(error::kBadKeyset, "no containers");
    }
    crypto::HashObject createHash(std::uint32_t) const override {
        throw crypto::CryptoError(error::kBadAlgId, "no hashes");
    }
    bool verifySignature(const crypto::Certificate&, crypto::HashObject&, ByteView) const override {
        return false;
    }
};

TEST(ProviderList, DescribesTheSoftwareProvider) {
    testing::TemporaryFolder folder;
    // The folder is empty, so the description must work without any stores or key containers in
    // it.
    crypto::SoftwareProvider provider(folder.path());
    testing::ScriptedPrompts prompts;
    // The shape of a complete entry: name, type, version, implementation, a heading, one
    // tab-separated line per algorithm, a row of stars and an empty line.
    const std::vector<std::string> expected = {
        "Криптопровайдер: Kordon Software CSP",
        "Тип: 80 - Unknown provider",
        "Версия: 1.0",
        "Тип реализации: программный",
        "Поддерживает алгоритмы:",
        "belt-hash\tдлина ключа - 256 бит\tID: 32817",
        "bign\tдлина ключа - 256 бит\tID: 8241",
        "**************************",
        "",
    };
    EXPECT_EQ(certificates::providerListLines(provider, prompts), expected);
    // Prompts are for faults, so a clean run must leave none behind.
    EXPECT_TRUE(prompts.records().empty());
}

// Each fault cuts the entry in a different place. When opening fails, the entry ends after name
// and type. When the version fails, only its line is missing. When the algorithms fail, the error
// text stands in the list where the algorithms and the row of stars would be.
TEST(ProviderList, ListsTheAvestFamilyAndReportsEachFault) {
    FakeSystem system;
    // The first entry must leave no trace in the result. The others show that the family is
    // recognised in any letter case ("avest csp bel", "AVEST CSP Bign") and that the software
    // provider is listed with it.
    system.installed = {
        {"Microsoft Base Cryptographic Provider v1.0", {.type = 1}},
        {"Avest CSP Bel Pro",
         {.type = 423,
          .version = 0x0A03,
          .implementation = crypto::kImplementationMixed,
          .algorithms = {{"BELT_HASH", 32801, 256}, {"BIGN", 11810, 256}}}},
        {"avest csp bel", {.type = 1, .acquireError = error::kBadKeyset}},
        {"AvCSP Avest Pro", {.type = 13, .versionError = error::kBadType}},
        {"AVEST CSP Bign", {.type = 24, .implementation = 7, .algorithmsError = error::kBadFlags}},
        {"Kordon Software CSP", {.type = 80, .version = 0x0100, .implementation = 2}},
    };
    testing::ScriptedPrompts prompts;
    // In the first entry the version 0x0A03 gives ":.3": each byte is added to the code of "0",
    // and 48 + 10 = 58 is the colon.
    const std::vector<std::string> expected = {
        "Криптопровайдер: Avest CSP Bel Pro",
        "Тип: 423 - Unknown provider",
        "Версия: :.3",
        "Тип реализации: смешанный",
        "Поддерживает алгоритмы:",
        "BELT_HASH\tдлина ключа - 256 бит\tID: 32801",
        "BIGN\tдлина ключа - 256 бит\tID: 11810",
        "**************************",
        "",
        // The provider that cannot be opened keeps its first two lines only.
        "Криптопровайдер: avest csp bel",
        "Тип: 1 - RSA full provider",
        "Криптопровайдер: AvCSP Avest Pro",
        "Тип: 13 - DSS and Diffie-Hellman provider",
        "Тип реализации: аппаратный",
        "Поддерживает алгоритмы:",
        "**************************",
        "",
        "Криптопровайдер: AVEST CSP Bign",
        "Тип: 24 - Unknown provider",
        "Версия: 2.0",
        "Тип реализации: неверное значение",
        "Поддерживает алгоритмы:",
        "Error of CryptGetProvParam: NTE_BAD_FLAGS",
        "",
        "Криптопровайдер: Kordon Software CSP",
        "Тип: 80 - Unknown provider",
        "Версия: 1.0",
        "Тип реализации: программный",
        "Поддерживает алгоритмы:",
        "**************************",
        "",
    };
    EXPECT_EQ(certificates::providerListLines(system, prompts), expected);
    // Three faults are set up but only two prompts appear, since the failed algorithm query is
    // written into the listing.
    ASSERT_EQ(prompts.records().size(), 2u);
    // The order follows the listing: first the provider that could not be opened, then the one
    // whose version failed. Each text names the system call and the symbolic error code.
    EXPECT_EQ(prompts.messageTexts(),
              (std::vector<std::string>{"Error of CryptAcquireContext: NTE_BAD_KEYSET",
                                        "Error of CryptGetProvParam: NTE_BAD_TYPE"}));
    for (const auto& record : prompts.records()) {
        EXPECT_EQ(record.message.caption, "Ошибка");
        EXPECT_EQ(record.message.icon, PromptIcon::Error);
    }
}

TEST(ProviderList, ProvidersOutsideTheFamilyAddNothing) {
    FakeSystem system;
    // Types 24 and 80 also occur among the listed providers of the test above, so the choice must
    // depend on the name and not on the type number.
    system.installed = {{"Microsoft Enhanced RSA and AES Cryptographic Provider", {.type = 24}},
                        {"Crypto-Pro GOST R 34.10-2012", {.type = 80}}};
    testing::ScriptedPrompts prompts;
    EXPECT_TRUE(certificates::providerListLines(system, prompts).empty());
}

TEST(ProviderList, TextsOfTypesVersionsAndImplementations) {
    // The numbers have gaps: 0 lies below the known types and 7 between 6 and 12, and both must
    // fall back to the common text.
    const std::map<std::uint32_t, std::string> types = {{1, "RSA full provider"},
                                                        {2, "RSA signature provider"},
                                                        {3, "DSS provider"},
                                                        {4, "Fortezza provider"},
                                                        {5, "MS Exchange provider"},
                                                        {6, "SSL provider"},
                                                        {12, "RSA secure channel provider"},
                                                        {13, "DSS and Diffie-Hellman provider"},
                                                        {0, "Unknown provider"},
                                                        {7, "Unknown provider"}};
    for (const auto& [type, name] : types)
        EXPECT_EQ(certificates::providerTypeName(type), name) << type;

    // Each half is a single character, the byte added to 48, and not a decimal number. Up to 9
    // this looks like a normal version, as in 0x0109 for "1.9".
    EXPECT_EQ(certificates::providerVersionText(0x0200), "2.0");
    EXPECT_EQ(certificates::providerVersionText(0x0109), "1.9");
    EXPECT_EQ(certificates::providerVersionText(0x0A00), ":.0");  // the character after "9"
    EXPECT_EQ(certificates::providerVersionText(0x9000),
              "А.0");  // 48 + 0x90 = 0xC0, "А" in Windows-1251

    // The valid values are 1 to 4. Value 4 has its own text for an unknown kind, which is not the
    // text for a number outside the range, tested with 0 and 5.
    EXPECT_EQ(certificates::implementationTypeName(1), "аппаратный");
    EXPECT_EQ(certificates::implementationTypeName(2), "программный");
    EXPECT_EQ(certificates::implementationTypeName(3), "смешанный");
    EXPECT_EQ(certificates::implementationTypeName(4), "неизвестен");
    EXPECT_EQ(certificates::implementationTypeName(0), "неверное значение");
    EXPECT_EQ(certificates::implementationTypeName(5), "неверное значение");
}

}  // namespace
}  // namespace kordon
