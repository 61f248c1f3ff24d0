// Any bytes as the zip of a scan: the entries are listed and every entry is
// read within the extraction limit, as extraction would, into memory. A
// reader must refuse with EpdError, never crash or read beyond the limit.
#include <cstddef>
#include <cstdint>

#include "epd/ScanZip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    try {
        kordon::epd::ZipReader reader(kordon::ByteView(data, size));
        const std::uint64_t limit = kordon::epd::extractionLimit(size);
        for (std::size_t i = 0; i < reader.entries().size(); ++i) {
            const auto& entry = reader.entries()[i];
            (void)kordon::epd::isPlainFileName(entry.name);
            if (entry.directory)
                continue;
            std::uint64_t total = 0;
            try {
                reader.read(i, limit, [&total](const char*, std::size_t n) { total += n; });
            } catch (const kordon::epd::EpdError&) {
                continue;
            }
            if (total != entry.size || total > limit)
                __builtin_trap();
        }
    } catch (const kordon::epd::EpdError&) {
    }
    return 0;
}
