#include "crypto/SoftwareProvider.h"

#include <algorithm>
#include <cstdlib>

#include "base/AtomicFile.h"
#include "base/Hex.h"
#include "base/IniFile.h"
#include "base/Secret.h"
#include "base/TextCase.h"
#include "crypto/FileIo.h"
#include "crypto/KeyContainer.h"
#include "crypto/StandardKeyContainer.h"

namespace kordon::crypto {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kKeysFolder = "keys";
constexpr std::string_view kContainerExtension = ".key";
constexpr std::string_view kPublicKeyExtension = ".pub";
constexpr std::string_view kCertificateExtension = ".cer";
constexpr std::string_view kPropertiesExtension = ".properties";

bool isPlainStoreName(std::string_view name) {
    if (name.empty() || name.size() > 64)
        return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
               c == '_';
    });
}

class SoftwareProviderContext final : public ProviderContext {
public:
    std::uint32_t version() const override { return kSoftwareProviderVersion; }
    std::uint32_t implementationType() const override { return kImplementationSoftware; }
    std::vector<AlgorithmDescription> algorithms() const override {
        return {{"belt-hash", kAlgBeltHash, 256}, {"bign", kAlgBignSign, 256}};
    }
};

class SoftwareKeyContext final : public KeyContext {
public:
    SoftwareKeyContext(std::string name, const BignPrivateKey& key)
        : name_(std::move(name)), key_(key), publicKey_(bignPublicKey(key)) {}
    SoftwareKeyContext(const SoftwareKeyContext&) = delete;
    SoftwareKeyContext& operator=(const SoftwareKeyContext&) = delete;

    const std::string& containerName() const override { return name_; }
    BignPublicKey publicKey() const override { return publicKey_; }
    BignSignature signHash(HashObject& hash) override {
        return bignSign(key_.value(), hash.value());
    }

private:
    std::string name_;
    Secret<BignPrivateKey> key_;
    BignPublicKey publicKey_;
};

std::optional<KeyProviderInfo> readKeyProvider(const IniFile& properties) {
    auto container = properties.value("KeyProvider", "Container");
    auto provider = properties.value("KeyProvider", "Provider");
    if (!container || !provider)
        return std::nullopt;
    int type = properties.readInteger("KeyProvider", "ProviderType", -1);
    if (type < 0)
        return std::nullopt;
    return KeyProviderInfo{*container, *provider, static_cast<std::uint32_t>(type)};
}

}  // namespace

std::unique_ptr<KeyContext> memoryKeyContext(std::string containerName, const BignPrivateKey& key) {
    return std::make_unique<SoftwareKeyContext>(std::move(containerName), key);
}

void HashObject::update(ByteView data) {
    if (value_)
        throw CryptoError(error::kBadHashState, "the hash value was already taken");
    hash_.update(data);
}

const BeltHashValue& HashObject::value() {
    if (!value_)
        value_ = hash_.finish();
    return *value_;
}

SoftwareProvider::SoftwareProvider(std::filesystem::path root, PinSource pinSource)
    : root_(std::move(root)), pinSource_(std::move(pinSource)) {}

std::filesystem::path SoftwareProvider::defaultRoot() {
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    if (dataHome != nullptr && *dataHome == '/')
        return fs::path(dataHome) / "kordon" / "provider";
    const char* home = std::getenv("HOME");
    fs::path base = home != nullptr && *home != '\0' ? fs::path(home) : fs::current_path();
    return base / ".local" / "share" / "kordon" / "provider";
}

std::filesystem::path SoftwareProvider::rootOrDefault(const std::string& configured) {
    return configured.empty() ? defaultRoot() : fs::path(configured);
}

std::optional<std::string> SoftwareProvider::environmentPin() {
    const char* pin = std::getenv(kPinVariable);
    if (pin == nullptr || *pin == '\0')
        return std::nullopt;
    return std::string(pin);
}

std::vector<ProviderDescription> SoftwareProvider::installedProviders() const {
    return {{std::string(kSoftwareProviderName), kSoftwareProviderType}};
}

