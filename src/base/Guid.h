#pragma once

#include <string>

namespace kordon {

// A new random (version 4) GUID as the suite writes it: upper case, 8-4-4-4-12
// digits, no braces, e.g. "3F2504E0-4F89-41D3-9A0C-0305E82C3301".
std::string newGuid();

}  // namespace kordon
