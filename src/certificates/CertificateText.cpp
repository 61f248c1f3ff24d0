/*
 * Turns the parts of an X.509 certificate into the texts shown to the user: serial number, names,
 * key identifiers, dates and two further extensions. Names pass through x500NameText, which
 * formats and quotes the attributes in stored order, and the issuer and subject readers then cut
 * the result by characters. Extension bytes come through valueAfterHeader, where a missing
 * extension becomes an empty view and so an empty text. certificateInfoText calls these readers
 * and joins their results into one description. The functions keep no state between calls, so
 * their order does not matter.
 */
#include "certificates/CertificateText.h"

#include <cstdint>
#include <stdexcept>

#include "base/Base64.h"
#include "base/DateText.h"
#include "base/Hex.h"
#include "base/TextCase.h"
#include "base/TextCodec.h"

namespace kordon::certificates {
namespace {

struct AttributeName {
    std::string_view oid;
    std::string_view name;
};

// The short names of the X.500 string form.
constexpr AttributeName kAttributeNames[] = {
    {"2.5.4.3", "CN"},
    {"2.5.4.4", "SN"},
    {"2.5.4.5", "SERIALNUMBER"},
    {"2.5.4.6", "C"},
    {"2.5.4.7", "L"},
    {"2.5.4.8", "S"},
    {"2.5.4.9", "STREET"},
    {"2.5.4.10", "O"},
    {"2.5.4.11", "OU"},
    {"2.5.4.12", "T"},
    {"2.5.4.17", "PostalCode"},
    {"2.5.4.42", "G"},
    {"2.5.4.43", "I"},
    {"2.5.4.46", "dnQualifier"},
    {"1.2.840.113549.1.9.1", "E"},
    {"0.9.2342.19200300.100.1.25", "DC"},
    {"0.9.2342.19200300.100.1.1", "UID"},
};

// An OID outside the table still gets a usable name: 1.2.3 becomes "OID.1.2.3".
// certificateSubjectAttribute compares against these results, so the names are also its search
// keys.
std::string attributeName(const std::string& oid) {
    for (const auto& entry : kAttributeNames) {
        if (entry.oid == oid)
            return std::string(entry.name);
    }
    return "OID." + oid;
}

std::string quotedValue(const std::string& value) {
    // The empty test comes first because front() and back() need at least one character.
    bool quote = value.empty() || value.front() == ' ' || value.back() == ' ' ||
                 value.find_first_of(",+=\"\r\n<>#;") != std::string::npos;
    if (!quote)
        return value;
    std::string out = "\"";
    for (char c : value) {
        // An inner quote is doubled, so a"b comes out as "a""b" with the outer quotes added.
        if (c == '"')
            out += '"';
        out += c;
    }
    return out + "\"";
}

// At most `limit` characters of UTF-8 text, never cutting a character.
std::string firstCharacters(const std::string& text, std::size_t limit) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // UTF-8 continuation bytes have the form 10xxxxxx, so a byte that differs starts a
        // character. The cut falls at the start of character limit + 1, which leaves the one
        // before it whole.
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
            if (count == limit)
                return text.substr(0, i);
            ++count;
        }
    }
    return text;
}

// The bytes of an extension's value after its first two (the inner tag and
// a one-byte length), as the readers take them.
ByteView valueAfterHeader(const crypto::CertificateExtension* extension) {
    // A null extension and a value too short for the header both give an empty view. Otherwise the
    // result points into the extension's own bytes and must not outlive them.
    if (extension == nullptr || extension->value.size() < 2)
        return {};
    return ByteView(extension->value).subspan(2);
}

// Encodes a code in one to three bytes, enough for the 16-bit units certificatePosition passes.
// 0x0414 gives 0xC0 | 0x10 and 0x80 | 0x14, the bytes D0 94.
void appendUtf8(std::string& out, std::uint32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

}  // namespace

std::string certificateSerialText(const crypto::Certificate& certificate) {
    const Bytes& serial = certificate.serialNumber();
    std::string text;
    for (std::size_t i = 0; i < serial.size(); ++i) {
        // Byte i counted from the most significant end is byte (n - 1 - i)
        // from the least significant; a group ends after every second one.
        std::size_t fromLeast = serial.size() - 1 - i;
        text += toHex(ByteView(&serial[i], 1));
        // For 01 02 03 04 fromLeast runs 3, 2, 1, 0, so one space follows 02 and the text is "0102
        // 0304". The test against 0 keeps a space off the end.
        if (fromLeast % 2 == 0 && fromLeast != 0)
            text += ' ';
    }
    return text;
}

