/*
 * Reads an attribute certificate by first turning its DER bytes into a text listing, one line per
 * element, and then searching those lines for the fields. The wording of the listing is therefore
 * a contract between the code that writes it and the code that searches it. Listing text is in
 * code page 1251 or raw bytes, and extracted fields become UTF-8. A file passes a size limit and
 * an outer length check before it is listed; the listing is also saved to disk, and the resulting
 * record goes into the settings and is summed up in one line for display.
 */
#include "certificates/AttributeCertificate.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <unordered_map>
#include <utility>

#include "base/AtomicFile.h"
#include "base/Hex.h"
#include "base/TextCase.h"
#include "base/TextCodec.h"
#include "crypto/Der.h"
#include "crypto/FileIo.h"
#include "settings/SettingsDialog.h"

namespace kordon::certificates {
namespace {

// ---- Code page 1251 ------------------------------------------------------

char32_t firstCodePoint(std::string_view utf8) {
    // Expects well-formed UTF-8 and does not check continuation bytes. The three-byte test comes
    // before the two-byte one, whose size condition a three-byte character also meets. E2 82 AC
    // gives 2 << 12 | 2 << 6 | 0x2C = U+20AC.
    const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
    if (utf8.empty())
        return 0xFFFD;
    if (p[0] < 0x80)
        return p[0];
    if (p[0] >= 0xE0 && utf8.size() >= 3)
        return char32_t(p[0] & 0x0F) << 12 | char32_t(p[1] & 0x3F) << 6 | (p[2] & 0x3F);
    if (utf8.size() >= 2)
        return char32_t(p[0] & 0x1F) << 6 | (p[1] & 0x3F);
    return 0xFFFD;
}

// Characters of code page 1251 by their code point; built once.
const std::unordered_map<char32_t, char>& windows1251ByCodePoint() {
    // Building the table runs the decoder 256 times, once per byte value, so it is kept in a local
    // static, whose initialisation is also thread-safe.
    static const std::unordered_map<char32_t, char> table = [] {
        std::unordered_map<char32_t, char> map;
        for (int byte = 0; byte < 256; ++byte) {
            const char c = static_cast<char>(byte);
            const char32_t code =
                firstCodePoint(decodeToUtf8Lenient(std::string_view(&c, 1), CodePage::Windows1251));
            // Bytes without a character decode to U+FFFD; leaving them out makes a lookup of
            // U+FFFD end in "?" too.
            if (code != 0xFFFD)
                map.emplace(code, c);
        }
        return map;
    }();
    return table;
}

// A character code page 1251 lacks becomes "?", as the platform's own
// conversion of wide text writes it.
char windows1251Of(char32_t code) {
    if (code < 0x80)
        return static_cast<char>(code);
    const auto& table = windows1251ByCodePoint();
    auto found = table.find(code);
    return found == table.end() ? '?' : found->second;
}

std::string bmpToWindows1251(ByteView content) {
    std::string text;
    text.reserve(content.size() / 2);
    // Two big-endian bytes make one character: 04 10 is U+0410, "А". A single byte left at the end
    // is ignored, and the two halves of a surrogate pair each become "?".
    for (std::size_t i = 0; i + 1 < content.size(); i += 2)
        text += windows1251Of(char32_t(content[i]) << 8 | content[i + 1]);
    return text;
}

// UTF-8 to code page 1251; a malformed byte becomes "?" like a character
// the code page lacks.
std::string utf8ToWindows1251Lenient(ByteView content) {
    std::string text;
    std::size_t i = 0;
    while (i < content.size()) {
        const std::uint8_t lead = content[i];
        std::size_t length = lead < 0x80                    ? 1
                             : lead >= 0xC2 && lead <= 0xDF ? 2
                             : lead >= 0xE0 && lead <= 0xEF ? 3
                             : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                            : 0;
        // Length 0 marks a byte that cannot start a character. A sequence cut off by the end is
        // handled the same way, which also keeps the reads below inside the content.
        if (length == 0 || i + length > content.size()) {
            text += '?';
            ++i;
            continue;
        }
        // The shift gives the lead byte's payload mask: 0x1F for two bytes, 0x0F for three, 0x07
        // for four.
        char32_t code = length == 1 ? lead : lead & (0x7F >> length);
        bool wellFormed = true;
        for (std::size_t k = 1; k < length; ++k) {
            if ((content[i + k] & 0xC0) != 0x80) {
                wellFormed = false;
                break;
            }
            code = code << 6 | (content[i + k] & 0x3F);
        }
        // Only the lead byte is replaced, so the bytes after it get their own turn: D0 41 becomes
        // "?A".
        if (!wellFormed) {
            text += '?';
            ++i;
            continue;
        }
        text += windows1251Of(code);
        i += length;
    }
    return text;
}

// ---- Values --------------------------------------------------------------

std::string twoHexDigits(std::uint8_t byte) {
    return toHex(ByteView(&byte, 1));
}

// The big-endian two's-complement value kept in 32 bits, as signed decimal.
std::string signedDecimal32(ByteView content) {
    // Starting with all ones extends the sign of a short negative value: FF gives -1, while 00 80
    // starts from zero and gives 128. Empty content gives 0.
    std::uint32_t value = !content.empty() && (content[0] & 0x80) ? 0xFFFFFFFFu : 0u;
    for (std::uint8_t byte : content)
        value = value << 8 | byte;
    return std::to_string(static_cast<std::int32_t>(value));
}

// An unsigned big-endian value kept in 64 bits.
std::string unsignedDecimal(ByteView content) {
    std::uint64_t value = 0;
    for (std::uint8_t byte : content)
        value = value << 8 | byte;
    return std::to_string(value);
}

// "yyyymmddhhmmss[...]Z" as "yyyy-mm-ddThh:mm:ss[...]Z"; other texts stay as they are.
std::string listingTime(const std::string& raw) {
    // The shortest accepted text is 14 digits and "Z". Whatever follows the seconds, such as a
    // fraction, is carried over unchanged with the "Z".
    if (raw.size() < 15 || raw.back() != 'Z' ||
        !std::all_of(raw.begin(), raw.begin() + 14, [](char c) { return c >= '0' && c <= '9'; }))
        return raw;
    return raw.substr(0, 4) + "-" + raw.substr(4, 2) + "-" + raw.substr(6, 2) + "T" +
           raw.substr(8, 2) + ":" + raw.substr(10, 2) + ":" + raw.substr(12, 2) + raw.substr(14);
}

// Gives the value as it will stand in the listing, before control characters are escaped. Tags
// 0x40 to 0x44 are SNMP application types, not universal ASN.1 ones.
std::string decodedValue(std::uint8_t tag, ByteView content) {
    switch (tag) {
        case 0x01:  // BOOLEAN
        case 0x0A:  // ENUMERATED
            return signedDecimal32(content);
        case 0x02:  // INTEGER
            // Up to 11 bytes are written in decimal and longer numbers in hex, so a 12-byte serial
            // number appears as 24 hex digits.
            return content.size() > 11 ? toHex(content) : signedDecimal32(content);
        case 0x05:  // NULL
            return {};
        case 0x06:  // OBJECT IDENTIFIER; a malformed one is listed as its bytes
            try {
                return crypto::der::oidText(content);
            } catch (const crypto::der::DerError&) {
                return toString(content);
            }
        case 0x0C:  // UTF8String
            return utf8ToWindows1251Lenient(content);
        case 0x18:  // GeneralizedTime
            return listingTime(toString(content));
        case 0x1E:  // BMPString
            return bmpToWindows1251(content);
        case 0x40: {  // IPADDR
            std::string text;
            for (std::size_t i = 0; i < content.size(); ++i)
                text += (i > 0 ? "." : "") + std::to_string(content[i]);
            return text;
        }
        case 0x41:  // COUNTER
        case 0x42:  // GAUGE
        case 0x43:  // TIMETICKS
            return unsignedDecimal(content);
        default:  // OCTET STRING, OPAQUE, PrintableString and every other tag: the bytes
            return toString(content);
    }
}

// A value with a control character (other than tab, and a zero as its very
// last byte) is written letter by letter: " +'A'" for a Latin letter and
// " +#$0A" for any other byte.
std::string listedValue(const std::string& value) {
    // One control character switches the whole value to the escaped form, so a line break inside a
    // value cannot split its listing line. A final zero is let through, and lineValue trims it off
    // later.
    bool control = false;
    for (std::size_t i = 0; i < value.size() && !control; ++i) {
        const auto byte = static_cast<std::uint8_t>(value[i]);
        control = byte < 32 && byte != '\t' && !(byte == 0 && i + 1 == value.size());
    }
    if (!control)
        return value;
    std::string escaped;
    escaped.reserve(value.size() * 5);
    for (char c : value) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) {
            escaped.append(" +'").append(1, c).append("'");
        } else {
            // Digits, blanks and Cyrillic bytes are escaped as well as control characters: "A",
            // line feed, "1" becomes " +'A' +#$0A +#$31".
            escaped.append(" +#$").append(twoHexDigits(static_cast<std::uint8_t>(c)));
        }
    }
    return escaped;
}

