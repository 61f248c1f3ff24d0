#pragma once
// Bearer tokens: made from the system's random source, kept only as digests.

#include <string>
#include <string_view>

namespace kordon::stand {

// Lower-case hex SHA-256 of the token text.
std::string tokenDigest(std::string_view token);
// A new token in GUID form (36 characters), 122 random bits.
std::string newToken();

}  // namespace kordon::stand
