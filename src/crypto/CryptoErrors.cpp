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

constexpr Entry kContainerNames[] = {
    {error::kNotEnoughMemory, "ERROR_NOT_ENOUGH_MEMORY"},
    {error::kInvalidParameter, "ERROR_INVALID_PARAMETER"},
    {error::kBadSignature, "NTE_BAD_SIGNATURE"},
    {error::kBadFlags, "NTE_BAD_FLAGS"},
    {error::kNoMemory, "NTE_NO_MEMORY"},
    {error::kExists, "NTE_EXISTS"},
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
};

constexpr Entry kParameterNames[] = {
    {error::kInvalidHandle, "ERROR_INVALID_HANDLE"},
    {error::kInvalidParameter, "ERROR_INVALID_PARAMETER"},
    {error::kMoreData, "ERROR_MORE_DATA"},
    {error::kNoMoreItems, "ERROR_NO_MORE_ITEMS"},
    {error::kBadUid, "NTE_BAD_UID"},
    {error::kBadFlags, "NTE_BAD_FLAGS"},
    {error::kBadType, "NTE_BAD_TYPE"},
};

constexpr Entry kCallNames[] = {
    {error::kInvalidHandle, "ERROR_INVALID_HANDLE"},
    {error::kInvalidParameter, "ERROR_INVALID_PARAMETER"},
    {error::kNotEnoughMemory, "ERROR_NOT_ENOUGH_MEMORY"},
    {error::kMoreData, "ERROR_MORE_DATA"},
    {error::kBusy, "ERROR_BUSY"},
    {error::kBadUid, "NTE_BAD_UID"},
    {error::kBadHash, "NTE_BAD_HASH"},
    {error::kBadKey, "NTE_BAD_KEY"},
    {error::kBadLen, "NTE_BAD_LEN"},
    {error::kBadAlgId, "NTE_BAD_ALGID"},
    {error::kBadFlags, "NTE_BAD_FLAGS"},
    {error::kBadHashState, "NTE_BAD_HASH_STATE"},
    {error::kBadType, "NTE_BAD_TYPE"},
    {error::kNoKey, "NTE_NO_KEY"},
    {error::kNoMemory, "NTE_NO_MEMORY"},
    {error::kFail, "NTE_FAIL"},
};

}  // namespace

std::string cryptoErrorName(std::uint32_t code) {
    return lookUp(kContainerNames, code);
}
std::string providerParameterErrorName(std::uint32_t code) {
    return lookUp(kParameterNames, code);
}
std::string cryptoCallErrorName(std::uint32_t code) {
    return lookUp(kCallNames, code);
}

}  // namespace kordon::crypto