// Multiplies the whole number by 16 for each digit and adds the digit, so the length is bounded by
// memory and not by an integer type.
std::string hexToDecimal(std::string_view hex) {
    // Base 10^9 limbs, least significant first.
    std::vector<std::uint32_t> limbs{0};
    for (char c : hex) {
        std::uint32_t digit = 0;
        if (c >= '0' && c <= '9') {
            digit = static_cast<std::uint32_t>(c - '0');
        } else if (c >= 'A' && c <= 'F') {
            digit = static_cast<std::uint32_t>(c - 'A' + 10);
        } else if (c >= 'a' && c <= 'f') {
            digit = static_cast<std::uint32_t>(c - 'a' + 10);
        } else {
            throw std::invalid_argument("not a hexadecimal digit: " + std::string(1, c));
        }
        std::uint64_t carry = digit;
        for (auto& limb : limbs) {
            // The value is at most 999999999 * 16 + 15, far inside 64 bits, and leaves a carry of
            // at most 15. That is why one new limb is enough after the loop.
            std::uint64_t value = static_cast<std::uint64_t>(limb) * 16 + carry;
            limb = static_cast<std::uint32_t>(value % 1000000000);
            carry = value / 1000000000;
        }
        if (carry != 0)
            limbs.push_back(static_cast<std::uint32_t>(carry));
    }
    std::string text = std::to_string(limbs.back());
    // The top limb is printed as it is; lower limbs need their leading zeros back. 3B9ACA00 ends
    // as the limbs {0, 1} and prints as "1" followed by nine zeros.
    for (std::size_t i = limbs.size() - 1; i-- > 0;) {
        std::string part = std::to_string(limbs[i]);
        text += std::string(9 - part.size(), '0') + part;
    }
    return text;
}

std::string certificateSerialDecimal(const crypto::Certificate& certificate) {
    std::string digits;
    // The grouping spaces have to go, since hexToDecimal throws on them. An empty serial number
    // leaves no digits and gives "0".
    for (char c : certificateSerialText(certificate)) {
        if (c != ' ' && c != '\r' && c != '\n')
            digits += c;
    }
    return hexToDecimal(digits);
}

std::string x500NameText(const std::vector<crypto::NameAttribute>& name,
                         std::string_view separator) {
    std::string text;
    for (std::size_t i = 0; i < name.size(); ++i) {
        // Neighbours with the same rdnIndex get " + " whatever separator the caller chose. The
        // comparison looks at the previous attribute alone, so it relies on the attributes of one
        // relative name being adjacent.
        if (i > 0)
            text += name[i].rdnIndex == name[i - 1].rdnIndex ? std::string(" + ")
                                                             : std::string(separator);
        text += attributeName(name[i].oid) + "=" + quotedValue(name[i].value);
    }
    return text;
}

std::string certificateIssuerName(const crypto::Certificate& certificate) {
    // The limit counts characters of the finished string, attribute names and separators included,
    // not bytes.
    return firstCharacters(x500NameText(certificate.issuer()), 4095);
}

std::string certificateSubjectName(const crypto::Certificate& certificate) {
    return firstCharacters(x500NameText(certificate.subject()), 4095);
}

std::string certificateSubjectAttribute(const crypto::Certificate& certificate,
                                        std::string_view wanted) {
    // With one relative name per line the search can go line by line. The value comes back in its
    // string form, with the quotes quotedValue added, and the first matching line wins.
    std::string lines = x500NameText(certificate.subject(), "\r\n");
    std::size_t start = 0;
    while (start <= lines.size()) {
        std::size_t end = lines.find("\r\n", start);
        if (end == std::string::npos)
            end = lines.size();
        std::string_view line(lines.data() + start, end - start);
        std::size_t equals = line.find('=');
        if (equals != std::string_view::npos &&
            equalsIgnoringCase(line.substr(0, equals), wanted)) {
            return std::string(line.substr(equals + 1));
        }
        // Steps over the CR LF. After the last line end equals lines.size(), so start passes it
        // and the loop stops.
        start = end + 2;
    }
    return {};
}

std::string hexInGroups(ByteView bytes) {
    std::string text;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // Groups count from the first byte, unlike those of certificateSerialText, so an odd byte
        // stands alone at the end and not at the start.
        if (i > 0 && i % 2 == 0)
            text += ' ';
        text += toHex(bytes.subspan(i, 1));
    }
    return text;
}

