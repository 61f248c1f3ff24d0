// Any bytes that load as XML must canonicalize without a crash, and the
// canonical bytes must read as XML again.
#include <libxml/parser.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "signature/Canonicalizer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    std::string canonical;
    try {
        kordon::documents::CustomsDocument document =
            kordon::documents::parseCustomsDocument(bytes, "fuzz.xml", false);
        canonical = kordon::signature::canonicalForm(document);
    } catch (const kordon::documents::DocumentError&) {
        return 0;
    } catch (const kordon::signature::CanonicalizationError&) {
        return 0;
    }
    if (canonical.empty() || canonical.front() != '<' || canonical.back() != '>')
        __builtin_trap();
    try {
        (void)kordon::documents::parseCustomsDocument(canonical, "canonical.xml", false);
    } catch (const kordon::documents::DocumentError&) {
        // Names with undeclared prefixes read again with the same namespace
        // complaint but never as broken XML.
        __builtin_trap();
    }
    return 0;
}
