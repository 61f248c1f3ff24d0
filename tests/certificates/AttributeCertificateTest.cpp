// The ID card's attribute certificate: the DER listing, the record read from
// it and the certificate's line, over certificates issued by the test PKI
// and over hand-made DER for the listing's corners.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <memory>
#include <sstream>

#include "TestPki.h"
#include "base/Hex.h"
#include "base/TextCase.h"
#include "base/TextCodec.h"
#include "certificates/AttributeCertificate.h"
#include "crypto/Belt.h"
#include "crypto/Bign.h"
#include "crypto/Der.h"
#include "crypto/FileIo.h"
#include "crypto/X509Certificate.h"
#include "support/ProgramRun.h"
#include "support/ScriptedPrompts.h"
#include "support/TemporaryFolder.h"

namespace kordon::certificates {
namespace {

namespace der = crypto::der;
using namespace std::chrono;

// The listing's lines as UTF-8, to compare with the expected texts below.
std::vector<std::string> utf8Listing(const Bytes& bytes) {
    // asn1Listing returns its lines in code page 1251. Strict decoding is used here, so a line
    // holding the undefined byte 0x98 would throw and not compare as different.
    std::vector<std::string> lines;
    for (const auto& line : asn1Listing(bytes))
        lines.push_back(windows1251ToUtf8(line));
    return lines;
}

// Adds a line feed after the last line too, so the expected texts below end in "\n" and an empty
// listing gives an empty string.
std::string text(const std::vector<std::string>& lines) {
    std::string joined;
    for (const auto& line : lines)
        joined += line + "\n";
    return joined;
}

// A test authority and a holder certificate, made once for the whole program.
class AttributeAuthority {
public:
    // Built on the first call and then shared, because setting up the PKI and the holder once is
    // enough: tests issue further certificates from it but leave the holder as it is.
    static AttributeAuthority& get() {
        static AttributeAuthority authority;
        return authority;
    }
    pki::TestPki& pki() { return *pki_; }
    const Bytes& holder() const { return holder_.der; }
    const Bytes& holderSerial() const { return holderSerial_; }

    // Takes the request by value and overwrites its holder certificate, so callers fill in just
    // the attributes, serial and dates.
    Bytes issue(pki::AttributeCertificateRequest request) {
        request.holderCertificate = holder_.der;
        return pki_->issueAttributeCertificate(request);
    }

private:
    AttributeAuthority() {
        pki_ = std::make_unique<pki::TestPki>(folder_.path() / "provider", "authority-pin");
        pki_->init();
        pki::IssueRequest request;
        request.name = "Козлов Кирилл";
        request.taxNumber = "190000009";
        request.password = "holder-pin";
        // holderSerial_ has its value before the constructor body runs, although it is declared
        // after pki_. Fixing the serial gives the holder a known 12-byte number that tests can
        // expect literally.
        request.serial = holderSerial_;
        holder_ = pki_->issue(request);
    }
    testing::TemporaryFolder folder_;
    std::unique_ptr<pki::TestPki> pki_;
    Bytes holderSerial_{0x4A, 0x0B, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A};
    pki::IssuedCertificate holder_;
};

// The order of the values matters: a test below changes element 2 and relies on it being the
// locality, with the street's value following it.
const std::vector<pki::AttributeValue> kOrganisation =
    pki::organisationAttributes("190000009", "ДЕКЛАРАНТ", "г. Минск", "ул. Тимирязева, 67",
                                "ООО \"Кордон Трейд\"", "Специалист по таможенному декларированию");

class AttributeCertificateTest : public ::testing::Test {
protected:
    testing::TemporaryFolder folder;