// The labels for INT, OBJID and BMPString are part of the patterns attributeCertificateFromListing
// looks for. Changing their text or spacing here makes those searches miss.
const char* primitiveLabel(std::uint8_t tag) {
    switch (tag) {
        case 0x01:
            return " BOOL: ";
        case 0x02:
            return " INT: ";
        case 0x04:
            return " OCTSTR: ";
        case 0x05:
            return " NULL: ";
        case 0x06:
            return " OBJID: ";
        case 0x0A:
            return " ENUM: ";
        case 0x0C:
            return " UTF8String: ";
        case 0x13:
            return " PrintableString: ";
        case 0x18:
            return " GeneralizedTime: ";
        case 0x1E:
            return " BMPString: ";
        case 0x40:
            return " IPADDR: ";
        case 0x41:
            return " COUNTER: ";
        case 0x42:
            return " GAUGE: ";
        case 0x43:
            return " TIMETICKS: ";
        case 0x44:
            return " OPAQUE: ";
        default:
            return " unknown: ";
    }
}

// ---- Headers -------------------------------------------------------------

struct Header {
    std::size_t headerSize = 0;  // tag and length bytes
    std::uint64_t length = 0;    // as written; saturates at the largest value
};

// Stands for a length too large to hold; hasExactOuterLength refuses it, and the listing treats it
// as running past the end.
constexpr std::uint64_t kHugeLength = std::numeric_limits<std::uint64_t>::max();