std::unique_ptr<ProviderContext> SoftwareProvider::acquireVerificationContext(
    const std::string& name, std::uint32_t type) const {
    if (!equalsIgnoringCase(name, kSoftwareProviderName)) {
        throw CryptoError(error::kKeysetNotDef, "no provider named " + name);
    }
    if (type != kSoftwareProviderType) {
        throw CryptoError(error::kProvTypeNoMatch,
                          "the provider has another type than " + std::to_string(type));
    }
    return std::make_unique<SoftwareProviderContext>();
}

std::optional<std::uint32_t> SoftwareProvider::algorithmIdOfOid(std::string_view oid) const {
    if (oid == kBignWithHbeltOid || oid == kBeltHashOid)
        return kAlgBeltHash;
    if (oid == kBignPubkeyOid)
        return kAlgBignSign;
    return std::nullopt;
}

std::optional<StoreContents> SoftwareProvider::openStore(std::string_view storeName) const {
    if (!isPlainStoreName(storeName))
        return std::nullopt;
    fs::path folder = root_ / std::string(storeName);
    std::error_code code;
    if (!fs::is_directory(folder, code))
        return std::nullopt;

    std::vector<fs::path> files;
    for (fs::directory_iterator it(folder, code), end; !code && it != end; it.increment(code)) {
        if (it->path().extension() == kCertificateExtension && it->is_regular_file(code)) {
            files.push_back(it->path());
        }
    }
    if (code)
        return std::nullopt;
    std::sort(files.begin(), files.end());

    StoreContents contents;
    for (const auto& file : files) {
        try {
            Bytes der = readWholeFile(file);
            StoredCertificate stored{Certificate::fromDer(der), std::nullopt, std::nullopt,
                                     std::string(storeName)};
            fs::path propertiesFile = file;
            propertiesFile.replace_extension(kPropertiesExtension);
            IniFile properties = IniFile::load(propertiesFile);
            stored.keyProvider = readKeyProvider(properties);
            if (auto identifier = properties.value("Properties", "KeyIdentifier")) {
                try {
                    stored.keyIdentifier = fromHex(*identifier);
                } catch (const HexError&) {
                    contents.unreadable.push_back(propertiesFile.string() +
                                                  ": the key identifier is not hex");
                }
            }
            contents.certificates.push_back(std::move(stored));
        } catch (const std::exception& error) {
            contents.unreadable.push_back(file.string() + ": " + error.what());
        }
    }
    return contents;
}

std::unique_ptr<KeyContext> SoftwareProvider::acquireContainer(const std::string& containerName,
                                                               std::uint32_t providerType,
                                                               Prompts& prompts) {
    const std::string caption(kSoftwareProviderName);
    if (providerType != kSoftwareProviderType) {
        throw CryptoError(error::kProvTypeNoMatch,
                          "no provider of type " + std::to_string(providerType));
    }
    if (!isValidContainerName(containerName)) {
        throw CryptoError(error::kBadKeysetParam, "not a valid container name: " + containerName);
    }
    fs::path path = containerPath(containerName);
    std::error_code code;
    if (!fs::is_regular_file(path, code)) {
        throw CryptoError(error::kBadKeyset, "no key container " + containerName);
    }

    Bytes file;
    try {
        file = readKeyContainerFile(path);
        checkAnyKeyContainer(file);
    } catch (const KeyContainerError& error) {
        if (error.kind() == KeyContainerError::Kind::Unsupported) {
            prompts.inform(keyContainerErrorText(error, containerName), caption, PromptIcon::Error);
            throw CryptoError(error::kBadAlgId, error.what());
        }
        prompts.inform(
            "Контейнер ключа «" + containerName + "» повреждён или не читается: " + error.what(),
            caption, PromptIcon::Error);
        throw CryptoError(error::kKeysetEntryBad, error.what());
    }

    std::optional<std::string> given = pinSource_ ? pinSource_() : std::nullopt;
    if (!given) {
        given = prompts.askSecret(caption, "Пароль контейнера ключа «" + containerName + "»:");
    }
    if (!given)
        throw CryptoError(error::kCancelled, "the password was not given");
    const Secret<std::string> password(*given);
    wipeSecret(*given);

    try {
        const Secret<BignPrivateKey> key(unsealAnyKeyContainer(file, password.value()));
        return memoryKeyContext(containerName, key.value());
    } catch (const KeyContainerError& error) {
        if (error.kind() == KeyContainerError::Kind::WrongPassword) {
            prompts.inform(
                "Неверный пароль контейнера ключа «" + containerName + "». Контейнер не открыт.",
                caption, PromptIcon::Error);
            throw CryptoError(error::kPermission, error.what());
        }
        if (error.kind() == KeyContainerError::Kind::Unsupported) {
            prompts.inform(keyContainerErrorText(error, containerName), caption, PromptIcon::Error);
            throw CryptoError(error::kBadAlgId, error.what());
        }
        prompts.inform("Контейнер ключа «" + containerName + "» повреждён: " + error.what(),
                       caption, PromptIcon::Error);
        throw CryptoError(error::kKeysetEntryBad, error.what());
    }
}

