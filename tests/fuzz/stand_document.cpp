// A document the gateway stand receives: any bytes (as XML, or as the Base64
// of a CMS message when the first byte says so) go through the stand's
// inspection and the whole customs check; problems end as protocol entries,
// never as a crash.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "gateway-stand/CustomsCheck.h"
#include "gateway-stand/DocumentInspector.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    using namespace kordon::stand;
    static const std::vector<kordon::Bytes> noAuthorities;
    const bool cms = (data[0] & 1) != 0;
    const std::string body(reinterpret_cast<const char*>(data) + 1, size - 1);
    DocumentFacts facts = inspectDocument(body, cms);
    if (facts.readable == !facts.problem.empty())
        __builtin_trap();
    if (facts.readable && facts.edType.empty())
        __builtin_trap();
    CheckInput input;
    input.body = body;
    input.isCms = cms;
    input.userUnp = "291456789";
    input.trustedAuthorities = &noAuthorities;
    input.now = std::chrono::system_clock::now();
    auto entries = customsCheck(input);
    // Nothing unsigned passes: this stand trusts no authority.
    if (entries.empty())
        __builtin_trap();
    for (const auto& entry : entries)
        if (entry.code.empty() || entry.text.empty())
            __builtin_trap();
    return 0;
}
