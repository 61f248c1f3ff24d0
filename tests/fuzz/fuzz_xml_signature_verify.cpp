// The XML-signature check reads documents from outside: any bytes must give
// a result code, never a crash. Seed it with signed outputs of the tests.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "signature/XmlSignatureVerifier.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view xml(reinterpret_cast<const char*>(data), size);
    (void)kordon::signature::xmldsig::verifyXmlSignature(xml);
    (void)kordon::signature::xmldsig::verifyXmlSignature(xml, "SID-DT");
    return 0;
}
