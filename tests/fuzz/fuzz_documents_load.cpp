// Any bytes go through the load rule (a text without element reaches a
// signed-message opener that hands back its own bytes as content); what loads
// must survive kind detection and every key-field reader.
#include <cstddef>
#include <cstdint>
#include <string>

#include "documents/DocumentKind.h"

namespace {

bool installOpener() {
    kordon::documents::setSignedMessageOpener(
        [](const std::string& text) { return text.substr(text.size() / 2); });
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool installed = installOpener();
    (void)installed;
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    try {
        kordon::documents::CustomsDocument document =
            kordon::documents::parseCustomsDocument(bytes, "fuzz.xml");
        kordon::documents::DocumentKind kind = kordon::documents::detectDocumentKind(document);
        if (kordon::documents::kindCode(kind) < 0 || kordon::documents::kindCode(kind) > 14)
            __builtin_trap();
        (void)kordon::documents::outgoingNumberOf(document, kind);
        (void)kordon::documents::customsOfficeCodeOf(document, kind);
        (void)kordon::documents::preliminaryUsageCodesOf(document);
        (void)kordon::documents::isSigned(document, kind);
        (void)kordon::documents::documentKindName(kind);
        (void)kordon::documents::envelopeRootName(kind);
        // The load rule leaves no blank text node behind.
        for (xmlNode* node = document.root()->children; node != nullptr; node = node->next) {
            if (node->type == XML_TEXT_NODE &&
                (node->content == nullptr || node->content[0] <= 0x20)) {
                __builtin_trap();
            }
        }
    } catch (const kordon::documents::DocumentError&) {
    }
    return 0;
}
