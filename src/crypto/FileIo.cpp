#include "crypto/FileIo.h"

#include <fstream>
#include <iterator>
#include <string>

namespace kordon::crypto {

Bytes readWholeFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw FileIoError("cannot read " + path.string());
    Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad())
        throw FileIoError("cannot read " + path.string());
    return bytes;
}

}  // namespace kordon::crypto
