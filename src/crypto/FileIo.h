#pragma once

#include <filesystem>
#include <stdexcept>

#include "base/Bytes.h"

namespace kordon::crypto {

class FileIoError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A whole file; throws FileIoError when it cannot be read.
Bytes readWholeFile(const std::filesystem::path& path);

}  // namespace kordon::crypto
