#pragma once

// A declarant's certificate request written from a key of the program's
// provider: what the settings window's "Запрос на сертификат…" and
// `kordon-tool cert request` both do.

#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "crypto/CertificateRequest.h"
#include "crypto/SoftwareProvider.h"

namespace kordon::certificates {

// A request that was not written; the message is the user's (Russian).
class CertificateRequestFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The key containers of the provider, by name, in name order.
std::vector<std::string> providerKeyNames(const crypto::SoftwareProvider& provider);

struct RequestFile {
    std::string containerName;
    crypto::DeclarantRequest declarant;
    std::filesystem::path target;
    bool pem = false;  // PEM text instead of DER
};

// The container's password, asked once the container is known to be there
// and sound; nothing when it is not given (the request is then not written).
using RequestPassword = std::function<std::optional<std::string>()>;

// Opens the container with the password, signs the request with its key and
// writes it to the target (never over an existing file). Returns the key's
// public key, or nothing when no password was given. Throws
// CertificateRequestFileError: the subject's values, a missing or damaged
// container, a wrong password, a file that exists or cannot be written, each
// in its own words.
std::optional<crypto::BignPublicKey> writeRequestFile(const crypto::SoftwareProvider& provider,
                                                      const RequestFile& request,
                                                      const RequestPassword& password);

}  // namespace kordon::certificates