    // Without a serial the certificate gets 11 22 33, short enough to be listed in decimal.
    // Passing one lets a test choose its length, which decides between the decimal and the
    // hexadecimal form.
    Bytes issue(std::vector<pki::AttributeValue> attributes = kOrganisation,
                std::optional<Bytes> serial = std::nullopt) {
        pki::AttributeCertificateRequest request;
        request.attributes = std::move(attributes);
        request.serial = serial ? serial : Bytes{0x11, 0x22, 0x33};
        request.notBefore = sys_days{2024y / 2 / 1} + hours(9);
        // The end is one second before midnight, so a shift in the conversion of the date would
        // show up as 1 February in the certificate's line.
        request.notAfter = sys_days{2025y / 1 / 31} + hours(23) + minutes(59) + seconds(59);
        return AttributeAuthority::get().issue(request);
    }
    // Writes the bytes to a file first, since the reader takes a path. The second argument is the
    // folder that receives the Ans1Txt.txt listing, so this call also replaces the listing of an
    // earlier successful read.
    settings::Attr_Cert_Info read(const Bytes& bytes, const std::string& name = "card.acr") {
        const auto file = folder.write(name, toString(bytes));
        return readAttributeCertificate(file, folder.path());
    }
};

TEST_F(AttributeCertificateTest, ReadsTheElevenFieldsOfAnIssuedCertificate) {
    const settings::Attr_Cert_Info info = read(issue());
    EXPECT_TRUE(info.valid);
    EXPECT_EQ(info.signatureAlgorithm, "1.2.112.0.2.0.34.101.45.12");
    // Three bytes are below the hexadecimal limit, so the number comes out in decimal: 0x112233 is
    // 1122867.
    EXPECT_EQ(info.serialNumber, std::to_string(0x112233));
    EXPECT_EQ(info.notBefore, "2024-02-01T09:00:00Z");
    EXPECT_EQ(info.notAfter, "2025-01-31T23:59:59Z");
    EXPECT_EQ(info.holderCertificateSerial, "4A0B0102030405060708090A")
        << "the holder's 12-byte serial comes out in hexadecimal";
    EXPECT_EQ(info.unp, "190000009");
    EXPECT_EQ(info.attribute_1_2_112_1_2_1_1_1_4_1, "ДЕКЛАРАНТ");
    EXPECT_EQ(info.locality, "г. Минск");
    EXPECT_EQ(info.streetAddress, "ул. Тимирязева, 67");
    EXPECT_EQ(info.organisation, "ООО \"Кордон Трейд\"");
    EXPECT_EQ(info.title, "Специалист по таможенному декларированию");
    EXPECT_EQ(attributeCertificateDescription(info),
              " Атриб.сертификат по 31.01.2025  УНП 190000009 Специалист по таможенному "
              "декларированию")
        << "the last second of 31 January stays on that day";
}

TEST_F(AttributeCertificateTest, IsSignedByTheAuthorityWithBign) {
    const Bytes bytes = issue();
    // Opens the outer SEQUENCE and takes its three parts in turn: the signed information, the
    // algorithm and the signature. Each expect call moves the reader on, so these calls must keep
    // their order.
    der::Reader outer(der::readSingle(bytes).content);
    const der::Element info = outer.expect(der::kSequence);
    der::Reader algorithm(outer.expect(der::kSequence).content);
    EXPECT_EQ(der::oidText(algorithm.expect(der::kOid).content), crypto::kBignWithHbeltOid);
    const der::Element signature = outer.expect(der::kBitString);
    // A BIT STRING starts with a byte that counts its unused bits, so the content is one byte
    // longer than the signature. The copy into value skips that byte.
    ASSERT_EQ(signature.content.size(), 1 + crypto::BignSignature{}.size());

    auto store = AttributeAuthority::get().pki().provider().openStore(crypto::kStoreRoot);
    // The first certificate in the root store is taken as the authority's. The check must stop the
    // test here, because front() on an empty list is undefined.
    ASSERT_TRUE(store && !store->certificates.empty());
    const Bytes& key = store->certificates.front().certificate.publicKey();
    crypto::BignPublicKey publicKey{};
    // The destination array has a fixed size, so a key of another length must stop the test before
    // the copy.
    ASSERT_EQ(key.size(), publicKey.size());
    std::copy(key.begin(), key.end(), publicKey.begin());
    crypto::BignSignature value{};
    std::copy(signature.content.begin() + 1, signature.content.end(), value.begin());
    // The hash covers the whole information element, with its tag and length bytes, and not its
    // content alone.
    EXPECT_TRUE(crypto::bignVerify(publicKey, crypto::BeltHash::digest(info.whole), value));
    Bytes tampered(info.whole.begin(), info.whole.end());
    // Flipping one bit shows that the check above depends on the signed bytes and doesn't accept
    // just any input.
    tampered.back() ^= 1;
    EXPECT_FALSE(crypto::bignVerify(publicKey, crypto::BeltHash::digest(tampered), value));
}

TEST_F(AttributeCertificateTest, OuterLengthMustMatchTheFileExactly) {
    const Bytes good = issue();
    Bytes appended = good;
    appended.push_back(0x00);
    Bytes shortened(good.begin(), good.end() - 1);
    // The declared outer length must equal the bytes that follow it, no more and no fewer. In the
    // last case nine length bytes spell 2 to the power of 64, which would wrap to 0 in a 64-bit
    // size and then match the nothing that follows, so it must be refused for its width.
    const struct {
        const char* what;
        Bytes bytes;
        bool valid;
    } cases[] = {
        {"as issued", good, true},
        {"a byte appended", appended, false},
        {"the last byte cut off", shortened, false},
        {"one byte", {0x30}, false},
        {"empty", {}, false},
        {"a long length claiming more than the file", {0x30, 0x84, 0xFF, 0xFF, 0xFF, 0xFF}, false},
        {"a length of nine bytes", {0x30, 0x89, 1, 0, 0, 0, 0, 0, 0, 0, 0}, false},
    };
    for (const auto& c : cases) {
        const settings::Attr_Cert_Info info = read(c.bytes);
        EXPECT_EQ(info.valid, c.valid) << c.what;
        // A refused file yields an empty record, not one filled up to the point of failure.
        if (!c.valid) {
            EXPECT_EQ(info.signatureAlgorithm, "") << c.what;
            EXPECT_EQ(info.unp, "") << c.what;
        }
    }
}

TEST_F(AttributeCertificateTest, AMissingLocalityLeavesItsFieldEmpty) {
    // Empty texts leave their own fields empty and don't shift the others: organisation and title
    // still land in place, and the record stays valid.
    const settings::Attr_Cert_Info info = read(issue(
        pki::organisationAttributes("190000009", "", "", "", "ООО \"Кордон Трейд\"", "Декларант")));
    EXPECT_TRUE(info.valid);
    EXPECT_EQ(info.locality, "");
    EXPECT_EQ(info.streetAddress, "");
    EXPECT_EQ(info.organisation, "ООО \"Кордон Трейд\"");
    EXPECT_EQ(info.title, "Декларант");
}

TEST_F(AttributeCertificateTest, AnAttributeThatIsNoBmpStringTakesTheNextBmpString) {
    std::vector<pki::AttributeValue> attributes = kOrganisation;
    attributes[2].tag = der::kUtf8String;  // the locality as a UTF8String
    const settings::Attr_Cert_Info info = read(issue(attributes));
    // The value is taken from the next BMPString after the attribute's identifier. The locality's
    // own UTF8String is passed over, the street's text is found instead, and both fields end up
    // with the same value.
    EXPECT_EQ(info.locality, "ул. Тимирязева, 67") << "the street's BMPString follows";
    EXPECT_EQ(info.streetAddress, "ул. Тимирязева, 67");
}

TEST_F(AttributeCertificateTest, SerialNumbersOfTwelveBytesOrMoreComeOutInHexadecimal) {
    // Below twelve bytes the low 32 bits are shown as a signed decimal, so 0x88090A0B gives
    // 2282293771 - 4294967296 = -2012673525. From twelve bytes on the full number is shown in
    // hexadecimal with its leading zeros. The 00 before 80 keeps that DER integer positive, hence
    // 128.
    const struct {
        Bytes serial;
        std::string listed;
    } cases[] = {
        {{0x01}, "1"},
        {{0x00, 0x80}, "128"},
        {{0x7F, 0xFF, 0xFF, 0xFF}, "2147483647"},
        {{0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B},
         "134810123"},  // 11 bytes: the low 32 bits, 0x08090A0B
        {{0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x88, 0x09, 0x0A, 0x0B},
         "-2012673525"},  // 0x88090A0B as a signed 32-bit value
        {{0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0xCD},
         "0102030405060708090A0BCD"},
        {{0x5A, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A},
         "5A5A5A5A5A5A5A5A5A5A5A5A5A5A"},
    };
    for (const auto& c : cases) {
        const settings::Attr_Cert_Info info = read(issue(kOrganisation, c.serial));
        EXPECT_EQ(info.serialNumber, c.listed) << toHex(c.serial);
    }
}

TEST_F(AttributeCertificateTest, WithoutTheBignAlgorithmTheRecordIsNotValid) {
    // A plain X.509 certificate names bign-with-hbelt too; an RSA-signed
    // structure of the same shape does not.
    const Bytes other = der::sequence(
        {der::sequence({der::integer(1), der::sequence({der::oid("1.2.840.113549.1.1.11")}),
                        der::integer(5),
                        der::sequence({der::oid("2.5.4.10"), der::set({der::bmpString("Орг")})})}),
         der::sequence({der::oid("1.2.840.113549.1.1.11")}), der::bitString(Bytes{1, 2})});
    // The structure does hold a serial of 5 and an organisation as a BMPString. Their empty fields
    // show that nothing is taken over once the algorithm doesn't match.
    const settings::Attr_Cert_Info info = read(other);
    EXPECT_FALSE(info.valid);
    EXPECT_EQ(info.organisation, "");
    EXPECT_EQ(info.serialNumber, "");
}

TEST_F(AttributeCertificateTest, ReadingWritesTheListingBesideTheProgram) {
    const Bytes bytes = issue();
    folder.write("Ans1Txt.txt", "the previous listing, much longer than the new one ...");
    read(bytes);
    const std::string written = folder.read("Ans1Txt.txt");
    // The file must equal the new listing as a whole, so the old text has to be replaced and
    // neither appended to nor partly overwritten.
    EXPECT_EQ(written, asn1ListingText(asn1Listing(bytes)));
    EXPECT_TRUE(written.ends_with("\r\n"));
    EXPECT_EQ(written.find("previous"), std::string::npos);
    // The listing is in code page 1251, as the suite keeps its texts.
    EXPECT_NE(written.find("$1E BMPString: " + utf8ToWindows1251("г. Минск") + "\r\n"),
              std::string::npos);

    // A refused file leaves the last listing alone.
    Bytes appended = bytes;
    // One trailing byte breaks the outer length, so the read is refused. Comparing with the text
    // written before shows that the refusal comes ahead of writing the listing.
    appended.push_back(0);
    read(appended);
    EXPECT_EQ(folder.read("Ans1Txt.txt"), written);
}

// A certificate made once by kordon-pki and kept with the tests, and its
// listing as checked by hand against `openssl asn1parse -inform DER -i` of
// the same file (element by element: depth, tag, lengths, values).
TEST_F(AttributeCertificateTest, AStoredCertificateGivesItsCheckedListing) {
    const std::filesystem::path data =
        kordon::testing::sourceDir() / "tests" / "certificates" / "data";
    const Bytes bytes = crypto::readWholeFile(data / "declarant.acr");
    const std::string expected = testing::readFileBytes(data / "declarant.acr.listing.txt");
    EXPECT_EQ(text(utf8Listing(bytes)), expected);

    // read copies the bytes to the test's temporary folder, so the listing it writes lands there
    // and the stored data folder stays as it is.
    const settings::Attr_Cert_Info info = read(bytes);
    EXPECT_TRUE(info.valid);
    EXPECT_EQ(info.notAfter, "2025-01-31T23:59:59Z");
    EXPECT_EQ(info.unp, "190000009");
    EXPECT_EQ(info.locality, "г. Минск");
    EXPECT_EQ(info.organisation, "ООО \"Кордон Трейд\"");
    EXPECT_EQ(info.title, "Декларант");
    EXPECT_EQ(info.serialNumber.size(), 24u) << "12 bytes in hexadecimal";
    // Ties the record to the listing: the serial in the record must also stand as an INTEGER line
    // in the expected text.
    EXPECT_NE(expected.find(" INT: " + info.serialNumber + "\n"), std::string::npos);
}

// One element as `openssl asn1parse` shows it.
struct ParsedElement {
    long offset = 0;
    int depth = 0;
    long length = 0;
    bool constructed = false;
    std::string type;
    std::string value;  // after the type's ":" for primitives
};

std::vector<ParsedElement> opensslElements(const std::filesystem::path& file,
                                           const testing::TemporaryFolder& folder) {
    const auto run = testing::runProgram(
        "openssl", {"asn1parse", "-inform", "DER", "-in", file.string()}, folder);
    // This check doesn't stop the helper. If openssl fails without output, the result is empty and
    // the caller's comparison of sizes ends the test.
    EXPECT_EQ(run.exitCode, 0) << run.err;
    std::vector<ParsedElement> elements;
    std::istringstream lines(run.out);
    for (std::string line; std::getline(lines, line);) {
        ParsedElement e;
        long header = 0;
        char kind[8] = {};
        // A line must give five values: offset, depth, header length, content length and kind.
        // Others are skipped. "%4s" takes "cons" or "prim" without the colon after it and fits the
        // buffer with its closing zero.
        if (std::sscanf(line.c_str(), " %ld:d=%d hl=%ld l=%ld %4s", &e.offset, &e.depth, &header,
                        &e.length, kind) != 5)
            continue;
        e.constructed = std::string(kind) == "cons";
        // The type starts after the ": " that follows the kind, and its padding is trimmed off.
        // "prim: INTEGER           :112233" gives the type "INTEGER" and the value "112233".
        // Constructed elements such as "cons: SEQUENCE" have no second colon, so the type runs to
        // the end of the line.
        const std::size_t typeStart = line.find(": ", line.find(kind)) + 2;
        const std::size_t colon = line.find(':', typeStart);
        e.type = std::string(trimBlanks(line.substr(typeStart, colon - typeStart)));
        if (colon != std::string::npos)
            e.value = line.substr(colon + 1);
        elements.push_back(e);
    }
    return elements;
}

// The listing agrees with OpenSSL's own reader element by element: depth,
// tag, length of constructed elements, integers and times.
TEST_F(AttributeCertificateTest, ListingAgreesWithOpensslAsn1parse) {
    // The serials of 3 and 14 bytes take the INTEGER comparison through both of its forms, decimal
    // and hexadecimal.
    for (const Bytes& bytes : {issue(), issue(kOrganisation, Bytes(14, 0x5A))}) {
        const auto file = folder.write("parsed.acr", toString(bytes));
        const auto elements = opensslElements(file, folder);
        const auto listing = asn1Listing(bytes);
        ASSERT_EQ(listing.size(), elements.size());
        // A lower bound on the number of elements keeps the loop from passing over a trivially
        // short listing.
        ASSERT_GT(elements.size(), 30u);
        for (std::size_t i = 0; i < listing.size(); ++i) {
            const ParsedElement& e = elements[i];
            // The tag comes from the certificate itself at the offset openssl reports, so
            // openssl's type names need no translation into tag numbers.
            const std::uint8_t tag = bytes.at(static_cast<std::size_t>(e.offset));
            std::string expected(2 * static_cast<std::size_t>(e.depth), ' ');
            expected += "$" + toHex(ByteView(&tag, 1));
            const std::string& line = listing[i];
            ASSERT_EQ(line.substr(0, expected.size()), expected) << i << ": " << line;
            EXPECT_EQ(e.constructed, (tag & 0x20) != 0) << line;
            // Lines for $A0 are left out because their length isn't the encoded one. In the
            // hand-made listing below, the $A0 element holds six bytes, 30 04 02 02 01 2C, and its
            // line says 3.
            if (e.constructed && tag != 0xA0) {
                EXPECT_EQ(line, expected + " constructed: length " + std::to_string(e.length));
            }
            if (e.type == "INTEGER") {
                const std::string hex = e.value;
                // openssl prints two hex digits for each byte, so half the text length is the byte
                // count. The holder's 12-byte serial stays as printed, while "112233" becomes
                // 1122867.
                const std::string value =
                    hex.size() / 2 > 11 ? hex : std::to_string(std::stol(hex, nullptr, 16));
                EXPECT_EQ(line, expected + " INT: " + value);
            }
            if (e.type == "GENERALIZEDTIME") {
                // Rebuilds the listed form from fixed positions: "20240201090000Z" becomes
                // "2024-02-01T09:00:00Z".
                const std::string& t = e.value;
                EXPECT_EQ(line, expected + " GeneralizedTime: " + t.substr(0, 4) + "-" +
                                    t.substr(4, 2) + "-" + t.substr(6, 2) + "T" + t.substr(8, 2) +
                                    ":" + t.substr(10, 2) + ":" + t.substr(12, 2) + "Z");
            }
            // OpenSSL names the identifiers it knows and spells out the others.
            if (e.type == "OBJECT" && !e.value.empty() && std::isdigit(e.value[0])) {
                // A value starting with a digit is a dotted identifier and can be compared. Names
                // such as "organizationName" are passed over, since the listing keeps the numbers.
                EXPECT_EQ(line, expected + " OBJID: " + e.value);
            }
        }
    }
}

// ---- The listing over hand-made DER ---------------------------------------

TEST(Asn1ListingTest, ListsNestedElementsWithTheirLabelsAndValues) {
    // Covers each label with a value that shows its rule. True is stored as FF and read as signed,
    // hence -1, whereas the five FF bytes under 0x43 are read as unsigned, hence 1099511627775.
    // The time without minutes and seconds is listed as it stands, and a fraction of a second is
    // kept.
    const Bytes data = der::sequence({
        der::integer(-1),
        der::boolean(true),
        der::tlv(0x0A, Bytes{0x02}),
        der::null(),
        der::oid("1.2.112.0.2.0.34.101.45.12"),
        der::tlv(der::contextTag(0), der::sequence({der::integer(300)})),
        der::set({der::utf8String("Минск"), der::bmpString("Брест")}),
        der::printableString("BY"),
        der::tlv(der::kGeneralizedTime, asBytes("20250131235959Z")),
        der::tlv(der::kGeneralizedTime, asBytes("20250131235959.25Z")),
        der::tlv(der::kGeneralizedTime, asBytes("2025013123Z")),
        der::tlv(0x40, Bytes{127, 0, 0, 1}),
        der::tlv(0x41, Bytes{0x01, 0x00}),
        der::tlv(0x43, Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0xFF}),
        der::tlv(0x44, asBytes("opaque")),
        der::tlv(0x80, asBytes("raw")),
        der::octetString(asBytes("text\twith tab")),
    });
    // The outer length is taken from the data, so adding an element above doesn't call for a new
    // number here. The inner lengths are literals.
    EXPECT_EQ(text(utf8Listing(data)), "$30 constructed: length " +
                                           std::to_string(der::readSingle(data).content.size()) +
                                           "\n"
                                           "  $02 INT: -1\n"
                                           "  $01 BOOL: -1\n"
                                           "  $0A ENUM: 2\n"
                                           "  $05 NULL: \n"
                                           "  $06 OBJID: 1.2.112.0.2.0.34.101.45.12\n"
                                           "  $A0 constructed: length 3\n"
                                           "    $30 constructed: length 4\n"
                                           "      $02 INT: 300\n"
                                           "  $31 constructed: length 24\n"
                                           "    $0C UTF8String: Минск\n"
                                           "    $1E BMPString: Брест\n"
                                           "  $13 PrintableString: BY\n"
                                           "  $18 GeneralizedTime: 2025-01-31T23:59:59Z\n"
                                           "  $18 GeneralizedTime: 2025-01-31T23:59:59.25Z\n"
                                           "  $18 GeneralizedTime: 2025013123Z\n"
                                           "  $40 IPADDR: 127.0.0.1\n"
                                           "  $41 COUNTER: 256\n"
                                           "  $43 TIMETICKS: 1099511627775\n"
                                           "  $44 OPAQUE: opaque\n"
                                           "  $80 unknown: raw\n"
                                           "  $04 OCTSTR: text\twith tab\n");
}

TEST(Asn1ListingTest, ValuesWithControlBytesAreSpelledOut) {
    // A control byte switches the whole value to byte-by-byte form, with letters in quotes and
    // other bytes, such as the digit 0x30, in hexadecimal. A tab alone and a single zero at the
    // end don't trigger it. That final zero stays in the line, so the expected text needs an
    // explicit length to hold it.
    const struct {
        const char* what;
        Bytes content;
        std::string listed;
    } cases[] = {
        {"a key identifier", {0x04, 0x41, 0x7A, 0x30, 0xFF}, " +#$04 +'A' +'z' +#$30 +#$FF"},
        {"a zero inside", {0x41, 0x00, 0x42}, " +'A' +#$00 +'B'"},
        {"a zero at the very end", {0x41, 0x42, 0x00}, std::string("AB\0", 3)},
        {"a tab alone", {0x41, 0x09, 0x42}, "A\tB"},
        {"a tab with a line feed", {0x09, 0x0A}, " +#$09 +#$0A"},
    };
    for (const auto& c : cases) {
        const auto lines = asn1Listing(der::octetString(c.content));
        ASSERT_EQ(lines.size(), 1u) << c.what;
        EXPECT_EQ(lines[0], "$04 OCTSTR: " + c.listed) << c.what;
    }
}

TEST(Asn1ListingTest, TextsAreInCodePage1251) {
    // "Ж" (U+0416) is 0xC6 in code page 1251; "€" is 0x88; "中" has no place there.
    const auto lines = asn1Listing(der::set(
        {der::bmpString("Ж€中"), der::utf8String("Ж中"), der::tlv(0x0C, Bytes{0xD0, 0x41})}));
    // One line for the SET and three for its members. A character without a place in the code page
    // becomes "?" here, where utf8ToWindows1251 would throw.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[1], "  $1E BMPString: \xC6\x88?");
    EXPECT_EQ(lines[2], "  $0C UTF8String: \xC6?");
    // 0xD0 announces a second byte, but 0x41 can't continue it. Only the lead byte is replaced,
    // and 0x41 is read again as the letter A.
    EXPECT_EQ(lines[3], "  $0C UTF8String: ?A") << "a malformed UTF-8 byte";
}

TEST(Asn1ListingTest, ObjectIdentifiers) {
    // The first number packs two arcs: 0x55 is 85 = 2 * 40 + 5, giving 2.5. In 88 37 the high bit
    // marks a continuation, so the number is 8 * 128 + 55 = 1079, and 1079 - 80 gives 2.999. A
    // final byte with that bit set has no end, so the content is listed as raw bytes.
    const struct {
        Bytes content;
        std::string listed;
    } cases[] = {
        {{0x55, 0x04, 0x07}, "2.5.4.7"},
        {{0x2A, 0x70, 0x00, 0x02, 0x00, 0x22, 0x65, 0x2D, 0x0C}, "1.2.112.0.2.0.34.101.45.12"},
        {{0x88, 0x37, 0x03}, "2.999.3"},
        {{0x55, 0x04, 0x84}, " +'U' +#$04 +#$84"},  // cut inside an arc: the bytes
    };
    for (const auto& c : cases) {
        const auto lines = asn1Listing(der::tlv(der::kOid, c.content));
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0], "$06 OBJID: " + c.listed);
    }
}

