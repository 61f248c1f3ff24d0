#pragma once

#include <istream>
#include <string>

namespace kordon {

// Everything left in the stream, read in blocks. The caller checks the
// stream's state afterwards (bad() for a read error).
std::string readAll(std::istream& in);

}  // namespace kordon
