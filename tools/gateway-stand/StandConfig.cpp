#include "gateway-stand/StandConfig.h"

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "base/AtomicFile.h"

namespace kordon::stand {

using nlohmann::json;

std::filesystem::path StandConfig::resolve(const std::string& relative) const {
    std::filesystem::path p(relative);
    return p.is_absolute() ? p : dataFolder / p;
}

const StandUser* StandConfig::findUserByTokenHash(const std::string& hash) const {
    for (const auto& user : users)
        if (user.tokenSha256 == hash)
            return &user;
    return nullptr;
}

namespace {

template <typename T>
void readOptional(const json& object, const char* key, T& target) {
    if (!object.contains(key))
        return;
    try {
        target = object.at(key).get<T>();
    } catch (const json::exception&) {
        throw ConfigError(std::string("stand.json: the value of \"") + key +
                          "\" has the wrong type");
    }
}

std::string requiredText(const json& object, const char* key, const char* where) {
    if (!object.contains(key) || !object.at(key).is_string() ||
        object.at(key).get<std::string>().empty())
        throw ConfigError(std::string("stand.json: ") + where + " needs a text \"" + key + "\"");
    return object.at(key).get<std::string>();
}

}  // namespace

StandConfig parseConfig(const std::string& jsonText, const std::filesystem::path& dataFolder) {
    json root = json::parse(jsonText, nullptr, false);
    if (root.is_discarded() || !root.is_object())
        throw ConfigError("stand.json is not a JSON object");
    StandConfig config;
    config.dataFolder = dataFolder;
    readOptional(root, "port", config.port);
    if (config.port < 0 || config.port > 65535)
        throw ConfigError("stand.json: \"port\" must lie between 0 and 65535");
    if (root.contains("tls")) {
        const json& tls = root.at("tls");
        if (!tls.is_object())
            throw ConfigError("stand.json: \"tls\" must be an object");
        readOptional(tls, "certificate", config.tlsCertificate);
        readOptional(tls, "key", config.tlsKey);
        if (config.tlsCertificate.empty() != config.tlsKey.empty())
            throw ConfigError("stand.json: \"tls\" needs both \"certificate\" and \"key\"");
    }
    if (root.contains("users")) {
        if (!root.at("users").is_array())
            throw ConfigError("stand.json: \"users\" must be a list");
        for (const json& u : root.at("users")) {
            if (!u.is_object())
                throw ConfigError("stand.json: every user must be an object");
            StandUser user;
            user.tokenSha256 = requiredText(u, "tokenSha256", "a user");
            user.userId = requiredText(u, "userId", "a user");
            readOptional(u, "name", user.name);
            readOptional(u, "unp", user.unp);
            readOptional(u, "org", user.org);
            for (const auto& other : config.users)
                if (other.tokenSha256 == user.tokenSha256)
                    throw ConfigError("stand.json: two users share one token");
            config.users.push_back(std::move(user));
        }
    }
    readOptional(root, "trustedAuthorities", config.trustedAuthorities);
    readOptional(root, "customsPosts", config.customsPosts);
    if (root.contains("timing")) {
        const json& t = root.at("timing");
        readOptional(t, "checkSeconds", config.timing.checkSeconds);
        readOptional(t, "acceptSeconds", config.timing.acceptSeconds);
        readOptional(t, "registerSeconds", config.timing.registerSeconds);
        readOptional(t, "releaseSeconds", config.timing.releaseSeconds);
    }
    if (root.contains("rateLimit")) {
        const json& r = root.at("rateLimit");
        readOptional(r, "perSecond", config.rateLimit.perSecond);
        readOptional(r, "burst", config.rateLimit.burst);
        if (config.rateLimit.perSecond <= 0 || config.rateLimit.burst < 1)
            throw ConfigError(
                "stand.json: \"rateLimit\" needs a positive rate and a burst of 1 or more");
    }
    readOptional(root, "replicaTokenSha256", config.replicaTokenSha256);
    readOptional(root, "adminTokenSha256", config.adminTokenSha256);
    readOptional(root, "newestVersion", config.newestVersion);
    readOptional(root, "updateNotice", config.updateNotice);
    readOptional(root, "schemaFolder", config.schemaFolder);
    readOptional(root, "replicaFolder", config.replicaFolder);
    readOptional(root, "maxBodyBytes", config.maxBodyBytes);
    return config;
}

StandConfig loadConfig(const std::filesystem::path& dataFolder) {
    auto file = dataFolder / kConfigFileName;
    std::ifstream in(file, std::ios::binary);
    if (!in)
        throw ConfigError("cannot read " + file.string() +
                          " (run `kordon-gateway-stand init` first)");
    std::stringstream text;
    text << in.rdbuf();
    return parseConfig(text.str(), dataFolder);
}

std::string configToJson(const StandConfig& config) {
    json root;
    root["port"] = config.port;
    root["tls"] = {{"certificate", config.tlsCertificate}, {"key", config.tlsKey}};
    json users = json::array();
    for (const auto& u : config.users)
        users.push_back({{"tokenSha256", u.tokenSha256},
                         {"userId", u.userId},
                         {"name", u.name},
                         {"unp", u.unp},
                         {"org", u.org}});
    root["users"] = users;
    root["trustedAuthorities"] = config.trustedAuthorities;
    root["customsPosts"] = config.customsPosts;
    root["timing"] = {{"checkSeconds", config.timing.checkSeconds},
                      {"acceptSeconds", config.timing.acceptSeconds},
                      {"registerSeconds", config.timing.registerSeconds},
                      {"releaseSeconds", config.timing.releaseSeconds}};
    root["rateLimit"] = {{"perSecond", config.rateLimit.perSecond},
                         {"burst", config.rateLimit.burst}};
    root["replicaTokenSha256"] = config.replicaTokenSha256;
    root["adminTokenSha256"] = config.adminTokenSha256;
    root["newestVersion"] = config.newestVersion;
    root["updateNotice"] = config.updateNotice;
    root["schemaFolder"] = config.schemaFolder;
    root["replicaFolder"] = config.replicaFolder;
    root["maxBodyBytes"] = config.maxBodyBytes;
    return root.dump(2) + "\n";
}

void saveConfig(const StandConfig& config) {
    auto file = config.dataFolder / kConfigFileName;
    try {
        writeFileAtomically(file, configToJson(config));
    } catch (const FileWriteError& error) {
        throw ConfigError("cannot write " + file.string() + ": " + error.what());
    }
}

}  // namespace kordon::stand
