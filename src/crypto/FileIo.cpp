#include "crypto/FileIo.h"

#include <fstream>
#include <iterator>
#include <string>

#include "base/StreamRead.h"

namespace kordon::crypto {

Bytes readWholeFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw FileIoError("cannot read " + path.string());
    const std::string text = readAll(in);
    if (in.bad())
        throw FileIoError("cannot read " + path.string());
    return Bytes(text.begin(), text.end());
}

}  // namespace kordon::crypto
