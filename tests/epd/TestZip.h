#pragma once
// Zips made by libzip for the tests, with any entries: names written as
// they are, whatever a package would allow.

#include <zip.h>

#include <string>
#include <utility>
#include <vector>

#include "base/Bytes.h"

namespace kordon::testing {

inline Bytes makeZip(const std::vector<std::pair<std::string, std::string>>& entries) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
    zip_t* archive = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
    zip_source_keep(buffer);
    for (const auto& [name, bytes] : entries) {
        zip_source_t* data = zip_source_buffer(archive, bytes.data(), bytes.size(), 0);
        zip_file_add(archive, name.c_str(), data, ZIP_FL_ENC_RAW);
    }
    zip_close(archive);
    zip_source_open(buffer);
    Bytes out;
    std::uint8_t chunk[4096];
    for (zip_int64_t got; (got = zip_source_read(buffer, chunk, sizeof chunk)) > 0;)
        out.insert(out.end(), chunk, chunk + got);
    zip_source_close(buffer);
    zip_source_free(buffer);
    zip_error_fini(&error);
    return out;
}

}  // namespace kordon::testing
