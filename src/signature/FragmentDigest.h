#pragma once

// The digests of the signed fragments: the Base64 belt-hash of a canonical
// form or, for SignedInfo, the Base64 bign signature of that hash.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "base/Prompts.h"
#include "crypto/Provider.h"
#include "signature/Canonicalizer.h"

namespace kordon::signature {

// How a digest is made: with `sign` the hash is signed with `key`; with
// `verifyWith` set a fresh signature is checked at once and the result shown
// through `prompts` (the hidden "Проверка подписи" option).
struct DigestRequest {
    bool sign = false;
    crypto::KeyContext* key = nullptr;
    const crypto::CryptoProvider& provider;
    std::uint32_t hashAlgorithm = crypto::kAlgBeltHash;
    Prompts& prompts;
    const crypto::Certificate* verifyWith = nullptr;
};

// The digest of a canonical file (a final CR LF is first cut off the file
// itself). Throws SigningError.
std::string digestFile(const std::filesystem::path& file, const DigestRequest& request);

// The digest of canonical bytes that `produce` hands to the sink it is given,
// taken block by block as they come; with `copy` each block also goes there
// (the canonical working file). Throws SigningError for the hash and the
// signature, and whatever `produce` or `copy` throw.
std::string digestStream(const std::function<void(CanonicalSink&)>& produce,
                         const DigestRequest& request,
                         const std::function<void(std::string_view)>& copy = {});

}  // namespace kordon::signature
