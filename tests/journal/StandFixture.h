#pragma once
// A gateway stand started for a test program, trusting the test authority of
// the signing tests, with the journal's queries, countdown and gateway client
// wired as the main window wires them.

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "e2e/GatewayStandProcess.h"
#include "journal/JournalQueries.h"
#include "support/ScriptedPrompts.h"
#include "support/TemporaryFolder.h"
#include "transport/GatewayClient.h"
#include "transport/HttpTransport.h"

namespace kordon::testing {

// One stand per test program.
class SharedStand {
public:
    static SharedStand& get();
    // Before the first get(): the stand trusts the test authority of this
    // provider root (made by the test PKI).
    static void trustProviderRoot(const std::filesystem::path& providerRoot);
    GatewayStandProcess& process() { return *process_; }
    const std::string& baseUrl() const { return process_->baseUrl(); }
    // "http://127.0.0.1:port"
    std::string host() const;

    // Stores a document as already checked (admin route); returns its request id.
    std::string seedDocument(const std::filesystem::path& body, const std::string& guid,
                             const std::string& query);
    // Moves the stand clock on; returns the answer code.
    int advance(int seconds);
    // The stand's current moment as its answers write one ("2026-12-16T10:00:00").
    std::string now();
    // Sets the update site ("version=..&notice=..&failures=N", each optional)
    // and gives its state: the GETs of the version file so far ("requests").
    int updateSiteRequests(const std::string& query = {});
    // The update site's version file.
    std::string versionFileUrl() const { return host() + "/kordonvers.txt"; }
    // Triggers a customs event on a request (20: annulment).
    int event(const std::string& requestId, int type);

private:
    SharedStand();
    std::string adminPost(const std::string& url, const std::filesystem::path& body, int& code);

    TemporaryFolder folder_;
    std::unique_ptr<GatewayStandProcess> process_;
};

// The gateway side of the main window over the shared stand.
class GatewayRig {
public:
    GatewayRig();
    ScriptedPrompts prompts;
    ManualClock clock{std::chrono::sys_days{std::chrono::year{2026} / 12 / 16} +
                      std::chrono::hours(10)};
    TemporaryFolder logFolder;
    transport::TransportLog log;
    transport::HttpTransport transport;
    journal::RefreshCountdown countdown;
    int requests = 0;  // gateway requests made
    transport::GatewayClient client;

    journal::JournalEnvironment environment(transport::CancellationLookup lookup = {});
};

std::filesystem::path sharedDocument(const std::string& name);

// A moment the stand writes ("2026-12-16T10:00:00") as the program's local time.
std::chrono::system_clock::time_point localMoment(const std::string& standText);

// The stand's calendar day, in the customs authorities' time its answers are
// written in: a test whose clock follows it asks for the days the stand's
// documents carry, whatever the hour the suite runs at.
struct StandDay {
    std::chrono::system_clock::time_point moment;  // the stand's now, for a test clock
    std::string today;                             // "2026-12-16"
    std::string monthBefore;                       // "2026-11-16"
};
StandDay standDay();

}  // namespace kordon::testing