KeyIdentifierTexts subjectKeyIdentifierTexts(const crypto::Certificate& certificate) {
    ByteView identifier =
        valueAfterHeader(certificate.findExtension(crypto::kSubjectKeyIdentifierOid));
    if (identifier.empty())
        return {};
    return {hexInGroups(identifier), encodeBase64(identifier)};
}

std::string certificateKeyIdentifier(const crypto::StoredCertificate& certificate) {
    // The store's property wins whenever it is set, even if the extension holds a different
    // identifier.
    if (certificate.keyIdentifier)
        return encodeBase64(*certificate.keyIdentifier);
    return subjectKeyIdentifierTexts(certificate.certificate).base64;
}

std::string certificateBase64(const crypto::Certificate& certificate) {
    return encodeBase64(certificate.der());
}

std::string certificateTaxNumber(const crypto::Certificate& certificate) {
    std::string bytes;
    for (auto byte : valueAfterHeader(certificate.findExtension(crypto::kTaxNumberOid))) {
        // Dropping zero bytes turns digits stored as two-byte units into plain ones: 00 31 00 32
        // becomes "12".
        if (byte != 0)
            bytes += static_cast<char>(byte);
    }
    return decodeToUtf8Lenient(bytes, CodePage::Windows1251);
}

std::string certificatePosition(const crypto::Certificate& certificate) {
    ByteView units = valueAfterHeader(certificate.findExtension(crypto::kPositionOid));
    std::string text;
    // Reads big-endian 16-bit units up to the first zero unit. The bound ignores an odd last byte
    // and so never reads past the view.
    for (std::size_t i = 0; i + 1 < units.size(); i += 2) {
        std::uint32_t code = (static_cast<std::uint32_t>(units[i]) << 8) | units[i + 1];
        if (code == 0)
            break;
        std::string character;
        appendUtf8(character, code);
        // The program keeps its texts in Windows-1251: what it cannot hold becomes "?".
        try {
            // Called for its exception alone; the text keeps the UTF-8 form.
            utf8ToWindows1251(character);
            text += character;
        } catch (const TextCodecError&) {
            text += '?';
        }
    }
    return text;
}

std::string certificateDateText(std::chrono::sys_seconds moment) {
    // floor rounds toward the past, so a moment before 1970 also falls on its own day; rounding
    // toward zero would move it to the next one.
    std::chrono::year_month_day date{std::chrono::floor<std::chrono::days>(moment)};
    return recutShortDate(shortDateText(date));
}

std::string certificateNotBeforeText(const crypto::Certificate& certificate) {
    return certificateDateText(certificate.notBefore());
}

std::string certificateNotAfterText(const crypto::Certificate& certificate) {
    return certificateDateText(certificate.notAfter());
}

std::string certificateInfoText(const crypto::StoredCertificate& stored) {
    const crypto::Certificate& certificate = stored.certificate;
    const std::string spacer = "  ";
    KeyIdentifierTexts extension = subjectKeyIdentifierTexts(certificate);
    std::string propertyHex;
    std::string propertyBase64;
    // The property and the extension are shown side by side, without the fallback of
    // certificateKeyIdentifier. When one is missing its lines stay, with nothing after the label.
    if (stored.keyIdentifier) {
        propertyHex = hexInGroups(*stored.keyIdentifier);
        propertyBase64 = encodeBase64(*stored.keyIdentifier);
    }
    const std::vector<std::string> lines = {
        "СВЕДЕНИЯ О СЕРТИФИКАТЕ ",
        "______________________________________",
        spacer,
        "Серийный номер:     " + certificateSerialText(certificate),
        spacer,
        "Действителен с:     " + certificateNotBeforeText(certificate),
        "Действителен по:     " + certificateNotAfterText(certificate),
        spacer,
        "Поставщик:     " + certificateIssuerName(certificate),
        spacer,
        "Субъект:     " + certificateSubjectName(certificate),
        spacer,
        "УНП субъекта:     " + certificateTaxNumber(certificate),
        spacer,
        "Алгоритм подписи: " + certificate.signatureAlgorithmOid(),
        spacer,
        "Открытый ключ: " + hexInGroups(certificate.publicKey()),
        spacer,
        "Идентификатор ключа субъекта:     " + propertyHex,
        "X509SKI: " + propertyBase64,
        "Идентификатор ключа субъекта 2.5.29.14:     " + extension.hex,
        "X509SKI: " + extension.base64,
        "Должность :     " + certificatePosition(certificate),
        spacer,
    };
    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0)
            text += "\r\n";
        text += lines[i];
    }
    return text;
}

}  // namespace kordon::certificates
