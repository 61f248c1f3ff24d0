#pragma once

#include <filesystem>
#include <stdexcept>

#include "base/Bytes.h"

namespace kordon::crypto {

class FileIoError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Writes a file through a temporary file in the same folder that is flushed
// and renamed over the target, so readers see the old or the new contents,
// never half of them. New files are readable by their owner only. Throws
// FileIoError naming the file and the reason.
void writeFileAtomically(const std::filesystem::path& path, ByteView bytes);

// A whole file; throws FileIoError when it cannot be read.
Bytes readWholeFile(const std::filesystem::path& path);

}  // namespace kordon::crypto