// The header of the element at `offset`; nullopt when the tag or the length
// bytes themselves run past the end.
std::optional<Header> readHeader(ByteView data, std::size_t offset) {
    // Comparing the offset with the size first keeps the unsigned subtraction from wrapping.
    if (offset >= data.size() || data.size() - offset < 2)
        return std::nullopt;
    const std::uint8_t first = data[offset + 1];
    if (first < 0x80)
        return Header{2, first};
    // In the long form the low seven bits count the length bytes that follow: 82 01 10 gives
    // headerSize 4 and length 272. A first byte of 0x80 has a count of 0 and yields length 0.
    const std::size_t count = first & 0x7F;
    if (data.size() - offset - 2 < count)
        return std::nullopt;
    Header header{2 + count, 0};
    for (std::size_t i = 0; i < count; ++i) {
        // Tested before the shift, which would otherwise push the top byte out and turn a huge
        // length into a small one. headerSize already counts every length byte, so stopping early
        // does not disturb it.
        if (header.length > (kHugeLength >> 8)) {
            header.length = kHugeLength;
            break;
        }
        header.length = header.length << 8 | data[offset + 2 + i];
    }
    return header;
}

// ---- Searches ------------------------------------------------------------

// The first line at or after `from` that contains `pattern`.
std::optional<std::size_t> findLine(const std::vector<std::string>& listing,
                                    std::string_view pattern, std::size_t from) {
    // The pattern may stand anywhere in the line, so the indentation that shows nesting does not
    // matter.
    for (std::size_t i = from; i < listing.size(); ++i) {
        if (listing[i].find(pattern) != std::string::npos)
            return i;
    }
    return std::nullopt;
}