TEST(Asn1ListingTest, ContentsRunningPastTheEndAreListedEmptyAndWalkedInto) {
    // A SEQUENCE claiming 0x20 bytes holding an INTEGER, then an OCTET STRING
    // claiming 9 bytes of which 3 remain: listed empty, its bytes walked as
    // elements (02 01 07 is an INTEGER).
    const Bytes data{0x30, 0x20, 0x02, 0x01, 0x05, 0x04, 0x09, 0x02, 0x01, 0x07};
    // A constructed element shows the length it claims, 32, although eight bytes follow. The walk
    // goes on inside it up to the end of the data.
    EXPECT_EQ(text(utf8Listing(data)),
              "$30 constructed: length 32\n"
              "  $02 INT: 5\n"
              "  $04 OCTSTR: \n"
              "  $02 INT: 7\n");
    // Long-form lengths beyond the data, or beyond any size.
    EXPECT_EQ(text(utf8Listing({0x04, 0x84, 0x7F, 0xFF, 0xFF, 0xFF, 0x05, 0x00})),
              "$04 OCTSTR: \n$05 NULL: \n");
    // The nine length bytes belong to the header and are passed over, not walked as elements, so
    // one line remains.
    EXPECT_EQ(text(utf8Listing({0x04, 0x89, 1, 2, 3, 4, 5, 6, 7, 8, 9})), "$04 OCTSTR: \n");
}

