#include "e2e/GatewayStandProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace kordon::testing {

namespace {

struct Output {
    int status = -1;
    std::string out;
    std::string err;
};

// Runs a program to its end and collects what it printed.
Output runToEnd(const std::vector<std::string>& argv) {
    std::filesystem::path outFile =
        std::filesystem::temp_directory_path() / ("stand-out-" + std::to_string(getpid()) + ".txt");
    std::filesystem::path errFile = outFile;
    errFile += ".err";
    pid_t pid = fork();
    if (pid < 0)
        throw std::runtime_error("fork failed");
    if (pid == 0) {
        int out = open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int err = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(out, 1);
        dup2(err, 2);
        std::vector<char*> args;
        for (const auto& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(127);
    }
    Output result;
    waitpid(pid, &result.status, 0);
    auto slurp = [](const std::filesystem::path& file) {
        std::ifstream in(file, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    };
    result.out = slurp(outFile);
    result.err = slurp(errFile);
    std::filesystem::remove(outFile);
    std::filesystem::remove(errFile);
    return result;
}

std::string valueAfter(const std::string& text, const std::string& key) {
    auto at = text.find(key);
    if (at == std::string::npos)
        return {};
    at += key.size();
    auto end = text.find_first_of("\r\n", at);
    return text.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

}  // namespace

std::filesystem::path GatewayStandProcess::defaultExecutable() {
#ifdef KORDON_GATEWAY_STAND_EXECUTABLE
    return KORDON_GATEWAY_STAND_EXECUTABLE;
#else
    return "kordon-gateway-stand";
#endif
}

GatewayStandProcess::GatewayStandProcess(std::filesystem::path dataFolder,
                                         std::filesystem::path executable)
    : dataFolder_(std::move(dataFolder)), executable_(std::move(executable)) {
    if (std::filesystem::exists(dataFolder_ / "stand.json"))
        throw std::runtime_error("the data folder already holds a stand");
    Output init = runToEnd({executable_.string(), "init", dataFolder_.string(), "--port", "0"});
    if (!WIFEXITED(init.status) || WEXITSTATUS(init.status) != 0)
        throw std::runtime_error("kordon-gateway-stand init failed: " + init.err);
    // The tokens are printed once; this object keeps them for restarts.
    credentials_.token = valueAfter(init.out, "TokenISZL=");
    credentials_.userId = valueAfter(init.out, "UserIdServiceOAIS=");
    credentials_.replicaToken = valueAfter(init.err, "replica access token (CertReplic/v1): ");
    credentials_.adminToken = valueAfter(init.err, "admin token (/StandAdmin/, loopback only): ");
    if (credentials_.token.empty() || credentials_.userId.empty())
        throw std::runtime_error("kordon-gateway-stand init printed no credentials");
}

GatewayStandProcess::~GatewayStandProcess() {
    if (running())
        kill();
}

StandCredentials GatewayStandProcess::addUser(const std::string& name, const std::string& unp,
                                              const std::string& organisation) {
    if (running())
        throw std::runtime_error("users are added while the stand is stopped");
    Output added = runToEnd({executable_.string(), "add-user", dataFolder_.string(), "--name", name,
                             "--unp", unp, "--org", organisation});
    if (!WIFEXITED(added.status) || WEXITSTATUS(added.status) != 0)
        throw std::runtime_error("kordon-gateway-stand add-user failed: " + added.err);
    StandCredentials user = credentials_;
    user.token = valueAfter(added.out, "TokenISZL=");
    user.userId = valueAfter(added.out, "UserIdServiceOAIS=");
    if (user.token.empty() || user.userId.empty())
        throw std::runtime_error("kordon-gateway-stand add-user printed no credentials");
    return user;
}

void GatewayStandProcess::editConfiguration(const std::function<void(nlohmann::json&)>& edit) {
    if (running())
        throw std::runtime_error("the configuration is changed while the stand is stopped");
    const std::filesystem::path file = dataFolder_ / "stand.json";
    std::ifstream in(file);
    nlohmann::json configuration = nlohmann::json::parse(in);
    in.close();
    edit(configuration);
    std::ofstream out(file, std::ios::trunc);
    out << configuration.dump(2);
    if (!out.flush())
        throw std::runtime_error("cannot write " + file.string());
}

void GatewayStandProcess::trustAuthority(const std::filesystem::path& certificate) {
    editConfiguration([&](nlohmann::json& configuration) {
        configuration["trustedAuthorities"].push_back(
            std::filesystem::absolute(certificate).string());
    });
}

void GatewayStandProcess::useSchemas(const std::filesystem::path& folder) {
    editConfiguration([&](nlohmann::json& configuration) {
        configuration["schemaFolder"] = std::filesystem::absolute(folder).string();
    });
}

void GatewayStandProcess::start() {
    if (running())
        throw std::runtime_error("the stand is already running");
    int pipeFds[2];
    if (pipe(pipeFds) != 0)
        throw std::runtime_error("pipe failed");
    pid_ = fork();
    if (pid_ < 0)
        throw std::runtime_error("fork failed");
    if (pid_ == 0) {
        // The stand ends with the test program, even when the test crashes.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        dup2(pipeFds[1], 1);
        close(pipeFds[0]);
        close(pipeFds[1]);
        execl(executable_.c_str(), executable_.c_str(), "serve", dataFolder_.c_str(),
              static_cast<char*>(nullptr));
        _exit(127);
    }
    close(pipeFds[1]);
    std::string line;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (line.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        pollfd p{pipeFds[0], POLLIN, 0};
        if (poll(&p, 1, 200) <= 0)
            continue;
        std::array<char, 256> buffer{};
        ssize_t n = read(pipeFds[0], buffer.data(), buffer.size());
        if (n <= 0)
            break;
        line.append(buffer.data(), static_cast<std::size_t>(n));
    }
    close(pipeFds[0]);
    auto end = line.find('\n');
    if (end == std::string::npos) {
        kill();
        throw std::runtime_error("kordon-gateway-stand serve printed no URL");
    }
    baseUrl_ = line.substr(0, end);
    auto colon = baseUrl_.rfind(':');
    port_ = std::stoi(baseUrl_.substr(colon + 1));
}

void GatewayStandProcess::wait() {
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
}

bool GatewayStandProcess::stop() {
    if (!running())
        return false;
    ::kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void GatewayStandProcess::kill() {
    if (!running())
        return;
    ::kill(pid_, SIGKILL);
    wait();
}

}  // namespace kordon::testing
