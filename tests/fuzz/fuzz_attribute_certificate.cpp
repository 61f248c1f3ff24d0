// The DER walker of attribute-certificate files: the listing over any bytes,
// the outer length check and the searches of the record over the listing.
#include <cstddef>
#include <cstdint>

#include "certificates/AttributeCertificate.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const kordon::ByteView bytes(data, size);
    (void)kordon::certificates::hasExactOuterLength(bytes);
    const auto listing = kordon::certificates::asn1Listing(bytes);
    // Each element is one line: indented by whole levels (a primitive inside
    // the deepest constructed element one level more than the bound),
    // and no value can break the line.
    for (const auto& line : listing) {
        const std::size_t dollar = line.find('$');
        if (dollar == std::string::npos || dollar % 2 != 0 ||
            dollar / 2 > kordon::certificates::kMaxListingDepth ||
            line.find_first_of("\r\n") != std::string::npos)
            __builtin_trap();
    }
    if (listing.size() > size / 2)
        __builtin_trap();
    const auto info = kordon::certificates::attributeCertificateFromListing(listing);
    (void)kordon::certificates::asn1ListingText(listing);
    (void)kordon::certificates::attributeCertificateDescription(info);
    return 0;
}