TEST(Asn1ListingTest, AHeaderCutShortEndsTheWalk) {
    // The last 0x30 has no length byte, and in the next case 0x82 promises two length bytes where
    // one is left. An incomplete header gives no line, and the lines before it are kept.
    EXPECT_EQ(text(utf8Listing({0x02, 0x01, 0x05, 0x30})), "$02 INT: 5\n");
    EXPECT_EQ(text(utf8Listing({0x02, 0x01, 0x05, 0x04, 0x82, 0x01})), "$02 INT: 5\n");
    EXPECT_TRUE(asn1Listing({}).empty());
}

TEST(Asn1ListingTest, NestingIsBounded) {
    // 100 SEQUENCEs, each holding the next, the innermost an INTEGER.
    Bytes data = der::integer(1);
    for (int i = 0; i < 100; ++i)
        data = der::sequence({data});
    const auto lines = asn1Listing(data);
    // Each level adds one line, so the 101 nested elements are cut to the limit. The last line is
    // at depth kMaxListingDepth - 1 and its "$" follows two spaces for each level.
    ASSERT_EQ(lines.size(), kMaxListingDepth);
    EXPECT_EQ(lines.back().find('$'), 2 * (kMaxListingDepth - 1));

    // Closed elements are no longer indented for: siblings after a deep branch.
    const Bytes siblings = der::sequence({der::sequence({der::sequence({})}), der::null()});
    // The empty SEQUENCE at depth 2 closes together with its parent, so NULL returns to depth 1.
    // The outer length is 4 + 2 = 6.
    EXPECT_EQ(text(utf8Listing(siblings)),
              "$30 constructed: length 6\n"
              "  $30 constructed: length 2\n"
              "    $30 constructed: length 0\n"
              "  $05 NULL: \n");
}

