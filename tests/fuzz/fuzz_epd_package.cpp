// Any bytes as a package file: the declared encoding is applied, the package
// is read into header and rows, and each row's zip is decoded and listed.
#include <cstddef>
#include <cstdint>
#include <string>

#include "base/Base64.h"
#include "epd/EpdViewer.h"
#include "epd/ScanZip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    try {
        auto loaded = kordon::epd::readPackage(kordon::epd::packageFileText(bytes),
                                               kordon::epd::PackageSource::File, "fuzz.xml");
        if (loaded.rows.size() > size)
            __builtin_trap();
        for (const auto& row : loaded.rows) {
            if (!kordon::epd::isPlainFileName(row.Document_FileName))
                continue;
            auto zip = loaded.document.zipText(row.Document_FileName);
            if (!zip)
                continue;
            try {
                kordon::Bytes unpacked = kordon::decodeBase64(*zip);
                kordon::epd::ZipReader reader(unpacked);
                for (std::size_t i = 0; i < reader.entries().size(); ++i)
                    reader.read(i, kordon::epd::extractionLimit(unpacked.size()),
                                [](const char*, std::size_t) {});
            } catch (const kordon::Base64Error&) {
            } catch (const kordon::epd::EpdError&) {
            }
        }
    } catch (const kordon::epd::EpdError&) {
    }
    return 0;
}
