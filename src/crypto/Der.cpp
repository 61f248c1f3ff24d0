#include "crypto/Der.h"

#include <charconv>
#include <cstdio>
#include <ctime>
#include <optional>

namespace kordon::crypto::der {
namespace {

void appendLength(Bytes& out, std::size_t length) {
    if (length < 0x80) {
        out.push_back(static_cast<std::uint8_t>(length));
        return;
    }
    std::uint8_t digits[sizeof(std::size_t)];
    int count = 0;
    for (std::size_t rest = length; rest != 0; rest >>= 8) {
        digits[count++] = static_cast<std::uint8_t>(rest & 0xFF);
    }
    out.push_back(static_cast<std::uint8_t>(0x80 | count));
    while (count > 0)
        out.push_back(digits[--count]);
}

Bytes concat(std::uint8_t tag, const std::vector<Bytes>& items) {
    std::size_t total = 0;
    for (const auto& item : items)
        total += item.size();
    Bytes content;
    content.reserve(total);
    for (const auto& item : items)
        content.insert(content.end(), item.begin(), item.end());
    return tlv(tag, content);
}

void appendBase128(Bytes& out, std::uint64_t value) {
    std::uint8_t groups[10];
    int count = 0;
    do {
        groups[count++] = static_cast<std::uint8_t>(value & 0x7F);
        value >>= 7;
    } while (value != 0);
    while (count > 1)
        out.push_back(static_cast<std::uint8_t>(groups[--count] | 0x80));
    out.push_back(groups[0]);
}

std::string offsetText(std::size_t offset) {
    return " at offset " + std::to_string(offset);
}

}  // namespace

Bytes tlv(std::uint8_t tag, ByteView content) {
    Bytes out;
    out.reserve(content.size() + 6);
    out.push_back(tag);
    appendLength(out, content.size());
    out.insert(out.end(), content.begin(), content.end());
    return out;
}

Bytes sequence(const std::vector<Bytes>& items) {
    return concat(kSequence, items);
}
Bytes set(const std::vector<Bytes>& items) {
    return concat(kSet, items);
}
Bytes explicitTag(unsigned number, ByteView inner) {
    return tlv(contextTag(number), inner);
}

Bytes integerContent(ByteView content) {
    if (content.empty())
        throw DerError("an INTEGER needs at least one content byte");
    if (content.size() > 1 && ((content[0] == 0x00 && (content[1] & 0x80) == 0) ||
                               (content[0] == 0xFF && (content[1] & 0x80) != 0))) {
        throw DerError("the INTEGER content is not minimal");
    }
    return tlv(kInteger, content);
}

Bytes unsignedInteger(ByteView magnitude) {
    std::size_t first = 0;
    while (first + 1 < magnitude.size() && magnitude[first] == 0)
        ++first;
    Bytes content;
    if (magnitude.empty()) {
        content.push_back(0);
    } else {
        if (magnitude[first] & 0x80)
            content.push_back(0);
        content.insert(content.end(), magnitude.begin() + static_cast<std::ptrdiff_t>(first),
                       magnitude.end());
    }
    return tlv(kInteger, content);
}

Bytes integer(std::int64_t value) {
    Bytes content;
    for (int shift = 56; shift >= 0; shift -= 8) {
        content.push_back(
            static_cast<std::uint8_t>((static_cast<std::uint64_t>(value) >> shift) & 0xFF));
    }
    std::size_t first = 0;
    while (first + 1 < content.size() &&
           ((content[first] == 0x00 && (content[first + 1] & 0x80) == 0) ||
            (content[first] == 0xFF && (content[first + 1] & 0x80) != 0))) {
        ++first;
    }
    content.erase(content.begin(), content.begin() + static_cast<std::ptrdiff_t>(first));
    return tlv(kInteger, content);
}

Bytes boolean(bool value) {
    const std::uint8_t content[] = {static_cast<std::uint8_t>(value ? 0xFF : 0x00)};
    return tlv(kBoolean, content);
}

Bytes null() {
    return {kNull, 0x00};
}

Bytes oid(std::string_view dotted) {
    std::vector<std::uint64_t> arcs;
    std::size_t pos = 0;
    while (pos <= dotted.size()) {
        std::size_t dot = dotted.find('.', pos);
        if (dot == std::string_view::npos)
            dot = dotted.size();
        std::string_view part = dotted.substr(pos, dot - pos);
        std::uint64_t arc = 0;
        auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), arc);
        if (part.empty() || error != std::errc() || end != part.data() + part.size() ||
            (part.size() > 1 && part[0] == '0')) {
            throw DerError("not a dotted object identifier: " + std::string(dotted));
        }
        arcs.push_back(arc);
        pos = dot + 1;
    }
    if (arcs.size() < 2 || arcs[0] > 2 || (arcs[0] < 2 && arcs[1] > 39) ||
        arcs[1] > (UINT64_MAX - 80)) {
        throw DerError("not a valid object identifier: " + std::string(dotted));
    }
    Bytes content;
    appendBase128(content, arcs[0] * 40 + arcs[1]);
    for (std::size_t i = 2; i < arcs.size(); ++i)
        appendBase128(content, arcs[i]);
    return tlv(kOid, content);
}

