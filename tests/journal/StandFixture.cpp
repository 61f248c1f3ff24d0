#include "StandFixture.h"

#include <cstdio>
#include <ctime>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>

#include "base/IniFile.h"

namespace kordon::testing {

namespace fs = std::filesystem;

namespace {

fs::path& trustedRoot() {
    static fs::path root;
    return root;
}

}  // namespace

fs::path sharedDocument(const std::string& name) {
    return testDataDir() / "documents" / name;
}

void SharedStand::trustProviderRoot(const fs::path& providerRoot) {
    trustedRoot() = providerRoot;
}

SharedStand& SharedStand::get() {
    static SharedStand stand;
    return stand;
}

SharedStand::SharedStand() {
    process_ = std::make_unique<GatewayStandProcess>(folder_.path() / "stand");
    const fs::path config = folder_.path() / "stand" / "stand.json";
    std::ifstream in(config);
    nlohmann::json json = nlohmann::json::parse(in);
    in.close();
    if (!trustedRoot().empty()) {
        IniFile pki = IniFile::load(trustedRoot() / "test-pki.ini");
        auto relative = pki.value("Authority", "Certificate");
        if (!relative)
            throw std::runtime_error("the provider root has no test authority");
        json["trustedAuthorities"] = {(trustedRoot() / *relative).string()};
    }
    std::ofstream(config) << json.dump(2);
    process_->start();
}

std::string SharedStand::host() const {
    const std::string& base = process_->baseUrl();
    return base.substr(0, base.find('/', base.find("//") + 2));
}

std::string SharedStand::adminPost(const std::string& url, const fs::path& body, int& code) {
    ScriptedPrompts prompts;
    ManualClock clock{std::chrono::system_clock::now()};
    TemporaryFolder logs;
    transport::TransportLog log(logs.file("log.txt"), clock);
    transport::HttpTransport http(log, prompts);
    transport::HttpRequest request;
    request.URL = url;
    request.Method = "POST";
    request.Header = {"Authorization: Bearer " + process_->credentials().adminToken,
                      std::string(transport::kClientContentType)};
    request.FileToPost = body;
    transport::HttpAnswer answer = http.executeHttpMethod(request);
    code = answer.ResultCode;
    return answer.HTTP_DocumentCoding;
}

std::string SharedStand::seedDocument(const fs::path& body, const std::string& guid,
                                      const std::string& query) {
    int code = 0;
    std::string text = adminPost(host() + "/StandAdmin/users/" + process_->credentials().userId +
                                     "/request/" + guid + "?" + query,
                                 body, code);
    if (code != 200)
        throw std::runtime_error("seeding failed: " + std::to_string(code) + " " + text);
    return nlohmann::json::parse(text).at("request").at(0).at("id").dump();
}

int SharedStand::advance(int seconds) {
    int code = 0;
    TemporaryFolder empty;
    fs::path body = empty.write("empty.txt", "-");
    adminPost(host() + "/StandAdmin/clock/advance?seconds=" + std::to_string(seconds), body, code);
    return code;
}

std::string SharedStand::now() {
    int code = 0;
    TemporaryFolder empty;
    fs::path body = empty.write("empty.txt", "-");
    std::string text = adminPost(host() + "/StandAdmin/clock/advance?seconds=0", body, code);
    if (code != 200)
        throw std::runtime_error("the stand's clock did not answer: " + text);
    return nlohmann::json::parse(text).at("now").get<std::string>();
}

int SharedStand::updateSiteRequests(const std::string& query) {
    int code = 0;
    TemporaryFolder empty;
    fs::path body = empty.write("empty.txt", "-");
    std::string text = adminPost(host() + "/StandAdmin/update?" + query, body, code);
    if (code != 200)
        throw std::runtime_error("the update site did not answer: " + text);
    return nlohmann::json::parse(text).at("requests").get<int>();
}

int SharedStand::event(const std::string& requestId, int type) {
    int code = 0;
    TemporaryFolder empty;
    fs::path body = empty.write("empty.txt", "-");
    adminPost(host() + "/StandAdmin/requests/" + requestId + "/events/" + std::to_string(type),
              body, code);
    return code;
}

GatewayRig::GatewayRig()
    : log(logFolder.file("transport.log"), clock),
      transport(log, prompts),
      client(
          transport,
          [] {
              const auto& c = SharedStand::get().process().credentials();
              return transport::GatewayCredentials{c.token, c.userId};
          },
          transport::GatewayHooks{nullptr, [this] {
                                      ++requests;
                                      countdown.pause();
                                  }}) {}

journal::JournalEnvironment GatewayRig::environment(transport::CancellationLookup lookup) {
    return {.prompts = prompts,
            .clock = clock,
            .client = client,
            .countdown = countdown,
            .baseUrl = SharedStand::get().baseUrl(),
            .cancellation = std::move(lookup)};
}

// A moment the stand writes ("2026-12-16T10:00:00") as the program's local time.
std::chrono::system_clock::time_point localMoment(const std::string& text) {
    std::tm t{};
    t.tm_year = std::stoi(text.substr(0, 4)) - 1900;
    t.tm_mon = std::stoi(text.substr(5, 2)) - 1;
    t.tm_mday = std::stoi(text.substr(8, 2));
    t.tm_hour = std::stoi(text.substr(11, 2));
    t.tm_min = std::stoi(text.substr(14, 2));
    t.tm_sec = std::stoi(text.substr(17, 2));
    t.tm_isdst = -1;
    return std::chrono::system_clock::from_time_t(std::mktime(&t));
}

StandDay standDay() {
    const std::string now = SharedStand::get().now();
    const std::chrono::year_month_day today{
        std::chrono::year{std::stoi(now.substr(0, 4))},
        std::chrono::month{static_cast<unsigned>(std::stoi(now.substr(5, 2)))},
        std::chrono::day{static_cast<unsigned>(std::stoi(now.substr(8, 2)))}};
    std::chrono::year_month_day before = today - std::chrono::months{1};
    if (!before.ok())  // 31 March: the last day of February
        before = std::chrono::year_month_day_last{before.year(),
                                                  std::chrono::month_day_last{before.month()}};
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(before.year()),
                  static_cast<unsigned>(before.month()), static_cast<unsigned>(before.day()));
    return {localMoment(now), now.substr(0, 10), text};
}

}  // namespace kordon::testing
