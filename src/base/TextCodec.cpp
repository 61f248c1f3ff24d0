/*
 * Converts text between code pages with iconv, in one shared loop that hands each unconvertible
 * position to a callback. The strict conversion's callback throws with the byte offset, the
 * lenient one's writes U+FFFD and goes on. UTF-8 to UTF-8 skips iconv when a hand-written
 * validator accepts the text.
 */
#include "base/TextCodec.h"

#include <iconv.h>

#include <cerrno>
#include <memory>

namespace kordon {
namespace {

// These are the names iconv is asked for; messages use codePageName, which spells Windows-1251
// differently.
const char* iconvName(CodePage page) {
    switch (page) {
        case CodePage::Utf8:
            return "UTF-8";
        case CodePage::Windows1251:
            return "CP1251";
        case CodePage::Cp866:
            return "CP866";
    }
    return "UTF-8";
}

// Closes the converter on every way out of runConverter, including a throw from its callback.
struct IconvCloser {
    void operator()(void* handle) const { iconv_close(static_cast<iconv_t>(handle)); }
};
using IconvHandle = std::unique_ptr<void, IconvCloser>;

IconvHandle openConverter(CodePage from, CodePage to) {
    // iconv_open takes the target first. It reports failure as -1 rather than null, so the test
    // must come before the handle gets an owner that would close it.
    iconv_t handle = iconv_open(iconvName(to), iconvName(from));
    if (handle == reinterpret_cast<iconv_t>(-1)) {
        throw TextCodecError(std::string("Преобразование ") + codePageName(from) + " -> " +
                             codePageName(to) + " недоступно");
    }
    return IconvHandle(handle);
}

// Runs iconv over the whole input. `onBadByte` decides what happens at an
// input position iconv cannot convert: it either throws or appends a
// replacement and tells how many input bytes to skip.
template <typename OnBadByte>
std::string runConverter(std::string_view text, CodePage from, CodePage to, OnBadByte onBadByte) {
    IconvHandle converter = openConverter(from, to);
    auto* handle = static_cast<iconv_t>(converter.get());
    std::string out;
    out.reserve(text.size() * 2 + 16);
    char* in = const_cast<char*>(text.data());
    size_t inLeft = text.size();
    char buffer[4096];
    while (inLeft > 0) {
        char* outPtr = buffer;
        size_t outLeft = sizeof buffer;
        size_t rc = iconv(handle, &in, &inLeft, &outPtr, &outLeft);
        // Output made before a stop is kept, whatever the reason for the stop.
        out.append(buffer, static_cast<size_t>(outPtr - buffer));
        if (rc != static_cast<size_t>(-1)) {
            continue;
        }
        // The 4096-byte buffer is full. iconv has already moved `in` past what it converted, so
        // the next round continues from there with an empty buffer.
        if (errno == E2BIG) {
            continue;
        }
        // EILSEQ: a character not valid in `from` or not representable in
        // `to`; EINVAL: the input ends inside a multi-byte character.
        size_t offset = static_cast<size_t>(in - text.data());
        // iconv leaves `in` at the start of the bad sequence. The skip must be at least 1, or the
        // loop would stand still, and at most inLeft, or the unsigned count would wrap.
        size_t skip = onBadByte(out, offset, errno == EINVAL);
        in += skip;
        inLeft -= skip;
        // Puts the converter back into its initial state before it resumes after the skipped
        // bytes.
        iconv(handle, nullptr, nullptr, nullptr, nullptr);
    }
    return out;
}

}  // namespace

const char* codePageName(CodePage page) {
    switch (page) {
        case CodePage::Utf8:
            return "UTF-8";
        case CodePage::Windows1251:
            return "Windows-1251";
        case CodePage::Cp866:
            return "CP866";
    }
    return "UTF-8";
}

std::string convertText(std::string_view text, CodePage from, CodePage to) {
    if (from == to) {
        // Only UTF-8 is checked here; a single-byte page converted to itself is returned as it is.
        if (from == CodePage::Utf8 && !isValidUtf8(text)) {
            throw TextCodecError("Текст не является корректным UTF-8");
        }
        return std::string(text);
    }
    // The return type is spelled out because the body only throws: it would otherwise be deduced
    // as void, which runConverter cannot use as a skip.
    return runConverter(text, from, to, [&](std::string&, size_t offset, bool truncated) -> size_t {
        std::string what = truncated ? "оборван многобайтовый символ" : "символ не отображается";
        throw TextCodecError("Преобразование " + std::string(codePageName(from)) + " -> " +
                             codePageName(to) + ": " + what + " (байт " + std::to_string(offset) +
                             ")");
    });
}

std::string decodeToUtf8Lenient(std::string_view text, CodePage from) {
    if (from == CodePage::Utf8) {
        if (isValidUtf8(text)) {
            return std::string(text);
        }
    }
    return runConverter(text, from, CodePage::Utf8,
                        [&](std::string& out, size_t offset, bool truncated) {
                            out += "\xEF\xBF\xBD";
                            // A character cut off at the end is dropped whole and leaves one
                            // U+FFFD; elsewhere one byte is skipped and decoding retries at the
                            // next.
                            return truncated ? text.size() - offset : size_t{1};
                        });
}

bool isValidUtf8(std::string_view text) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = p + text.size();
    while (p < end) {
        unsigned char c = *p;
        if (c < 0x80) {
            ++p;
            continue;
        }
        int length;
        char32_t code;
        // 0xC0 and 0xC1 could only begin overlong forms, and leads above 0xF4 would pass U+10FFFF.
        // Continuation bytes cannot lead either, so all of these fall to the last branch.
        if (c >= 0xC2 && c <= 0xDF) {
            length = 2;
            code = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            length = 3;
            code = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            length = 4;
            code = c & 0x07;
        } else {
            return false;
        }
        // Must precede the loop below, which reads p[1] to p[length - 1].
        if (end - p < length) {
            return false;
        }
        for (int i = 1; i < length; ++i) {
            if ((p[i] & 0xC0) != 0x80) {
                return false;
            }
            code = (code << 6) | (p[i] & 0x3F);
        }
        // Catches what the lead byte alone does not show: E0 80 80 gives 0, an overlong form; ED
        // A0 80 gives U+D800, a surrogate; F4 90 80 80 gives 0x110000.
        if ((length == 3 && code < 0x800) || (length == 4 && code < 0x10000) || code > 0x10FFFF ||
            (code >= 0xD800 && code <= 0xDFFF)) {
            return false;
        }
        p += length;
    }
    return true;
}

}  // namespace kordon
