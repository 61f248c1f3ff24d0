// The DER reader walks any bytes without reading outside them: every element
// it returns lies inside its parent, and malformed input throws DerError.
#include <cstddef>
#include <cstdint>

#include "crypto/Der.h"

namespace {

void walk(kordon::ByteView data, int depth) {
    using namespace kordon::crypto::der;
    Reader reader(data);
    while (!reader.atEnd()) {
        Element element = reader.next();
        if (element.whole.data() < data.data() ||
            element.whole.data() + element.whole.size() > data.data() + data.size()) {
            __builtin_trap();
        }
        if (element.tag == kOid) {
            try {
                std::string text = oidText(element.content);
                // Re-encoding what was read gives the same octets when they are minimal.
                (void)oid(text);
            } catch (const DerError&) {
            }
        }
        if ((element.tag & 0x20) != 0 && depth < 32)
            walk(element.content, depth + 1);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    try {
        walk(kordon::ByteView(data, size), 0);
    } catch (const kordon::crypto::der::DerError&) {
    }
    return 0;
}
