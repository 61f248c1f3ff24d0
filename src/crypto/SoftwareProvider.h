#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "crypto/Provider.h"

namespace kordon::crypto {

inline constexpr std::string_view kSoftwareProviderName = "Kordon Software CSP";
inline constexpr std::uint32_t kSoftwareProviderType = 80;
inline constexpr std::uint32_t kSoftwareProviderVersion = 0x0100;  // 1.0

// The environment variable that gives scripts the container password.
inline constexpr const char* kPinVariable = "KORDON_PIN";

// A key context over a private key held in memory, wiped when the context
// ends: what the provider gives for an opened container, and what a
// benchmark or a test signs with when it makes its own key.
std::unique_ptr<KeyContext> memoryKeyContext(std::string containerName, const BignPrivateKey& key);

// The provider on files. Its root folder holds one folder per certificate
// store ("MY", "CA", "ROOT", "TRUST") with the certificates as DER files
// ("0001.cer", ...; store order is file-name order) and, beside a
// certificate, its properties ("0001.properties": the key-provider data and
// the key identifier), and the folder "keys" with the key containers
// ("<container>.key"): STB 34.101.78's standard container, in which new keys
// are stored, or the program's own older layout, which is still read. Beside
// a container stored here, "<container>.pub" holds its public key as the
// standard writes it (x then y, little-endian, in hex), so that a certificate
// brought later finds its key without the password. The folder "CRL" holds
// the authorities' revocation lists ("*.crl", DER or PEM).
class SoftwareProvider final : public CryptoProvider {
public:
    // Gives the password for a container when the environment supplies one.
    using PinSource = std::function<std::optional<std::string>()>;

    explicit SoftwareProvider(std::filesystem::path root, PinSource pinSource = environmentPin);

    // $XDG_DATA_HOME/kordon/provider, else ~/.local/share/kordon/provider.
    static std::filesystem::path defaultRoot();
    // The configured root (a setting or a command-line argument) when not
    // empty, else the default.
    static std::filesystem::path rootOrDefault(const std::string& configured);
    // KORDON_PIN when set and not empty.
    static std::optional<std::string> environmentPin();

    const std::filesystem::path& root() const { return root_; }

    std::vector<ProviderDescription> installedProviders() const override;
    std::unique_ptr<ProviderContext> acquireVerificationContext(const std::string& name,
                                                                std::uint32_t type) const override;
    std::optional<std::uint32_t> algorithmIdOfOid(std::string_view oid) const override;
    std::optional<StoreContents> openStore(std::string_view storeName) const override;
    std::unique_ptr<KeyContext> acquireContainer(const std::string& containerName,
                                                 std::uint32_t providerType,
                                                 Prompts& prompts) override;
    HashObject createHash(std::uint32_t algorithmId) const override;
    bool verifySignature(const Certificate& certificate, HashObject& hash,
                         ByteView signature) const override;
    std::vector<RevocationListFile> revocationLists() const override;

    // Adds a certificate to a store (created when missing) after the ones it
    // holds, with its properties; returns the certificate file's path. Throws
    // CertificateError for bytes that are not a certificate and CryptoError
    // for a store name that is not a plain word or a file that cannot be written.
    std::filesystem::path addCertificate(
        std::string_view storeName, ByteView der,
        const std::optional<KeyProviderInfo>& keyProvider = std::nullopt,
        const std::optional<Bytes>& keyIdentifier = std::nullopt);

    // Creates a key container (the standard one); throws CryptoError
    // NTE_EXISTS when one of that name exists and NTE_BAD_KEYSET_PARAM for a
    // name that cannot be a file name.
    std::filesystem::path createContainer(const std::string& containerName,
                                          const BignPrivateKey& key, std::string_view password);
    // Stores a container file as it is (one brought from elsewhere, already
    // opened with its password) with its public key when known; throws as
    // createContainer does.
    std::filesystem::path storeContainer(
        const std::string& containerName, ByteView file,
        const std::optional<BignPublicKey>& publicKey = std::nullopt);
    // The container whose public key this is: by the public-key files beside
    // the containers, else by a certificate of "MY" with that key and its
    // key-provider data; nullopt when the provider root holds none.
    std::optional<std::string> containerOfPublicKey(ByteView publicKey) const;
    std::filesystem::path containerPath(const std::string& containerName) const;
    // The private key of a container itself, for what uses the key outside a
    // key context (a certificate request, an export): the file is read and
    // checked before `password` is asked, and nothing comes back when no
    // password is given. Throws CryptoError NTE_BAD_KEYSET for a name that
    // names no container, KeyContainerError for a damaged or unsupported file
    // and for a wrong password.
    std::optional<BignPrivateKey> openContainerKey(const std::string& containerName,
                                                   const PinSource& password) const;

private:
    std::filesystem::path root_;
    PinSource pinSource_;
};

}  // namespace kordon::crypto