// The text after the line's first ":", trimmed, as UTF-8.
std::string lineValue(const std::string& line) {
    // No label has a colon before its closing one, so the first colon ends the label even when the
    // value holds more, as times do.
    const std::size_t colon = line.find(':');
    if (colon == std::string::npos)
        return {};
    return decodeToUtf8Lenient(trimBlanks(std::string_view(line).substr(colon + 1)),
                               CodePage::Windows1251);
}

// The value of the first line at or after `from` containing `pattern`.
std::optional<std::size_t> takeValue(const std::vector<std::string>& listing,
                                     std::string_view pattern, std::size_t from,
                                     std::string& field) {
    auto found = findLine(listing, pattern, from);
    // A field whose line is missing keeps its earlier value. The returned index lets the caller
    // continue the search below the line just used.
    if (found)
        field = lineValue(listing[*found]);
    return found;
}

}  // namespace

bool hasExactOuterLength(ByteView data) {
    // Empty data, missing bytes and extra bytes after the outer element all give false. The
    // subtraction cannot wrap, because readHeader returns a header only when it fits in the data.
    auto header = readHeader(data, 0);
    return header && header->length != kHugeLength &&
           header->length == data.size() - header->headerSize;
}

// Visits elements in file order without recursion; the number of open constructed elements is the
// depth and sets the indent. 30 03 02 01 05 gives "$30 constructed: length 3" and, two blanks in,
// "$02 INT: 5". Damaged data never throws for its lengths: the lines made so far are returned.
std::vector<std::string> asn1Listing(ByteView der) {
    std::vector<std::string> lines;
    // The ends of the constructed elements still open, outermost first.
    std::vector<std::size_t> openEnds;
    std::size_t offset = 0;
    while (offset < der.size()) {
        // Several elements can end at the same offset, so every finished one is removed, not just
        // the innermost.
        std::erase_if(openEnds, [offset](std::size_t end) { return end <= offset; });
        const auto header = readHeader(der, offset);
        if (!header)
            break;
        const std::uint8_t tag = der[offset];
        const std::size_t contentStart = offset + header->headerSize;
        const std::size_t remaining = der.size() - contentStart;
        // The length is measured against the end of the data, not of the enclosing element.
        // Comparing before the cast also keeps a 64-bit length from being cut down where size_t is
        // narrower.
        const bool overrun = header->length > remaining;
        const auto length = static_cast<std::size_t>(overrun ? remaining : header->length);

        std::string line(openEnds.size() * 2, ' ');
        line += "$" + twoHexDigits(tag);
        if (tag & 0x20) {
            // Reaching the depth limit ends the whole listing, not just this branch.
            if (openEnds.size() >= kMaxListingDepth)
                break;
            line += " constructed: length ";
            // Tag $A0 is listed with length 3 whatever its header says; the nesting below still
            // goes by the real length.
            line += tag == 0xA0 ? std::string("3") : std::to_string(header->length);
            lines.push_back(std::move(line));
            openEnds.push_back(contentStart + length);
            // Steps inside the element instead of over it, so its children come next.
            offset = contentStart;
            continue;
        }
        line += primitiveLabel(tag);
        if (!overrun)
            line += listedValue(decodedValue(tag, der.subspan(contentStart, length)));
        lines.push_back(std::move(line));
        // After an overrun the line has a label but no value, and reading goes on right behind the
        // header. Each round moves at least the two header bytes forward, so the loop ends.
        offset = overrun ? contentStart : contentStart + length;
    }
    return lines;
}

std::string asn1ListingText(const std::vector<std::string>& lines) {
    std::string text;
    // The last line gets its line break too, and an empty listing gives an empty text.
    for (const auto& line : lines)
        text.append(line).append("\r\n");
    return text;
}

