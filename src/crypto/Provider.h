#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/Bytes.h"
#include "base/Prompts.h"
#include "crypto/Belt.h"
#include "crypto/Bign.h"
#include "crypto/CryptoErrors.h"
#include "crypto/X509Certificate.h"

// The cryptographic provider as the program uses it: certificate stores, key
// containers, hash objects, signing and verifying. The software provider
// implements it on files; a platform provider can implement it as well.
namespace kordon::crypto {

// Algorithm identifiers in the platform's numbering (class | type | sub-id).
inline constexpr std::uint32_t kAlgBeltHash = 0x8000 | 0x0031;  // hash class
inline constexpr std::uint32_t kAlgBignSign = 0x2000 | 0x0031;  // signature class

// Implementation types a provider reports.
inline constexpr std::uint32_t kImplementationHardware = 1;
inline constexpr std::uint32_t kImplementationSoftware = 2;
inline constexpr std::uint32_t kImplementationMixed = 3;
inline constexpr std::uint32_t kImplementationUnknown = 4;

// The standard store names.
inline constexpr std::string_view kStoreMy = "MY";
inline constexpr std::string_view kStoreCa = "CA";
inline constexpr std::string_view kStoreRoot = "ROOT";
inline constexpr std::string_view kStoreTrust = "TRUST";

struct ProviderDescription {
    std::string name;
    std::uint32_t type = 0;
};

struct AlgorithmDescription {
    std::string name;
    std::uint32_t id = 0;
    std::uint32_t bits = 0;  // key or value length
};

// Which container holds a certificate's private key, and in which provider.
struct KeyProviderInfo {
    std::string containerName;
    std::string providerName;
    std::uint32_t providerType = 0;
};

// A certificate as a store holds it, with the properties kept beside it.
struct StoredCertificate {
    Certificate certificate;
    std::optional<KeyProviderInfo> keyProvider;  // only for certificates with a private key
    std::optional<Bytes> keyIdentifier;          // the key-identifier property, when set
    std::string storeName;
};

// What opening a store yields: its certificates in store order, and a line
// for each entry that could not be read (it is left out of the list).
struct StoreContents {
    std::vector<StoredCertificate> certificates;
    std::vector<std::string> unreadable;
};

// A certificate revocation list as the provider keeps it: the file's name
// and its bytes, read by whoever checks a chain.
struct RevocationListFile {
    std::string name;
    Bytes bytes;
};

// A verification-only context of one provider.
class ProviderContext {
public:
    virtual ~ProviderContext() = default;
    // The second byte is the major, the first byte the minor version.
    virtual std::uint32_t version() const = 0;
    virtual std::uint32_t implementationType() const = 0;
    virtual std::vector<AlgorithmDescription> algorithms() const = 0;
};

// A belt-hash object. Data go in with update; value() ends the hashing (later
// updates throw CryptoError NTE_BAD_HASH_STATE) and may be asked again.
class HashObject {
public:
    void update(ByteView data);
    const BeltHashValue& value();

private:
    BeltHash hash_;
    std::optional<BeltHashValue> value_;
};

// An open key container with its signature key.
class KeyContext {
public:
    virtual ~KeyContext() = default;
    virtual const std::string& containerName() const = 0;
    virtual BignPublicKey publicKey() const = 0;
    // Signs the hash object's value (ending it); 48 bytes, exactly as made.
    virtual BignSignature signHash(HashObject& hash) = 0;
};

class CryptoProvider {
public:
    virtual ~CryptoProvider() = default;

    // The installed providers, in the system's order.
    virtual std::vector<ProviderDescription> installedProviders() const = 0;
    // Throws CryptoError when the provider cannot be opened.
    virtual std::unique_ptr<ProviderContext> acquireVerificationContext(
        const std::string& name, std::uint32_t type) const = 0;
    // The algorithm id the system's OID table gives an algorithm OID.
    virtual std::optional<std::uint32_t> algorithmIdOfOid(std::string_view oid) const = 0;
    // The current user's store of that name; nullopt when it cannot be opened.
    virtual std::optional<StoreContents> openStore(std::string_view storeName) const = 0;
    // Opens a key container. The password is asked through `prompts` (once:
    // a wrong one is refused with a message, never asked again in a loop).
    // Throws CryptoError with the code the caller names to the user.
    virtual std::unique_ptr<KeyContext> acquireContainer(const std::string& containerName,
                                                         std::uint32_t providerType,
                                                         Prompts& prompts) = 0;
    // Throws CryptoError NTE_BAD_ALGID for an algorithm it does not hash with.
    virtual HashObject createHash(std::uint32_t algorithmId) const = 0;
    // True when `signature` is the certificate key holder's signature of the
    // hash value; false for a wrong signature; CryptoError when the key cannot be used.
    virtual bool verifySignature(const Certificate& certificate, HashObject& hash,
                                 ByteView signature) const = 0;
    // The revocation lists the provider holds, in file-name order; none by default.
    virtual std::vector<RevocationListFile> revocationLists() const { return {}; }
};

}  // namespace kordon::crypto
