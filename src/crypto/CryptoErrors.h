#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace kordon::crypto {

// Error codes in the numbering of the platform's cryptographic interface, so
// that messages name them the way users and support know them.
namespace error {
inline constexpr std::uint32_t kInvalidHandle = 6;
inline constexpr std::uint32_t kNotEnoughMemory = 8;
inline constexpr std::uint32_t kInvalidParameter = 87;
inline constexpr std::uint32_t kBusy = 170;
inline constexpr std::uint32_t kMoreData = 234;
inline constexpr std::uint32_t kNoMoreItems = 259;
inline constexpr std::uint32_t kCancelled = 1223;
inline constexpr std::uint32_t kBadUid = 0x80090001;
inline constexpr std::uint32_t kBadHash = 0x80090002;
inline constexpr std::uint32_t kBadKey = 0x80090003;
inline constexpr std::uint32_t kBadLen = 0x80090004;
inline constexpr std::uint32_t kBadSignature = 0x80090006;
inline constexpr std::uint32_t kBadAlgId = 0x80090008;
inline constexpr std::uint32_t kBadFlags = 0x80090009;
inline constexpr std::uint32_t kBadType = 0x8009000A;
inline constexpr std::uint32_t kBadHashState = 0x8009000C;
inline constexpr std::uint32_t kNoKey = 0x8009000D;
inline constexpr std::uint32_t kNoMemory = 0x8009000E;
inline constexpr std::uint32_t kExists = 0x8009000F;
inline constexpr std::uint32_t kPermission = 0x80090010;  // access denied: a wrong password
inline constexpr std::uint32_t kBadProvType = 0x80090014;
inline constexpr std::uint32_t kBadKeyset = 0x80090016;
inline constexpr std::uint32_t kProvTypeNotDef = 0x80090017;
inline constexpr std::uint32_t kProvTypeEntryBad = 0x80090018;
inline constexpr std::uint32_t kKeysetNotDef = 0x80090019;
inline constexpr std::uint32_t kKeysetEntryBad = 0x8009001A;
inline constexpr std::uint32_t kProvTypeNoMatch = 0x8009001B;
inline constexpr std::uint32_t kSignatureFileBad = 0x8009001C;
inline constexpr std::uint32_t kProviderDllFail = 0x8009001D;
inline constexpr std::uint32_t kProvDllNotFound = 0x8009001E;
inline constexpr std::uint32_t kBadKeysetParam = 0x8009001F;
inline constexpr std::uint32_t kFail = 0x80090020;
}  // namespace error

// A failed provider operation: the code and a description for logs and tests
// (the user sees the code's name through the functions below).
class CryptoError : public std::runtime_error {
public:
    CryptoError(std::uint32_t code, const std::string& what)
        : std::runtime_error(what), code_(code) {}
    std::uint32_t code() const { return code_; }

private:
    std::uint32_t code_;
};

// The name of a code raised while opening a provider or a key container;
// "Unknown error" for any code the table does not hold.
std::string cryptoErrorName(std::uint32_t code);

// The name of a code raised while reading a provider's parameters.
std::string providerParameterErrorName(std::uint32_t code);

// The name of a code raised by hashing, signing and verifying.
std::string cryptoCallErrorName(std::uint32_t code);

}  // namespace kordon::crypto
