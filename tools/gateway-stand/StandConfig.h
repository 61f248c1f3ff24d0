#pragma once
// The stand's configuration: one JSON file "stand.json" in the data folder.
// Tokens are kept only as SHA-256 digests; the clear tokens are shown once,
// when `init` creates them.

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace kordon::stand {

class ConfigError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct StandUser {
    std::string tokenSha256;  // lower-case hex digest of the bearer token
    std::string userId;       // GUID sent in the "UserId" header line
    std::string name;
    std::string unp;  // УНП of the organisation
    std::string org;
};

// Seconds of stand time between the steps of a document's customs life.
struct LifeTiming {
    int checkSeconds = 5;      // received -> checked (processing or rejected)
    int acceptSeconds = 10;    // processing -> accepted
    int registerSeconds = 30;  // accepted -> registered
    int releaseSeconds = 60;   // registered -> released
};

struct RateLimit {
    double perSecond = 200;  // sustained requests per token
    double burst = 400;      // requests a token may make at once
};

struct StandConfig {
    int port = 10446;            // 0: any free port at each start
    std::string tlsCertificate;  // PEM files; both empty: plain HTTP
    std::string tlsKey;
    std::vector<StandUser> users;
    std::vector<std::string> trustedAuthorities;  // certificate files (DER or PEM)
    std::vector<std::string> customsPosts;        // empty: any post code is accepted
    LifeTiming timing;
    RateLimit rateLimit;
    std::string replicaTokenSha256;
    std::string adminTokenSha256;
    std::string newestVersion = "1.0.0.0";
    std::string updateNotice = "Доступна новая версия программы.";
    std::string schemaFolder = "XSD";  // relative to the data folder unless absolute
    std::string replicaFolder = "replica";
    std::size_t maxBodyBytes = 32 * 1024 * 1024;

    std::filesystem::path dataFolder;  // where the file was read from (not stored)

    std::filesystem::path resolve(const std::string& relative) const;
    const StandUser* findUserByTokenHash(const std::string& hash) const;
};

inline constexpr const char* kConfigFileName = "stand.json";
inline constexpr const char* kDatabaseFileName = "stand.db";
inline constexpr const char* kBasePath = "/ServiceISZL/ecd/v2/";

// Reads DIR/stand.json; throws ConfigError with a clear message.
StandConfig loadConfig(const std::filesystem::path& dataFolder);
StandConfig parseConfig(const std::string& jsonText, const std::filesystem::path& dataFolder);
std::string configToJson(const StandConfig& config);
// Writes the file atomically (temporary file, then rename).
void saveConfig(const StandConfig& config);

}  // namespace kordon::stand