Bytes octetString(ByteView content) {
    return tlv(kOctetString, content);
}

Bytes bitString(ByteView content) {
    Bytes inner;
    inner.reserve(content.size() + 1);
    inner.push_back(0);
    inner.insert(inner.end(), content.begin(), content.end());
    return tlv(kBitString, inner);
}

Bytes utf8String(std::string_view utf8) {
    return tlv(kUtf8String, asBytes(utf8));
}

Bytes printableString(std::string_view text) {
    for (char c : text) {
        bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                  std::string_view(" '()+,-./:=?").find(c) != std::string_view::npos;
        if (!ok)
            throw DerError("a character that a PrintableString cannot hold");
    }
    return tlv(kPrintableString, asBytes(text));
}

Bytes bmpString(std::string_view utf8) {
    Bytes units;
    std::size_t i = 0;
    while (i < utf8.size()) {
        auto byte = static_cast<std::uint8_t>(utf8[i]);
        std::uint32_t code = 0;
        std::size_t extra = 0;
        if (byte < 0x80) {
            code = byte;
        } else if ((byte & 0xE0) == 0xC0) {
            code = byte & 0x1F;
            extra = 1;
        } else if ((byte & 0xF0) == 0xE0) {
            code = byte & 0x0F;
            extra = 2;
        } else {
            throw DerError("a character that a BMPString cannot hold");
        }
        if (i + extra >= utf8.size() && extra > 0) {
            throw DerError("malformed UTF-8 text");
        }
        for (std::size_t k = 1; k <= extra; ++k) {
            auto next = static_cast<std::uint8_t>(utf8[i + k]);
            if ((next & 0xC0) != 0x80)
                throw DerError("malformed UTF-8 text");
            code = (code << 6) | (next & 0x3F);
        }
        if ((extra == 1 && code < 0x80) || (extra == 2 && code < 0x800) ||
            (code >= 0xD800 && code <= 0xDFFF)) {
            throw DerError("malformed UTF-8 text");
        }
        units.push_back(static_cast<std::uint8_t>(code >> 8));
        units.push_back(static_cast<std::uint8_t>(code & 0xFF));
        i += extra + 1;
    }
    return tlv(kBmpString, units);
}

Bytes time(std::chrono::sys_seconds moment) {
    std::time_t seconds = static_cast<std::time_t>(moment.time_since_epoch().count());
    std::tm utc{};
    if (gmtime_r(&seconds, &utc) == nullptr)
        throw DerError("a moment out of range");
    int year = utc.tm_year + 1900;
    char text[32];
    if (year >= 1950 && year <= 2049) {
        std::snprintf(text, sizeof text, "%02d%02d%02d%02d%02d%02dZ", year % 100, utc.tm_mon + 1,
                      utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec);
        return tlv(kUtcTime, asBytes(text));
    }
    return generalizedTime(moment);
}

Bytes generalizedTime(std::chrono::sys_seconds moment) {
    std::time_t seconds = static_cast<std::time_t>(moment.time_since_epoch().count());
    std::tm utc{};
    if (gmtime_r(&seconds, &utc) == nullptr)
        throw DerError("a moment out of range");
    int year = utc.tm_year + 1900;
    if (year < 0 || year > 9999)
        throw DerError("a year out of range");
    char text[32];
    std::snprintf(text, sizeof text, "%04d%02d%02d%02d%02d%02dZ", year, utc.tm_mon + 1, utc.tm_mday,
                  utc.tm_hour, utc.tm_min, utc.tm_sec);
    return tlv(kGeneralizedTime, asBytes(text));
}

std::uint8_t Reader::peekTag() const {
    if (atEnd())
        throw DerError("unexpected end of data" + offsetText(offset_));
    return data_[offset_];
}

