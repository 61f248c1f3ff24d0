#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "base/Bytes.h"

// A small DER codec: enough to assemble certificates and to walk the parts of
// a certificate that are not worth a full ASN.1 template (extension values).
namespace kordon::crypto::der {

class DerError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Universal tags and the class/constructed bits this code uses.
inline constexpr std::uint8_t kBoolean = 0x01;
inline constexpr std::uint8_t kInteger = 0x02;
inline constexpr std::uint8_t kBitString = 0x03;
inline constexpr std::uint8_t kOctetString = 0x04;
inline constexpr std::uint8_t kNull = 0x05;
inline constexpr std::uint8_t kOid = 0x06;
inline constexpr std::uint8_t kUtf8String = 0x0C;
inline constexpr std::uint8_t kPrintableString = 0x13;
inline constexpr std::uint8_t kIa5String = 0x16;
inline constexpr std::uint8_t kUtcTime = 0x17;
inline constexpr std::uint8_t kGeneralizedTime = 0x18;
inline constexpr std::uint8_t kBmpString = 0x1E;
inline constexpr std::uint8_t kSequence = 0x30;
inline constexpr std::uint8_t kSet = 0x31;
inline constexpr std::uint8_t contextTag(unsigned number, bool constructed = true) {
    return static_cast<std::uint8_t>(0x80 | (constructed ? 0x20 : 0) | (number & 0x1F));
}

// ---- Writing -------------------------------------------------------------

Bytes tlv(std::uint8_t tag, ByteView content);
Bytes sequence(const std::vector<Bytes>& items);
Bytes set(const std::vector<Bytes>& items);  // items kept in the order given
Bytes explicitTag(unsigned number, ByteView inner);

// An INTEGER whose content octets are exactly `content` (two's complement,
// most significant first). Throws DerError on empty content or on a content
// that is not minimal.
Bytes integerContent(ByteView content);
// A non-negative INTEGER from its magnitude (most significant byte first);
// leading zero bytes are dropped and a sign byte added where needed.
Bytes unsignedInteger(ByteView magnitude);
Bytes integer(std::int64_t value);

Bytes boolean(bool value);
Bytes null();
// Dotted text such as "2.5.29.14"; throws DerError on anything else.
Bytes oid(std::string_view dotted);
Bytes octetString(ByteView content);
Bytes bitString(ByteView content);  // no unused bits
Bytes utf8String(std::string_view utf8);
Bytes printableString(std::string_view text);
// UTF-8 in, UCS-2 big-endian code units out; throws DerError for characters
// beyond the basic plane or malformed UTF-8.
Bytes bmpString(std::string_view utf8);
// UTCTime for the years 1950-2049, GeneralizedTime otherwise (whole seconds, "Z").
Bytes time(std::chrono::sys_seconds moment);
// GeneralizedTime for any year 0-9999 (whole seconds, "Z").
Bytes generalizedTime(std::chrono::sys_seconds moment);

// ---- Reading -------------------------------------------------------------

struct Element {
    std::uint8_t tag = 0;
    ByteView content;  // the value octets
    ByteView whole;    // tag, length and value
};

// Reads consecutive DER elements out of a byte range. Only single-byte tags and
// definite, minimal lengths are accepted; any overrun or malformed header
// throws DerError with the offset. The range is not copied.
class Reader {
public:
    explicit Reader(ByteView data) : data_(data) {}

    bool atEnd() const { return offset_ >= data_.size(); }
    std::uint8_t peekTag() const;
    Element next();
    Element expect(std::uint8_t tag);  // throws DerError when the next tag differs
    void expectEnd() const;            // throws DerError when bytes remain

private:
    ByteView data_;
    std::size_t offset_ = 0;
};

// The whole of `data` must be exactly one element.
Element readSingle(ByteView data);

// Dotted text of an OID's content octets; throws DerError when malformed.
std::string oidText(ByteView content);

// A UTCTime or GeneralizedTime in whole seconds with "Z"; nullopt for any
// other element or a malformed date.
std::optional<std::chrono::sys_seconds> readTime(const Element& element);

}  // namespace kordon::crypto::der
