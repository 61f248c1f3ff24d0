#include "crypto/CryptoErrors.h"

#include <utility>

namespace kordon::crypto {
namespace {

using Entry = std::pair<std::uint32_t, const char*>;

template <std::size_t N>
std::string lookUp(const Entry (&table)[N], std::uint32_t code) {
    for (const auto& [value, name] : table) {
        if (value == code)
            return name;
    }
    return "Unknown error";
}

// Every code the provider raises has its name, whichever operation raised it:
// a message must never end in "Unknown error" for a code the program itself
// produces (a wrong password is NTE_PERM, a password not given
// ERROR_CANCELLED).
constexpr Entry kNames[] = {
    {error::kInvalidHandle, "ERROR_INVALID_HANDLE"},
    {error::kNotEnoughMemory, "ERROR_NOT_ENOUGH_MEMORY"},
    {error::kInvalidParameter, "ERROR_INVALID_PARAMETER"},
    {error::kBusy, "ERROR_BUSY"},
    {error::kMoreData, "ERROR_MORE_DATA"},
    {error::kNoMoreItems, "ERROR_NO_MORE_ITEMS"},
    {error::kCancelled, "ERROR_CANCELLED"},
    {error::kBadUid, "NTE_BAD_UID"},
    {error::kBadHash, "NTE_BAD_HASH"},
    {error::kBadKey, "NTE_BAD_KEY"},
    {error::kBadLen, "NTE_BAD_LEN"},
    {error::kBadSignature, "NTE_BAD_SIGNATURE"},
    {error::kBadAlgId, "NTE_BAD_ALGID"},
    {error::kBadFlags, "NTE_BAD_FLAGS"},
    {error::kBadType, "NTE_BAD_TYPE"},
    {error::kBadHashState, "NTE_BAD_HASH_STATE"},
    {error::kNoKey, "NTE_NO_KEY"},
    {error::kNoMemory, "NTE_NO_MEMORY"},
    {error::kExists, "NTE_EXISTS"},
    {error::kPermission, "NTE_PERM"},
    {error::kBadProvType, "NTE_BAD_PROV_TYPE"},
    {error::kBadKeyset, "NTE_BAD_KEYSET"},
    {error::kProvTypeNotDef, "NTE_PROV_TYPE_NOT_DEF"},
    {error::kProvTypeEntryBad, "NTE_PROV_TYPE_ENTRY_BAD"},
    {error::kKeysetNotDef, "NTE_KEYSET_NOT_DEF"},
    {error::kKeysetEntryBad, "NTE_KEYSET_ENTRY_BAD"},
    {error::kProvTypeNoMatch, "NTE_PROV_TYPE_NO_MATCH"},
    {error::kSignatureFileBad, "NTE_SIGNATURE_FILE_BAD"},
    {error::kProviderDllFail, "NTE_PROVIDER_DLL_FAIL"},
    {error::kProvDllNotFound, "NTE_PROV_DLL_NOT_FOUND"},
    {error::kBadKeysetParam, "NTE_BAD_KEYSET_PARAM"},
    {error::kFail, "NTE_FAIL"},
};

}  // namespace

std::string cryptoErrorName(std::uint32_t code) {
    return lookUp(kNames, code);
}
std::string providerParameterErrorName(std::uint32_t code) {
    return lookUp(kNames, code);
}
std::string cryptoCallErrorName(std::uint32_t code) {
    return lookUp(kNames, code);
}

}  // namespace kordon::crypto