std::optional<BignPrivateKey> SoftwareProvider::openContainerKey(const std::string& containerName,
                                                                 const PinSource& password) const {
    std::error_code code;
    if (!isValidContainerName(containerName) ||
        !fs::is_regular_file(containerPath(containerName), code))
        throw CryptoError(error::kBadKeyset, "no key container " + containerName);
    const Bytes file = readKeyContainerFile(containerPath(containerName));
    checkAnyKeyContainer(file);
    std::optional<std::string> given = password ? password() : std::nullopt;
    if (!given)
        return std::nullopt;
    const Secret<std::string> typed(std::move(*given));
    wipeSecret(*given);
    return unsealAnyKeyContainer(file, typed.value());
}

HashObject SoftwareProvider::createHash(std::uint32_t algorithmId) const {
    if (algorithmId != kAlgBeltHash) {
        throw CryptoError(error::kBadAlgId, "no hash algorithm " + std::to_string(algorithmId));
    }
    return HashObject{};
}

bool SoftwareProvider::verifySignature(const Certificate& certificate, HashObject& hash,
                                       ByteView signature) const {
    if (!certificate.hasBignKey())
        throw CryptoError(error::kBadKey, "the certificate has no bign key");
    BignPublicKey key{};
    std::copy(certificate.publicKey().begin(), certificate.publicKey().end(), key.begin());
    if (!bignIsValidPublicKey(key))
        throw CryptoError(error::kBadKey, "the certificate's key is not valid");
    BignSignature value{};
    if (signature.size() != value.size())
        return false;
    std::copy(signature.begin(), signature.end(), value.begin());
    return bignVerify(key, hash.value(), value);
}

std::vector<RevocationListFile> SoftwareProvider::revocationLists() const {
    std::vector<fs::path> files;
    std::error_code code;
    for (fs::directory_iterator it(root_ / "CRL", code), end; !code && it != end;
         it.increment(code)) {
        if (it->path().extension() == ".crl" && it->is_regular_file(code))
            files.push_back(it->path());
    }
    std::sort(files.begin(), files.end());
    std::vector<RevocationListFile> lists;
    for (const fs::path& file : files) {
        RevocationListFile list{file.filename().string(), {}};
        try {
            list.bytes = readWholeFile(file);
        } catch (const FileIoError&) {
            // An unreadable file is handed on empty: the chain check says it does not read.
        }
        lists.push_back(std::move(list));
    }
    return lists;
}

