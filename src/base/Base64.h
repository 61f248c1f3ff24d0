#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

#include "base/Bytes.h"

namespace kordon {

class Base64Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Base64 as Windows CryptoAPI writes it (CRYPT_STRING_BASE64): a CR LF after
// every 64 characters and after the last line. Empty input gives empty text.
std::string encodeBase64CryptoApi(ByteView bytes);
inline std::string encodeBase64CryptoApi(std::string_view bytes) {
    return encodeBase64CryptoApi(asBytes(bytes));
}

// Base64 on one line, no breaks.
std::string encodeBase64(ByteView bytes);
inline std::string encodeBase64(std::string_view bytes) {
    return encodeBase64(asBytes(bytes));
}

// Decodes standard Base64. CR, LF, tab and space anywhere are ignored; any other
// character outside the alphabet, padding in the middle or a length that is not
// a whole number of quanta throws Base64Error naming the offending position.
Bytes decodeBase64(std::string_view text);

}  // namespace kordon
