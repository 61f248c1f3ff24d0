/*
 * Lists the key containers of a provider and writes a signed certificate request from one of them.
 * The cheap checks (subject values, target path) run before the container is opened, so the
 * password callback is not reached for a request they reject. The opened key then signs the DER
 * request, which is written atomically as DER or PEM. Failures caught on the way become
 * CertificateRequestFileError, while a password not given is an empty result, not an error.
 */
#include "certificates/CertificateRequestFile.h"

#include <algorithm>

#include "base/AtomicFile.h"
#include "base/Secret.h"
#include "crypto/CryptoErrors.h"
#include "crypto/KeyContainer.h"
#include "crypto/StandardKeyContainer.h"

namespace kordon::certificates {

namespace fs = std::filesystem;

std::vector<std::string> providerKeyNames(const crypto::SoftwareProvider& provider) {
    std::vector<std::string> names;
    std::error_code error;
    // With the error_code form, a directory that cannot be opened gives an empty list instead of
    // an exception.
    for (const auto& entry : fs::directory_iterator(provider.root() / "keys", error)) {
        // Only the last extension is cut off: "a.b.key" is listed as "a.b".
        if (entry.path().extension() == ".key" && entry.is_regular_file(error))
            names.push_back(entry.path().stem().string());
    }
    // Directory iteration order is unspecified, hence the sort.
    std::sort(names.begin(), names.end());
    return names;
}

std::optional<crypto::BignPublicKey> writeRequestFile(const crypto::SoftwareProvider& provider,
                                                      const RequestFile& request,
                                                      const RequestPassword& password) {
    // The built subject is discarded; the call is made only for the exception it throws on bad
    // values.
    try {
        (void)crypto::declarantSubject(request.declarant);
    } catch (const crypto::CertificateRequestError& error) {
        throw CertificateRequestFileError(error.what());
    }
    std::error_code code;
    if (request.target.empty())
        throw CertificateRequestFileError("Не указан файл запроса.");
    if (fs::exists(request.target, code))
        throw CertificateRequestFileError("Файл " + request.target.string() +
                                          " уже существует; запрос не записан.");
    const std::string& name = request.containerName;
    std::optional<crypto::BignPrivateKey> opened;
    try {
        opened = provider.openContainerKey(name, password);
    } catch (const crypto::CryptoError&) {
        throw CertificateRequestFileError("Контейнера ключа «" + name + "» нет в хранилище " +
                                          provider.root().string() + ". Запрос не записан.");
    } catch (const crypto::KeyContainerError& error) {
        throw CertificateRequestFileError(crypto::keyContainerErrorText(error, name) +
                                          "\nЗапрос не записан.");
    }
    if (!opened)
        return std::nullopt;
    // The key moves into its own holder before the optional's copy is wiped; signing below reads
    // only key.value().
    const Secret<crypto::BignPrivateKey> key(*opened);
    wipeSecret(*opened);
    const Bytes der = crypto::buildDeclarantRequest(request.declarant, key.value());
    try {
        if (request.pem)
            writeFileAtomically(request.target, crypto::certificateRequestPem(der));
        else
            writeFileAtomically(request.target, ByteView(der));
    } catch (const FileWriteError& error) {
        throw CertificateRequestFileError(std::string(error.what()) + "\nЗапрос не записан.");
    }
    return crypto::bignPublicKey(key.value());
}

}  // namespace kordon::certificates
