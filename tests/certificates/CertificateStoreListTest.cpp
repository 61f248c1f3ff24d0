/*
 * Exercises the list that shows the certificates of one store: filling it, getting from a row back
 * to its certificate and describing a row. In the software provider a store is a subfolder and a
 * certificate a file, so the tests can delete either behind the list's back. The rows are texts
 * kept from the last fill, while picking and describing look in the store again, so fill has to
 * come first and its rows may be out of date. Display names and error texts are also tested
 * without a store.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "base/Hex.h"
#include "certificates/CertificateStoreList.h"
#include "certificates/CertificateText.h"
#include "crypto/CertificateFixtures.h"
#include "crypto/SoftwareProvider.h"
#include "support/TemporaryFolder.h"

namespace kordon {
namespace {

using namespace std::chrono;
using crypto::NameAttribute;

const std::string kGosSuok = "Республиканский удостоверяющий центр ГосСУОК";
const std::string kOtherAuthority = "Тестовый удостоверяющий центр";

// The fields by which the tests tell rows apart; the defaults suffice where a test does not care.
struct Entry {
    const char* serial = "0102030405";
    std::string holder = "Иванов Иван Иванович";
    std::string issuer = kGosSuok;
    sys_days notAfter = sys_days(2027y / March / 5);
};

// The list is built from the provider and the provider from the folder, so these members must keep
// their order.
class StoreListTest : public ::testing::Test {
protected:
    testing::TemporaryFolder folder;
    crypto::SoftwareProvider provider{folder.path(), [] { return std::optional<std::string>(); }};
    certificates::CertificateStoreList list{provider};

    // Returns the path of the stored file, which lets a test remove that one certificate later.
    std::filesystem::path add(const Entry& entry, std::string_view store = "MY") {
        crypto::CertificateTemplate content = testing::sampleTemplate();
        content.serialNumber = fromHex(entry.serial);
        content.issuer = {{"2.5.4.3", entry.issuer, 0}, {"2.5.4.6", "BY", 1}};
        content.subject = {{"2.5.4.3", entry.holder, 0}, {"2.5.4.6", "BY", 1}};
        content.notAfter = entry.notAfter;
        // Assigned and not appended, so the sample template's own extensions are dropped.
        content.extensions = {crypto::taxNumberExtension("190000001")};
        return provider.addCertificate(
            store, testing::buildCertificate(content),
            crypto::KeyProviderInfo{"container-" + std::string(entry.serial),
                                    std::string(crypto::kSoftwareProviderName),
                                    crypto::kSoftwareProviderType});
    }
};

// The type of an attribute counts before its position: a common name beats an organisation listed
// earlier, a unit beats an organisation, and an organisation or e-mail beats a country. Among
// equal types the first wins.
TEST(SimpleDisplayName, TakesTheFirstNameOfTheUsualAttributes) {
    struct Case {
        std::vector<NameAttribute> name;
        const char* shown;
    };
    // Length is counted in characters, not bytes: "Я" takes two bytes in UTF-8 and still counts as
    // too short, while "Юл" is shown.
    const Case cases[] = {
        {{{"2.5.4.6", "BY", 0}, {"2.5.4.10", "ООО «Белвнешторг»", 1}, {"2.5.4.3", "Петров", 2}},
         "Петров"},
        {{{"2.5.4.3", "Первый", 0}, {"2.5.4.3", "Второй", 1}}, "Первый"},
        {{{"2.5.4.10", "ОАО «Гродножилстрой»", 0}, {"2.5.4.11", "Бухгалтерия", 1}}, "Бухгалтерия"},
        {{{"2.5.4.6", "BY", 0}, {"2.5.4.10", "ОАО «Гродножилстрой»", 1}}, "ОАО «Гродножилстрой»"},
        {{{"2.5.4.6", "BY", 0}, {"1.2.840.113549.1.9.1", "broker@tut.by", 1}}, "broker@tut.by"},
        {{{"2.5.4.7", "Минск", 0}, {"2.5.4.6", "BY", 1}}, "Минск"},  // the first attribute
        {{{"2.5.4.3", "Я", 0}}, ""},                                 // shorter than two characters
        {{{"2.5.4.3", "Юл", 0}}, "Юл"},
        {{}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        EXPECT_EQ(certificates::simpleDisplayName(c.name), c.shown);
    }
}

// Rows are not sorted: Ковалёва was added first and stays ahead of Иванов, although the alphabet
// would put her second.
TEST_F(StoreListTest, ListsTheStoreInStoreOrderWithTheFourColumns) {
    add({.serial = "0A0B0C0D0E",
         .holder = "Ковалёва Ольга Петровна",
         .notAfter = sys_days(2027y / January / 31)});
    add({.serial = "010203", .holder = "Иванов Иван Иванович", .issuer = kOtherAuthority});
    add({.serial = "77"}, "ROOT");

    list.fill("MY");
    EXPECT_EQ(list.storeName(), "MY");
    ASSERT_EQ(list.rows().size(), 2u);
    const certificates::CertificateRow& first = list.rows()[0];
    EXPECT_EQ(first.subject, "Ковалёва Ольга Петровна");
    EXPECT_EQ(first.issuer, kGosSuok);
    EXPECT_EQ(first.notAfter, "31.01.2027");
    // Ten digits are split into fours from the right, which leaves two in front.
    EXPECT_EQ(first.serial, "0A 0B0C 0D0E");
    EXPECT_EQ(list.rows()[1].subject, "Иванов Иван Иванович");
    EXPECT_EQ(list.rows()[1].issuer, kOtherAuthority);
    EXPECT_EQ(list.rows()[1].serial, "01 0203");

    // Filling again replaces the rows: one is left, not three.
    list.fill("ROOT");
    ASSERT_EQ(list.rows().size(), 1u);
    EXPECT_EQ(list.rows()[0].serial, "77");

    // A store that cannot be opened, or holds nothing, gives an empty list.
    list.fill("TRUST");
    EXPECT_TRUE(list.rows().empty());
    // An existing but empty folder, as opposed to "TRUST", which has no folder at all.
    std::filesystem::create_directories(folder.path() / "CA");
    list.fill("CA");
    EXPECT_TRUE(list.rows().empty());
    list.fill("../MY");
    EXPECT_TRUE(list.rows().empty());
}

// The serial alone would be ambiguous here, so the issuer must be part of the search. The
// container name comes from the serial and is the same for both, which leaves the subject to prove
// the right match.
TEST_F(StoreListTest, ARowFindsItsOwnCertificateAgainByIssuerAndSerial) {
    // Same serial number from two authorities: each row gets its own.
    add({.serial = "0102030405",
         .holder = "Сидоренко Андрей Викторович",
         .issuer = kOtherAuthority});
    add({.serial = "0102030405", .holder = "Иванов Иван Иванович"});
    list.fill("MY");
    ASSERT_EQ(list.rows().size(), 2u);
    for (std::size_t row : {0u, 1u}) {
        auto picked = list.certificateAt(row);
        ASSERT_TRUE(picked.has_value());
        EXPECT_EQ(certificates::simpleDisplayName(picked->certificate.subject()),
                  list.rows()[row].subject);
        EXPECT_EQ(picked->storeName, "MY");
        ASSERT_TRUE(picked->keyProvider.has_value());
        EXPECT_EQ(picked->keyProvider->containerName, "container-0102030405");
    }
    // No selected row, and index 2, just past the last of two rows, both give an empty result.
    EXPECT_FALSE(list.certificateAt(std::nullopt).has_value());
    EXPECT_FALSE(list.certificateAt(2).has_value());
}

// Picking reads the store again, so a row can outlive its certificate. Callers must expect an
// empty result even for a valid row number.
TEST_F(StoreListTest, ACertificateRemovedAfterFillingCannotBePicked) {
    add({.serial = "0A0B"});
    std::filesystem::path second = add({.serial = "0C0D", .holder = "Петров Пётр Петрович"});
    list.fill("MY");
    std::filesystem::remove(second);
    EXPECT_TRUE(list.certificateAt(0).has_value());
    EXPECT_FALSE(list.certificateAt(1).has_value());
    ASSERT_EQ(list.rows().size(), 2u);  // the list keeps what it was filled with

    std::filesystem::remove_all(folder.path() / "MY");
    EXPECT_FALSE(list.certificateAt(0).has_value());
}

// A description is sought by the row's own certificate, then by its subject text, and finally
// becomes an error text. Without a selected row the result is empty.
TEST_F(StoreListTest, TheDescriptionFallsBackToTheSubjectThenToTheErrorText) {
    std::filesystem::path original = add({.serial = "0A0B", .holder = "Петров Пётр Петрович"});
    add({.serial = "0C0D", .holder = "Иванов Иван Иванович"});
    list.fill("MY");

    auto described = list.describe(0);
    ASSERT_TRUE(described.has_value());
    EXPECT_EQ(*described, certificates::certificateInfoText(*list.certificateAt(0)));
    EXPECT_NE(described->find("Серийный номер:     0A0B"), std::string::npos);
    EXPECT_FALSE(list.describe(std::nullopt).has_value());

    // The certificate was renewed under a new serial: the new one is described.
    std::filesystem::remove(original);
    // The row's text "Петров Пётр Петрович" is found inside this longer subject, so the match is
    // on part of the name and ignores letter case.
    add({.serial = "0E0F", .holder = "ПЕТРОВ Пётр Петрович, ИП"});
    described = list.describe(0);
    ASSERT_TRUE(described.has_value());
    EXPECT_NE(described->find("Серийный номер:     0E0F"), std::string::npos);

    // Gone altogether, and then the whole store.
    list.fill("MY");
    std::filesystem::remove_all(folder.path() / "MY");
    // Recreated empty, the store opens but holds no match; removed again below, it cannot be
    // opened. The two cases give different texts.
    std::filesystem::create_directories(folder.path() / "MY");
    EXPECT_EQ(list.describe(1),
              std::optional<std::string>("Не удается найти объект или свойство."));
    std::filesystem::remove_all(folder.path() / "MY");
    EXPECT_EQ(list.describe(1), std::optional<std::string>("Не удается найти указанный файл."));
}

// An empty text is part of any name, so a search by it would hit the remaining certificate 0C0D.
// The fallback must therefore be skipped for a row without a subject.
TEST_F(StoreListTest, ARowWithoutASubjectTextIsNotDescribedByAnotherCertificate) {
    // A one-letter holder is too short for a display name, which makes the row's subject empty.
    std::filesystem::path nameless = add({.serial = "0A0B", .holder = "Я"});
    add({.serial = "0C0D"});
    list.fill("MY");
    ASSERT_EQ(list.rows()[0].subject, "");
    std::filesystem::remove(nameless);
    EXPECT_EQ(list.describe(0),
              std::optional<std::string>("Не удается найти объект или свойство."));
}

// The number is written without leading zeros, so 5 becomes 0x5.
TEST(SystemErrorText, CodesWithoutATextAreShownInHex) {
    EXPECT_EQ(certificates::systemErrorText(0x80090020), "Unknown error 0x80090020");
    EXPECT_EQ(certificates::systemErrorText(5), "Unknown error 0x5");
}

}  // namespace
}  // namespace kordon