// ---- The line ---------------------------------------------------------------

TEST_F(AttributeCertificateTest, TheLineOfAFileReportsAMissingFileWhenAsked) {
    testing::ScriptedPrompts prompts;
    settings::TSettings settings;
    // A marker value: finding it again after the failed calls shows that they leave the stored
    // record untouched.
    settings.attributeCertificate.unp = "kept";
    // A blank path counts as no certificate chosen, so nothing is reported even with the flag set.
    EXPECT_EQ(attributeCertificateLine("  ", true, folder.path(), settings, prompts), "");
    EXPECT_TRUE(prompts.records().empty());

    const std::string missing = folder.file("none.acr").string();
    // The second argument decides whether a missing file is reported. The returned line is empty
    // either way, so the prompt is the one difference between this call and the next.
    EXPECT_EQ(attributeCertificateLine(missing, false, folder.path(), settings, prompts), "");
    EXPECT_TRUE(prompts.records().empty());
    EXPECT_EQ(attributeCertificateLine(missing, true, folder.path(), settings, prompts), "");
    ASSERT_EQ(prompts.records().size(), 1u);
    const PromptMessage& message = prompts.lastMessage();
    EXPECT_EQ(message.text, "Файл атрибутного сертификата  " + missing + " не найден!");
    EXPECT_EQ(message.caption, "Ошибка !");
    EXPECT_EQ(message.icon, PromptIcon::Error);
    EXPECT_TRUE(message.topmost);
    EXPECT_EQ(settings.attributeCertificate.unp, "kept");

    const auto file = folder.write("card.acr", toString(issue()));
    EXPECT_EQ(attributeCertificateLine(file.string(), true, folder.path(), settings, prompts),
              " Атриб.сертификат по 31.01.2025  УНП 190000009 Специалист по таможенному "
              "декларированию");
    // A successful call does more than return the line: it also stores the record in settings,
    // replacing the marker from above.
    EXPECT_TRUE(settings.attributeCertificate.valid);
    EXPECT_EQ(settings.attributeCertificate.organisation, "ООО \"Кордон Трейд\"");
}

}  // namespace
}  // namespace kordon::certificates
