// kordon-gateway-stand: the local stand-in for the national customs gateway.
//
//   kordon-gateway-stand init DIR [--port N] [--schemas PATH] [--tls CERT KEY]
//   kordon-gateway-stand add-user DIR --name NAME --unp UNP --org ORG
//   kordon-gateway-stand serve DIR

#include <pthread.h>

#include <csignal>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "base/Guid.h"
#include "gateway-stand/StandConfig.h"
#include "gateway-stand/StandServer.h"
#include "gateway-stand/Storage.h"
#include "gateway-stand/TokenHash.h"

using namespace kordon::stand;

namespace {

// Exit status 2 marks a command line that was not understood; 1 is kept for a run that failed, and
// 0 for success.
int usage() {
    std::cerr << "usage:\n"
                 "  kordon-gateway-stand init DIR [--port N] [--schemas PATH] [--tls CERT KEY]\n"
                 "  kordon-gateway-stand add-user DIR --name NAME --unp UNP --org ORG\n"
                 "  kordon-gateway-stand serve DIR\n";
    return 2;
}

std::string hostOf(const StandConfig& config) {
    std::string scheme = config.tlsCertificate.empty() ? "http" : "https";
    return scheme + "://127.0.0.1:" + std::to_string(config.port);
}

// The lines for section "OAIS" of Shlagbaum.ini.
void printIniLines(const StandConfig& config, const std::string& token, const StandUser& user) {
    std::cout << "WEB_SERVICE_URL=" << hostOf(config) << kBasePath << "\n"
              << "TokenISZL=" << token << "\n"
              << "UserIdServiceOAIS=" << user.userId << "\n";
}

// The clear token leaves only through `token`, while the user record gets its digest. The caller
// has to show it, since the record cannot give it back.
StandUser newUser(std::string name, std::string unp, std::string org, std::string& token) {
    token = newToken();
    StandUser user;
    user.tokenSha256 = tokenDigest(token);
    user.userId = kordon::newGuid();
    user.name = std::move(name);
    user.unp = std::move(unp);
    user.org = std::move(org);
    return user;
}

// All options are read before the disk is touched, so a usage error leaves no folder behind. Each
// branch first checks that its values are there: for DIR --tls CERT, i is 1 and the size 3, so i +
// 2 < 3 fails and usage is shown.
int init(const std::vector<std::string>& args) {
    std::filesystem::path dir = args.at(0);
    StandConfig config;
    config.dataFolder = dir;
    for (std::size_t i = 1; i < args.size(); ++i) {
        if (args[i] == "--port" && i + 1 < args.size()) {
            // std::stoi throws for text that does not start with a number; main catches that and
            // exits with 1.
            config.port = std::stoi(args[++i]);
        } else if (args[i] == "--schemas" && i + 1 < args.size()) {
            // A relative path is resolved against the directory init runs in, so it keeps its
            // meaning when serve is started from another one.
            config.schemaFolder = std::filesystem::absolute(args[++i]).string();
        } else if (args[i] == "--tls" && i + 2 < args.size()) {
            config.tlsCertificate = std::filesystem::absolute(args[++i]).string();
            config.tlsKey = std::filesystem::absolute(args[++i]).string();
        } else {
            return usage();
        }
    }
    // A second init would replace the users and token digests already stored there, so an existing
    // configuration ends the run.
    if (std::filesystem::exists(dir / kConfigFileName)) {
        std::cerr << "kordon-gateway-stand: " << (dir / kConfigFileName).string()
                  << " already exists; nothing was changed\n";
        return 1;
    }
    // Missing parent folders are created as well, so `dir` exists before the configuration and the
    // database are written into it.
    std::filesystem::create_directories(dir / config.replicaFolder);
    std::string token;
    StandUser user = newUser("Декларант Стенда", "291456789", "ООО \"ТЕХНОСНАБ-ЗАПАД\"", token);
    config.users.push_back(user);
    std::string replicaToken = newToken();
    std::string adminToken = newToken();
    config.replicaTokenSha256 = tokenDigest(replicaToken);
    config.adminTokenSha256 = tokenDigest(adminToken);
    saveConfig(config);
    // Nothing is called on this object: opening the database once during init is all it is for.
    Storage storage(dir / kDatabaseFileName);
    printIniLines(config, token, user);
    // The ini lines go to stdout and these to stderr, so redirecting stdout captures only what
    // belongs in the ini file.
    std::cerr << "replica access token (CertReplic/v1): " << replicaToken << "\n"
              << "admin token (/StandAdmin/, loopback only): " << adminToken << "\n"
              << "The tokens are shown only now; the stand keeps their digests.\n";
    return 0;
}

// Adds one user to the stored configuration. The token is printed after saveConfig, so if saving
// throws, no token is shown for a user that was not stored.
int addUser(const std::vector<std::string>& args) {
    StandConfig config = loadConfig(args.at(0));
    std::string name, unp, org;
    // Options are read as name and value pairs from args[1] on, in any order; a repeated name
    // overwrites the earlier value.
    for (std::size_t i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == "--name")
            name = args[i + 1];
        else if (args[i] == "--unp")
            unp = args[i + 1];
        else if (args[i] == "--org")
            org = args[i + 1];
        else
            return usage();
    }
    if (name.empty() || unp.empty() || org.empty())
        return usage();
    std::string token;
    StandUser user = newUser(name, unp, org, token);
    config.users.push_back(user);
    saveConfig(config);
    printIniLines(config, token, user);
    return 0;
}

int serve(const std::vector<std::string>& args) {
    // The signals are waited for by this thread only; every later thread
    // inherits the blocked mask.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    // This has to come before the stand is created and started. Blocked signals stay pending for
    // sigwait instead of ending the process by their default action.
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    GatewayStand stand(loadConfig(args.at(0)));
    stand.start();
    // std::endl flushes, so a script reading the address through a pipe gets it at once, and only
    // after start() has returned.
    std::cout << stand.baseUrl() << std::endl;
    int received = 0;
    // Sleeps until SIGINT or SIGTERM arrives, then stops the stand in ordinary code on this
    // thread, without the limits of a signal handler.
    sigwait(&signals, &received);
    stand.stop();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    // Each command needs a word after its name, so past this check args.at(0) in the handlers is
    // present.
    if (args.size() < 2)
        return usage();
    std::string command = args.front();
    args.erase(args.begin());
    try {
        if (command == "init")
            return init(args);
        if (command == "add-user")
            return addUser(args);
        if (command == "serve" && args.size() == 1)
            return serve(args);
    } catch (const std::exception& e) {
        std::cerr << "kordon-gateway-stand: " << e.what() << "\n";
        return 1;
    }
    // Reached for an unknown command, and for serve with more than the folder.
    return usage();
}
