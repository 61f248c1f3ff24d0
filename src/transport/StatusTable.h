#pragma once

#include <string>

namespace kordon::transport {

// The Russian text of a gateway status code; a code the table lacks gives
// the code followed by " ***".
std::string statusName(long long statusCode);

inline constexpr int kStatusAnnulled = 20;

}  // namespace kordon::transport
