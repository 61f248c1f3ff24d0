/*
 * Exercises the search, checking and loading of the certificate used for signing, against a
 * software provider that keeps its stores in a temporary folder, with scripted prompts and, in the
 * fixture, a clock set by hand. The fixture puts certificates into the "MY" store; the tests then
 * pass an environment, the settings form and a state object to the functions under test. Form and
 * state carry results from one call to the next, so the order of calls within a test matters. A
 * derived fixture starts with a certificate already loaded and replaces it through the settings
 * dialog. The last test builds its own objects and goes from an issued key container to a verified
 * signature.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "TestPki.h"
#include "base/Hex.h"
#include "certificates/CertificateSelection.h"
#include "certificates/CertificateText.h"
#include "crypto/CertificateFixtures.h"
#include "crypto/SoftwareProvider.h"
#include "support/ScriptedPrompts.h"
#include "support/TemporaryFolder.h"

namespace kordon {
namespace {

using namespace std::chrono;
using crypto::StoredCertificate;

const std::string kGosSuok(certificates::kGosSuokIssuer);
// An issuer that lacks the accepted authority's name, so its certificates must be refused by the
// check and passed over by a search for that name.
const std::string kOtherAuthority = "Тестовый удостоверяющий центр";

// Dates are judged in UTC here, so "today" is the same day on every machine.
class UtcZone : public ::testing::Environment {
public:
    // Google Test runs this before the first test. tzset makes the C library take up the new TZ
    // value, which date conversions might otherwise miss.
    void SetUp() override {
        setenv("TZ", "UTC", 1);
        tzset();
    }
};
// Registration happens while globals are initialised, before the tests run. Google Test takes
// ownership of the object and deletes it, so it must not be freed here.
const auto* const kUtcZone = ::testing::AddGlobalTestEnvironment(new UtcZone);

// What a test may vary in a certificate. Designated initialisers override single fields and must
// follow the order declared here. The defaults describe a certificate that loads: accepted issuer,
// not yet expired on the fixture's date, with a tax number and a key container.
struct Issue {
    const char* serial = "0102030405";
    std::string issuer = kGosSuok;
    sys_seconds notAfter = sys_days(2027y / June / 1);
    // An empty text leaves the extension out of the certificate.
    std::string taxNumber = "190000001";
    // False stores the certificate without any link to a key container.
    bool keyProvider = true;
    std::string providerName{crypto::kSoftwareProviderName};
};

// The order of the members matters: the provider needs the folder's path, and the environment is
// built from provider, prompts and clock. Google Test makes a new fixture for each test, so
// stores, prompts and the call count start empty.
class SelectionTest : public ::testing::Test {
protected:
    testing::TemporaryFolder folder;
    crypto::SoftwareProvider provider{folder.path(), [] { return std::optional<std::string>(); }};
    testing::ScriptedPrompts prompts;
    // 15 June 2026, 15:00.
    testing::ManualClock clock{sys_days(2026y / June / 15) + hours(15)};
    // The chooser's answer; empty means the user cancelled.
    std::optional<StoredCertificate> pick;
    int chooserCalls = 0;
    // The chooser reads pick when it is called, so a test can change the answer between two calls.
    // The counter lets a test show that the chooser was not opened.
    certificates::CertificateEnvironment environment{provider, prompts, clock, [this] {
                                                         ++chooserCalls;
                                                         return pick;
                                                     }};
    settings::SettingsForm form;
    certificates::SigningCertificate state;

    // Stores a certificate in "MY" built from the sample template, and returns an entry made from
    // the same bytes without reading the store back.
    StoredCertificate add(const Issue& issue) {
        crypto::CertificateTemplate content = testing::sampleTemplate();
        content.serialNumber = fromHex(issue.serial);
        // The object identifiers stand for common name, organisation and country. The organisation
        // is the same in each certificate made here, so a search for "O=Kordon" cannot tell them
        // apart.
        content.issuer = {
            {"2.5.4.3", issue.issuer, 0}, {"2.5.4.10", "Kordon", 1}, {"2.5.4.6", "BY", 2}};
        content.notBefore = sys_days(2026y / January / 1);
        content.notAfter = issue.notAfter;
        if (!issue.taxNumber.empty())
            content.extensions.push_back(crypto::taxNumberExtension(issue.taxNumber));
        std::optional<crypto::KeyProviderInfo> keyProvider;
        if (issue.keyProvider) {
            // The container name is derived from the serial as written in the test: "0A0B0C" gives
            // "container-0A0B0C", which later tests compare with the loaded key data.
            keyProvider =
                crypto::KeyProviderInfo{"container-" + std::string(issue.serial),
                                        issue.providerName, crypto::kSoftwareProviderType};
        }
        Bytes der = testing::buildCertificate(content);
        provider.addCertificate("MY", der, keyProvider);
        return {crypto::Certificate::fromDer(der), keyProvider, std::nullopt, "MY"};
    }
};

// Two certificates share a serial and differ in issuer, so the tax number is what shows which one
// was found: 190000001 for the first added, 190000002 for the second.
TEST_F(SelectionTest, FindsBySerialWhateverTheSpacingAndByIssuerSubstring) {
    add({.serial = "0102030405", .issuer = kOtherAuthority});
    add({.serial = "0102030405", .issuer = kGosSuok, .taxNumber = "190000002"});
    add({.serial = "0A0B0C"});
    struct Case {
        const char* serial;
        std::string issuer;
        const char* wantedTaxNumber;  // "" when nothing is found
    };
    // Without its spaces " 01020 30405" is 0102030405, which two certificates carry. Both have
    // "O=Kordon" in the issuer, so the first one, with the default tax number, is returned.
    const Case cases[] = {
        {"01 0203 0405", kGosSuok, "190000002"},    // same serial, two issuers: the matching one
        {"0102030405 ", kGosSuok, "190000002"},     // a trailing space
        {" 01020 30405", "O=Kordon", "190000001"},  // both match: the first in store order
        {"0A0B0C", "Республиканский удостоверяющий центр госсуок", ""},  // letter case matters
        {"0A0B0C", "", ""},  // no issuer text never matches
        {"0A0B0C", "   ", ""},
        {"0A0B0D", kGosSuok, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.serial) + " / " + c.issuer);
        auto found = certificates::findCertificateInStore(provider, "MY", c.serial, c.issuer);
        ASSERT_EQ(found.has_value(), *c.wantedTaxNumber != '\0');
        if (found) {
            EXPECT_EQ(certificates::certificateTaxNumber(found->certificate), c.wantedTaxNumber);
        }
    }
    // Nothing was ever added to "TRUST", and the search answers with an empty result there too.
    EXPECT_FALSE(
        certificates::findCertificateInStore(provider, "TRUST", "0A0B0C", kGosSuok).has_value());
}

// Expiry goes by calendar day and not by the second. The clock stands at 15:00 on 15 June: an end
// at 10:00 that day is still accepted, an end at 23:59:59 on 14 June is refused.
TEST_F(SelectionTest, ACertificateIsUsableAllDayOfItsExpiry) {
    struct Case {
        sys_seconds notAfter;
        bool usable;
    };
    const sys_days today = sys_days(2026y / June / 15);
    const Case cases[] = {
        {today + hours(10), true},    // expires today, earlier than now
        {today, true},                // expires at today's first second
        {today - seconds(1), false},  // expired yesterday
        {today - days(30), false},
        {today + days(400), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(certificates::certificateDateText(c.notAfter));
        // Each case gets its own prompts, so that messages from earlier cases do not upset the
        // count of one or the check for none.
        testing::ScriptedPrompts messages;
        crypto::CertificateTemplate content = testing::sampleTemplate();
        content.notAfter = c.notAfter;
        EXPECT_EQ(certificates::checkCertificateUsable(testing::makeCertificate(content), clock,
                                                       messages),
                  c.usable);
        if (!c.usable) {
            ASSERT_EQ(messages.messageTexts().size(), 1u);
            EXPECT_EQ(messages.lastMessage().text, "Истек срок действия сертификата");
            EXPECT_EQ(messages.lastMessage().icon, PromptIcon::None);
        } else {
            EXPECT_TRUE(messages.records().empty());
        }
    }
}

// Unlike the store search, which respects letter case, this check ignores it, and must do so for
// Cyrillic letters too.
TEST_F(SelectionTest, OnlyGosSuokCertificatesAreUsableInAnyLetterCase) {
    crypto::CertificateTemplate content = testing::sampleTemplate();
    content.issuer = {{"2.5.4.3", "РЕСПУБЛИКАНСКИЙ УДОСТОВЕРЯЮЩИЙ ЦЕНТР ГОССУОК", 0}};
    EXPECT_TRUE(
        certificates::checkCertificateUsable(testing::makeCertificate(content), clock, prompts));
    content.issuer = {{"2.5.4.3", kOtherAuthority, 0}};
    EXPECT_FALSE(
        certificates::checkCertificateUsable(testing::makeCertificate(content), clock, prompts));
    // One message after two checks shows that the accepted certificate was passed silently.
    EXPECT_EQ(
        prompts.messageTexts(),
        std::vector<std::string>{"Удостоверяющий центр выбранного сертификата -  не ГосСУОК"});
}

// A successful load fills the state with the display line, key data and provider, and neither
// opens the chooser nor shows a message.
TEST_F(SelectionTest, LoadingFindsTheCertificateAndBuildsItsLine) {
    add({.serial = "0A0B0C", .notAfter = sys_days(2027y / March / 5) + hours(12)});
    form.serialNumber = "0A 0B0C";
    form.issuer = "ГосСУОК";  // the dialog's short text is replaced by the full name
    ASSERT_TRUE(certificates::loadSigningCertificate(environment, form, state));
    EXPECT_TRUE(state.certificateReady);
    EXPECT_EQ(form.issuer, kGosSuok);
    // Three spaces follow each field, the last one included, and they count in the comparison.
    EXPECT_EQ(state.certificateLine,
              "Cертификат по: 05.03.2027   УНП: 190000001   Пользователь: Иванов   ");
    ASSERT_TRUE(state.keyData.has_value());
    EXPECT_EQ(state.keyData->containerName, "container-0A0B0C");
    EXPECT_EQ(state.keyData->algorithmId, crypto::kAlgBeltHash);
    EXPECT_EQ(state.keyData->keyLength, 256u);
    ASSERT_TRUE(state.providerFound.has_value());
    EXPECT_EQ(state.providerFound->name, "Kordon Software CSP");
    EXPECT_EQ(chooserCalls, 0);
    EXPECT_TRUE(prompts.records().empty());
}

// A certificate without a tax number still loads. The label stays and four spaces follow its
// colon: one that belongs to the label and three that separate the fields.
TEST_F(SelectionTest, AMissingTaxNumberLeavesTheLineEmptyThere) {
    add({.serial = "0A0B0C", .taxNumber = ""});
    form.serialNumber = "0A0B0C";
    ASSERT_TRUE(certificates::loadSigningCertificate(environment, form, state));
    EXPECT_EQ(state.certificateLine, "Cертификат по: 01.06.2027   УНП:    Пользователь: Иванов   ");
}

// No certificate has the serial FFFF, so loading turns to the chooser. A cancelled choice fails
// with a warning and leaves the typed serial alone; a pick is loaded and its serial replaces the
// typed one.
TEST_F(SelectionTest, WithoutACertificateTheChooserIsAskedAndItsPickTaken) {
    add({.serial = "0A0B0C"});
    form.serialNumber = "FFFF";
    EXPECT_FALSE(certificates::loadSigningCertificate(environment, form, state));
    EXPECT_EQ(chooserCalls, 1);
    ASSERT_EQ(prompts.messageTexts().size(), 1u);
    EXPECT_EQ(prompts.lastMessage().text, "НЕ ВЫБРАН СЕРТИФИКАТ ДЛЯ РАБОТЫ! ");
    EXPECT_EQ(prompts.lastMessage().icon, PromptIcon::Warning);
    EXPECT_EQ(form.serialNumber, "FFFF");

    pick = certificates::findCertificateInStore(provider, "MY", "0A0B0C", kGosSuok);
    ASSERT_TRUE(certificates::loadSigningCertificate(environment, form, state));
    EXPECT_EQ(chooserCalls, 2);
    // A picked serial is written in groups of four digits counted from the right, so the six
    // digits 0A0B0C become "0A 0B0C".
    EXPECT_EQ(form.serialNumber, "0A 0B0C");
}

// After the failed second load, state.current is the expired certificate while keyData still
// belongs to the first. Code that uses both together must look at certificateReady first.
TEST_F(SelectionTest, AnExpiredCandidateStaysCurrentButTheKeyDataDoNotChange) {
    add({.serial = "0A0B0C"});
    form.serialNumber = "0A0B0C";
    ASSERT_TRUE(certificates::loadSigningCertificate(environment, form, state));
    add({.serial = "0D0E", .notAfter = sys_days(2026y / June / 14)});
    form.serialNumber = "0D0E";
    EXPECT_FALSE(certificates::loadSigningCertificate(environment, form, state));
    EXPECT_FALSE(state.certificateReady);
    EXPECT_EQ(certificates::certificateSerialText(state.current->certificate), "0D0E");
    EXPECT_EQ(state.keyData->containerName, "container-0A0B0C");
    EXPECT_EQ(prompts.lastMessage().text, "Истек срок действия сертификата");
}

// Key data can be missing for two reasons: the certificate has no link to a container, or its link
// names a provider that is not found. The second case reports the cause before the general
// message.
TEST_F(SelectionTest, KeyDataThatCannotBeDeterminedAreReported) {
    add({.serial = "01", .keyProvider = false});
    add({.serial = "02", .providerName = "Avest CSP Bel Pro"});
    form.serialNumber = "01";
    EXPECT_FALSE(certificates::loadSigningCertificate(environment, form, state));
    EXPECT_EQ(prompts.messageTexts(),
              std::vector<std::string>{"Данные сертификата  не определены "});
    EXPECT_EQ(prompts.lastMessage().icon, PromptIcon::Error);

    // Separate prompts keep the messages of the two cases apart. The environment needs no chooser,
    // because serial 02 is in the store.
    testing::ScriptedPrompts second;
    certificates::CertificateEnvironment other{provider, second, clock, nullptr};
    form.serialNumber = "02";
    EXPECT_FALSE(certificates::loadSigningCertificate(other, form, state));
    EXPECT_EQ(second.messageTexts(),
              (std::vector<std::string>{"Error of CryptAcquireContext: NTE_KEYSET_NOT_DEF",
                                        "Данные сертификата  не определены "}));
    EXPECT_FALSE(state.certificateReady);
}

TEST_F(SelectionTest, ProvidersAreFoundByNameInAnyLetterCase) {
    EXPECT_TRUE(certificates::findProviderByName(provider, "kordon software csp").has_value());
    EXPECT_FALSE(certificates::findProviderByName(provider, "Avest CSP Bel Pro").has_value());
}

// The pick that expired on 1 June changes neither the form nor the ready flag; the valid one
// replaces the serial and is loaded.
TEST_F(SelectionTest, TheMenuTakesAUsablePickOnly) {
    add({.serial = "0A0B0C"});
    add({.serial = "0D0E", .notAfter = sys_days(2026y / June / 1)});
    form.serialNumber = "0A0B0C";
    pick = certificates::findCertificateInStore(provider, "MY", "0D0E", kGosSuok);
    certificates::chooseCertificateFromMenu(environment, form, state);
    EXPECT_EQ(form.serialNumber, "0A0B0C");
    EXPECT_FALSE(state.certificateReady);

    pick = certificates::findCertificateInStore(provider, "MY", "0A0B0C", kGosSuok);
    certificates::chooseCertificateFromMenu(environment, form, state);
    EXPECT_EQ(form.serialNumber, "0A 0B0C");
    EXPECT_TRUE(state.certificateReady);
}

// Three certificates, of which 0A0B0C and 0F share a tax number and 0D0E has another. The first is
// loaded beforehand, which gives the dialog an earlier tax number to compare the pick with.
class SettingsFindTest : public SelectionTest {
protected:
    void SetUp() override {
        add({.serial = "0A0B0C", .taxNumber = "190000001"});
        add({.serial = "0D0E", .taxNumber = "190000002"});
        add({.serial = "0F", .taxNumber = "190000001"});
        form.serialNumber = "0A0B0C";
        form.token = "token";
        form.userId = "user";
        ASSERT_TRUE(certificates::loadSigningCertificate(environment, form, state));
    }
    // A starting text unlike any certificate line, so that an update shows.
    std::string label = "*";
};

// The tax number changes from 190000001 to 190000002, so the dialog asks before it clears token
// and user. The answer is queued first because the question is put inside the call.
TEST_F(SettingsFindTest, AnotherTaxNumberClearsTheCredentialsWhenConfirmed) {
    pick = certificates::findCertificateInStore(provider, "MY", "0D0E", kGosSuok);
    prompts.answerNext(PromptAnswer::Yes);
    certificates::chooseCertificateInSettingsDialog(environment, form, state, label);
    ASSERT_EQ(prompts.records().size(), 1u);
    const PromptMessage& question = prompts.lastMessage();
    EXPECT_EQ(question.text,
              "УНП выбранного сертификата не совпадает с УНП предыдущего.\r\n\r\nПараметры "
              "Kordon-а(Токен и "
              "Идентификатор пользователя)\r\n будут УДАЛЕНЫ!.\r\n\r\nПродолжить ?");
    EXPECT_EQ(question.caption, "Внимание");
    EXPECT_EQ(question.buttons, PromptButtons::YesNo);
    EXPECT_TRUE(question.topmost);
    EXPECT_EQ(form.token, "");
    EXPECT_EQ(form.userId, "");
    EXPECT_EQ(form.serialNumber, "0D0E");
    EXPECT_EQ(label, state.certificateLine);
    EXPECT_NE(label.find("190000002"), std::string::npos);
}

TEST_F(SettingsFindTest, DecliningKeepsTheCredentialsAndPutsTheOldSerialBack) {
    pick = certificates::findCertificateInStore(provider, "MY", "0D0E", kGosSuok);
    prompts.answerNext(PromptAnswer::No);
    certificates::chooseCertificateInSettingsDialog(environment, form, state, label);
    EXPECT_EQ(prompts.messageTexts().back(), "Действие отменено");
    EXPECT_EQ(form.token, "token");
    EXPECT_EQ(form.userId, "user");
    // The old serial returns as it was typed, without the group space that a picked serial gets.
    EXPECT_EQ(form.serialNumber, "0A0B0C");
}

// With 0F the tax number stays 190000001, so the pick is taken without a question and the token
// survives. A cancelled choice then leaves form and label as they were.
TEST_F(SettingsFindTest, TheSameTaxNumberOrACancelAsksNothing) {
    pick = certificates::findCertificateInStore(provider, "MY", "0F", kGosSuok);
    certificates::chooseCertificateInSettingsDialog(environment, form, state, label);
    EXPECT_TRUE(prompts.records().empty());
    EXPECT_EQ(form.serialNumber, "0F");
    EXPECT_EQ(form.token, "token");

    pick.reset();
    // The label is overwritten first, so that even writing the same certificate line again would
    // be noticed.
    label = "unchanged";
    certificates::chooseCertificateInSettingsDialog(environment, form, state, label);
    EXPECT_EQ(label, "unchanged");
    EXPECT_EQ(form.serialNumber, "0F");
}

// Runs the whole path with a real key: issue it under a password, load the certificate by serial,
// open its container, sign and verify.
TEST(SigningWithTheChosenCertificate, OpensItsContainerSignsAndVerifies) {
    testing::TemporaryFolder folder;
    pki::TestPki pki(folder.path(), "authority");
    pki.init();
    pki::IssueRequest request;
    request.name = "Сидоров Сидор";
    request.taxNumber = "191234567";
    request.password = "1234";
    request.serialBytes = 11;
    auto issued = pki.issue(request);

    // This callback never supplies a password, so the one that opens the container comes from the
    // scripted prompts.
    crypto::SoftwareProvider provider(folder.path(), [] { return std::optional<std::string>(); });
    testing::ScriptedPrompts prompts;
    // The real clock is used here, so the issued certificate must be valid on the day the test
    // runs.
    SystemClock clock;
    certificates::CertificateEnvironment environment{provider, prompts, clock, nullptr};
    settings::SettingsForm form;
    form.serialNumber = issued.serialText;
    certificates::SigningCertificate state;
    ASSERT_TRUE(certificates::loadSigningCertificate(environment, form, state));
    EXPECT_EQ(issued.serialText.size(), 2 + 5 * 5u);  // 11 bytes: "XX" and five groups of four

    // A wrong password gives a null key and two messages, the reason and then the provider's
    // error. The state stays usable: the next attempt succeeds without loading again.
    prompts.answerNextText("4321");
    EXPECT_EQ(certificates::openSigningContainer(environment, state), nullptr);
    EXPECT_EQ(prompts.messageTexts(),
              (std::vector<std::string>{"Неверный пароль контейнера ключа «" +
                                            issued.containerName + "». Контейнер не открыт.",
                                        "Ошибка открытия контейнера NTE_PERM (неверный "
                                        "пароль контейнера)"}));
    EXPECT_EQ(prompts.lastMessage().caption, "Ошибка");

    prompts.answerNextText("1234");
    auto key = certificates::openSigningContainer(environment, state);
    ASSERT_NE(key, nullptr);
    crypto::HashObject hash = provider.createHash(state.keyData->algorithmId);
    hash.update(toBytes("document"));
    crypto::BignSignature signature = key->signHash(hash);
    // The check hashes the document anew, so it rests on the bytes and not on the object that was
    // signed.
    crypto::HashObject check = provider.createHash(state.keyData->algorithmId);
    check.update(toBytes("document"));
    // Success also shows that the container's private key belongs to the certificate held in the
    // state.
    EXPECT_TRUE(provider.verifySignature(state.current->certificate, check, signature));
    EXPECT_EQ(certificates::containerOpenErrorText(crypto::error::kBadKeyset),
              "Ошибка открытия контейнера NTE_BAD_KEYSET");
    EXPECT_EQ(certificates::containerOpenErrorText(crypto::error::kCancelled),
              "Ошибка открытия контейнера ERROR_CANCELLED (пароль не введён)");
}

}  // namespace
}  // namespace kordon