Element Reader::next() {
    const std::size_t start = offset_;
    const std::size_t size = data_.size();
    if (start >= size)
        throw DerError("unexpected end of data" + offsetText(start));
    std::uint8_t tag = data_[start];
    if ((tag & 0x1F) == 0x1F)
        throw DerError("a multi-byte tag" + offsetText(start));
    if (start + 1 >= size)
        throw DerError("a truncated length" + offsetText(start + 1));
    std::uint8_t first = data_[start + 1];
    std::size_t header = 2;
    std::size_t length = 0;
    if (first < 0x80) {
        length = first;
    } else {
        std::size_t count = first & 0x7F;
        if (count == 0)
            throw DerError("an indefinite length" + offsetText(start + 1));
        if (count > sizeof(std::size_t) - 1)
            throw DerError("a length too large" + offsetText(start + 1));
        if (start + 2 + count > size)
            throw DerError("a truncated length" + offsetText(start + 1));
        for (std::size_t k = 0; k < count; ++k)
            length = (length << 8) | data_[start + 2 + k];
        if (data_[start + 2] == 0 || length < 0x80) {
            throw DerError("a length not in its shortest form" + offsetText(start + 1));
        }
        header += count;
    }
    if (length > size - start - header) {
        throw DerError("an element longer than its data" + offsetText(start));
    }
    offset_ = start + header + length;
    return {tag, data_.subspan(start + header, length), data_.subspan(start, header + length)};
}

Element Reader::expect(std::uint8_t tag) {
    std::uint8_t actual = peekTag();
    if (actual != tag) {
        char text[96];
        std::snprintf(text, sizeof text, "expected tag 0x%02X, found 0x%02X", tag, actual);
        throw DerError(text + offsetText(offset_));
    }
    return next();
}

void Reader::expectEnd() const {
    if (!atEnd())
        throw DerError("unexpected bytes after the last element" + offsetText(offset_));
}

Element readSingle(ByteView data) {
    Reader reader(data);
    Element element = reader.next();
    reader.expectEnd();
    return element;
}

std::string oidText(ByteView content) {
    if (content.empty())
        throw DerError("an empty object identifier");
    std::string text;
    std::uint64_t value = 0;
    bool firstArc = true;
    bool started = false;
    for (std::size_t i = 0; i < content.size(); ++i) {
        std::uint8_t byte = content[i];
        if (!started && byte == 0x80)
            throw DerError("an object identifier arc not in its shortest form");
        started = true;
        if (value > (UINT64_MAX >> 7))
            throw DerError("an object identifier arc too large");
        value = (value << 7) | (byte & 0x7F);
        if (byte & 0x80)
            continue;
        if (firstArc) {
            std::uint64_t top = value < 40 ? 0 : (value < 80 ? 1 : 2);
            text = std::to_string(top) + "." + std::to_string(value - top * 40);
            firstArc = false;
        } else {
            text += "." + std::to_string(value);
        }
        value = 0;
        started = false;
    }
    if (started)
        throw DerError("a truncated object identifier");
    return text;
}

namespace {

int digits(std::string_view text, std::size_t at, std::size_t count) {
    int value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return -1;
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

}  // namespace

// UTCTime or GeneralizedTime in whole seconds with "Z"; nullopt otherwise.
std::optional<std::chrono::sys_seconds> readTime(const Element& element) {
    std::string_view text(reinterpret_cast<const char*>(element.content.data()),
                          element.content.size());
    int year = 0;
    std::size_t at = 0;
    if (element.tag == kUtcTime && text.size() == 13) {
        year = digits(text, 0, 2);
        if (year < 0)
            return std::nullopt;
        year += year < 50 ? 2000 : 1900;
        at = 2;
    } else if (element.tag == kGeneralizedTime && text.size() == 15) {
        year = digits(text, 0, 4);
        at = 4;
    } else {
        return std::nullopt;
    }
    const int month = digits(text, at, 2);
    const int day = digits(text, at + 2, 2);
    const int hour = digits(text, at + 4, 2);
    const int minute = digits(text, at + 6, 2);
    const int second = digits(text, at + 8, 2);
    if (year < 0 || month < 1 || month > 12 || day < 1 || day > 31 || hour < 0 || hour > 23 ||
        minute < 0 || minute > 59 || second < 0 || second > 59 || text.back() != 'Z')
        return std::nullopt;
    const std::chrono::year_month_day date{std::chrono::year(year),
                                           std::chrono::month(static_cast<unsigned>(month)),
                                           std::chrono::day(static_cast<unsigned>(day))};
    if (!date.ok())
        return std::nullopt;
    return std::chrono::sys_days(date) + std::chrono::hours(hour) + std::chrono::minutes(minute) +
           std::chrono::seconds(second);
}

}  // namespace kordon::crypto::der
