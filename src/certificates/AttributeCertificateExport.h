#pragma once
// Fetching the attribute certificates issued for a public-key certificate
// from the gateway's attribute-certificate replica and saving them as ".acr"
// files in the installation's export folder (beside the program when that is
// writable).

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/Prompts.h"
#include "transport/HttpTransport.h"

namespace kordon::certificates {

// Where the replica's access token is configured: a deployment setting of
// the settings file, never a constant of the program.
inline constexpr std::string_view kReplicaTokenSection = "ID_CARD";
inline constexpr std::string_view kReplicaTokenKey = "TokenCertReplic";

inline constexpr std::string_view kExportCaption = "Экспорт аттрибутного сертификата из БД";
inline constexpr std::string_view kExportSerialPrompt = "Серийный номер СОКа:";

// The replica's token from the settings file; empty when the file names none
// or cannot be read.
std::string readReplicaToken(const std::filesystem::path& settingsFile);

// The replica service's address: WEB_SERVICE_URL cut after the first "/"
// that follows "://" (scheme, host and port), followed by "CertReplic/v1".
std::string replicaServiceUrl(std::string_view webServiceUrl);

// The file an element of the replica's answer goes to: the serial followed by
// ".acr" for the first (position 1), by "_<position>.acr" for the later ones.
std::string exportedFileName(std::string_view serial, std::size_t position);

struct AttributeCertificateExport {
    std::string webServiceUrl;     // WEB_SERVICE_URL
    std::string replicaToken;      // the bearer token of the replica
    std::filesystem::path folder;  // where the files go
    // Files the TLS layer needs; a missing one is reported and nothing is requested.
    std::vector<std::filesystem::path> requiredFiles;
};

// Asks for the serial number of a public-key certificate (spaces removed),
// fetches its attribute certificates from the replica and writes each into
// `folder`, replacing files of the same name, then reports the saved names.
// An answer other than 200 shows the gateway's explanation of the code; an
// answer that is not an array saves nothing. A serial that is not letters
// and digits is refused before any request: it names the saved files.
// Returns the files written.
std::vector<std::filesystem::path> exportAttributeCertificates(
    const AttributeCertificateExport& exportSettings, transport::HttpTransport& transport,
    Prompts& prompts);

}  // namespace kordon::certificates
