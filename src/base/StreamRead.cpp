#include "base/StreamRead.h"

#include <array>

namespace kordon {

// Block reads rather than istreambuf_iterator: fewer calls per byte, and no
// inlined buffer-pointer arithmetic for the optimiser to doubt.
std::string readAll(std::istream& in) {
    std::string text;
    std::array<char, 65536> block;
    while (in.read(block.data(), static_cast<std::streamsize>(block.size())) || in.gcount() > 0)
        text.append(block.data(), static_cast<std::size_t>(in.gcount()));
    return text;
}

}  // namespace kordon