std::filesystem::path SoftwareProvider::addCertificate(
    std::string_view storeName, ByteView der, const std::optional<KeyProviderInfo>& keyProvider,
    const std::optional<Bytes>& keyIdentifier) {
    if (!isPlainStoreName(storeName)) {
        throw CryptoError(error::kInvalidParameter, "not a store name: " + std::string(storeName));
    }
    Certificate::fromDer(der);  // refuses what is not a certificate
    fs::path folder = root_ / std::string(storeName);
    std::error_code code;
    fs::create_directories(folder, code);
    if (code)
        throw CryptoError(error::kFail,
                          "cannot create the store " + folder.string() + ": " + code.message());

    int last = 0;
    for (fs::directory_iterator it(folder, code), end; !code && it != end; it.increment(code)) {
        if (it->path().extension() != kCertificateExtension)
            continue;
        std::string stem = it->path().stem().string();
        if (!stem.empty() &&
            std::all_of(stem.begin(), stem.end(), [](char c) { return c >= '0' && c <= '9'; }) &&
            stem.size() < 9) {
            last = std::max(last, std::stoi(stem));
        }
    }
    char stem[16];
    std::snprintf(stem, sizeof stem, "%04d", last + 1);
    fs::path certificateFile = folder / (std::string(stem) + std::string(kCertificateExtension));
    fs::path propertiesFile = folder / (std::string(stem) + std::string(kPropertiesExtension));

    try {
        if (keyProvider || keyIdentifier) {
            IniFile properties;
            if (keyProvider) {
                properties.writeString("KeyProvider", "Container", keyProvider->containerName);
                properties.writeString("KeyProvider", "Provider", keyProvider->providerName);
                properties.writeInteger("KeyProvider", "ProviderType",
                                        static_cast<int>(keyProvider->providerType));
            }
            if (keyIdentifier)
                properties.writeString("Properties", "KeyIdentifier", toHex(*keyIdentifier));
            properties.save(propertiesFile);
        }
        writeFileAtomically(certificateFile, der, FileAccess::OwnerOnly);
    } catch (const std::exception& failure) {
        fs::remove(propertiesFile, code);
        throw CryptoError(error::kFail, failure.what());
    }
    return certificateFile;
}

std::filesystem::path SoftwareProvider::createContainer(const std::string& containerName,
                                                        const BignPrivateKey& key,
                                                        std::string_view password) {
    return storeContainer(containerName, sealStandardKeyContainer(key, password),
                          bignPublicKey(key));
}

std::filesystem::path SoftwareProvider::storeContainer(
    const std::string& containerName, ByteView file,
    const std::optional<BignPublicKey>& publicKey) {
    if (!isValidContainerName(containerName)) {
        throw CryptoError(error::kBadKeysetParam, "not a valid container name: " + containerName);
    }
    fs::path path = containerPath(containerName);
    std::error_code code;
    if (fs::exists(path, code))
        throw CryptoError(error::kExists, "the key container exists: " + containerName);
    fs::create_directories(path.parent_path(), code);
    if (code)
        throw CryptoError(error::kFail, "cannot create " + path.parent_path().string());
    try {
        writeKeyContainerFile(path, file);
        if (publicKey) {
            fs::path record = path;
            record.replace_extension(std::string(kPublicKeyExtension));
            writeFileAtomically(record, toHex(ByteView(*publicKey)) + "\n");
        }
    } catch (const KeyContainerError& error) {
        throw CryptoError(error::kFail, error.what());
    } catch (const FileWriteError& error) {
        throw CryptoError(error::kFail, error.what());
    }
    return path;
}

std::optional<std::string> SoftwareProvider::containerOfPublicKey(ByteView publicKey) const {
    const std::string wanted = toHex(publicKey);
    const fs::path folder = root_ / std::string(kKeysFolder);
    std::error_code code;
    for (fs::directory_iterator it(folder, code), end; !code && it != end; it.increment(code)) {
        if (it->path().extension() != kPublicKeyExtension)
            continue;
        std::string text;
        try {
            text = toString(readWholeFile(it->path()));
        } catch (const FileIoError&) {
            continue;
        }
        text = text.substr(0, text.find_first_of("\r\n"));
        const std::string name = it->path().stem().string();
        if (toUpperText(text) == toUpperText(wanted) && fs::is_regular_file(containerPath(name)))
            return name;
    }
    if (auto store = openStore(kStoreMy)) {
        for (const StoredCertificate& stored : store->certificates) {
            if (stored.keyProvider && stored.certificate.publicKey().size() == publicKey.size() &&
                std::equal(publicKey.begin(), publicKey.end(),
                           stored.certificate.publicKey().begin()) &&
                fs::is_regular_file(containerPath(stored.keyProvider->containerName)))
                return stored.keyProvider->containerName;
        }
    }
    return std::nullopt;
}

std::filesystem::path SoftwareProvider::containerPath(const std::string& containerName) const {
    return root_ / std::string(kKeysFolder) / (containerName + std::string(kContainerExtension));
}

}  // namespace kordon::crypto