settings::Attr_Cert_Info attributeCertificateFromListing(const std::vector<std::string>& listing) {
    settings::Attr_Cert_Info info;
    const std::string algorithm = "$06 OBJID: " + std::string(kAttributeSignatureOid);
    // The signature algorithm line is the anchor for the other searches. Without it the record is
    // returned with its defaults, before `valid` is set.
    auto a = takeValue(listing, algorithm, 0, info.signatureAlgorithm);
    if (!a)
        return info;
    info.valid = true;
    // The serial number is the first INTEGER below the algorithm.
    takeValue(listing, "$02 INT:", *a + 1, info.serialNumber);
    // The validity period is two times in a row, start before end, so the second search begins one
    // line below the first hit. Without a start, no end is looked for.
    if (auto t = takeValue(listing, "$18", *a, info.notBefore))
        takeValue(listing, "$18", *t + 1, info.notAfter);
    // Searched from the top, since in an attribute certificate the holder comes before the
    // signature algorithm. The first INTEGER below the $A0 line is taken as the serial number of
    // the holder's certificate.
    if (auto h = findLine(listing, "$A0", 0))
        takeValue(listing, "$02 INT:", *h + 1, info.holderCertificateSerial);

    // Pairs each attribute's identifier with the field of `info` it fills through the pointer;
    // supporting another BMPString attribute takes one more pair.
    const std::pair<std::string_view, std::string*> attributes[] = {
        {kAttributeUnpOid, &info.unp},    {kAttribute41Oid, &info.attribute_1_2_112_1_2_1_1_1_4_1},
        {"2.5.4.7", &info.locality},      {"2.5.4.9", &info.streetAddress},
        {"2.5.4.10", &info.organisation}, {"2.5.4.12", &info.title},
    };
    for (const auto& [oid, field] : attributes) {
        // Each search starts again at the algorithm line, so the attributes may come in any order.
        // The value is the first BMPString line below the identifier, and an absent attribute
        // leaves its field as it was.
        if (auto u = findLine(listing, "$06 OBJID: " + std::string(oid), *a))
            takeValue(listing, "$1E BMPString:", *u + 1, *field);
    }
    return info;
}

settings::Attr_Cert_Info readAttributeCertificate(const std::filesystem::path& file,
                                                  const std::filesystem::path& listingFolder) {
    std::error_code error;
    // The error_code overload reports a missing file without throwing, and the limit is applied
    // before the content is loaded into memory.
    const auto size = std::filesystem::file_size(file, error);
    if (error || size > kMaxAttributeCertificateSize)
        return {};
    Bytes der;
    try {
        der = crypto::readWholeFile(file);
    } catch (const crypto::FileIoError&) {
        return {};
    }
    // Stops files that are not exactly one DER element before anything is listed, so no listing is
    // written for them.
    if (!hasExactOuterLength(der))
        return {};
    const std::vector<std::string> listing = asn1Listing(der);
    try {
        writeFileAtomically(listingFolder / kAsn1ListingFileName, asn1ListingText(listing),
                            FileAccess::OwnerOnly);
    } catch (const FileWriteError&) {
        // The listing is a by-product for the developer; the record stands.
    }
    return attributeCertificateFromListing(listing);
}

// Does not look at `valid`: a record that could not be read still gives the fixed words, with
// whatever its fields hold.
std::string attributeCertificateDescription(const settings::Attr_Cert_Info& info) {
    return " Атриб.сертификат по " + settings::attributeCertificateDay(info.notAfter) + "  УНП " +
           info.unp + " " + info.title;
}

std::string attributeCertificateLine(std::string_view file, bool reportMissing,
                                     const std::filesystem::path& listingFolder,
                                     settings::TSettings& settings, Prompts& prompts) {
    const std::string_view name = trimBlanks(file);
    // A blank name means no certificate is configured; it gives an empty line without a message,
    // even when reportMissing is set.
    if (name.empty())
        return {};
    const std::filesystem::path path{std::string(name)};
    std::error_code error;
    // A folder counts as not found too. In this case the record already in the settings stays
    // untouched.
    if (!std::filesystem::is_regular_file(path, error)) {
        if (reportMissing) {
            prompts.inform("Файл атрибутного сертификата  " + std::string(name) + " не найден!",
                           "Ошибка !", PromptIcon::Error, true);
        }
        return {};
    }
    // The stored record is replaced even when reading fails, so an unreadable file leaves an empty
    // record here rather than the previous certificate's data.
    settings.attributeCertificate = readAttributeCertificate(path, listingFolder);
    return attributeCertificateDescription(settings.attributeCertificate);
}

}  // namespace kordon::certificates
