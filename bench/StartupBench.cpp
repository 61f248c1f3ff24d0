// The program's start-up on the gateway stand: the real Kordon executable
// started on the offscreen platform, as a user starts it, from an
// installation whose settings point at a stand process that already holds a
// few pages of the declarant's documents, with the declarant's provider and
// certificate made by kordon-pki. Each iteration is one start, timed from the
// process being started to its line on the standard error that the journal's
// first page is drawn in the main window (KORDON_REPORT_FIRST_PAGE); then the
// program is ended. The budget is 250 ms. Run from the RelWithDebInfo build.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/Clock.h"
#include "base/ConsolePrompts.h"
#include "base/Guid.h"
#include "e2e/GatewayStandProcess.h"
#include "transport/GatewayClient.h"
#include "transport/HttpTransport.h"
#include "transport/TransportLog.h"

// Measures cold process starts against a prepared environment. The first call of rig() builds that
// environment once: provider and certificate, running stand, sent documents, then the installation
// with its settings, each step using results of the earlier ones. Each call of startOnce then
// spawns the program with its standard error on a pipe, reads until the report line is complete,
// and kills the program. The benchmark takes the wall time from there and parses the program's own
// figures out of the same line.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kDocuments = 45;  // more than two pages of 20
// This must match the program's wording exactly: startOnce searches for it, and the benchmark
// skips its length to reach the numbers.
const char* const kFirstPageLine = "first journal page shown after ";

// Binary mode keeps the line ends as they are. A file that cannot be opened gives an empty string.
std::string readAll(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void writeAll(const fs::path& file, const std::string& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << bytes;
    if (!out)
        throw std::runtime_error("cannot write " + file.string());
}

// Runs a program to its end; its standard output, or a throw when it fails.
std::string runToEnd(const std::vector<std::string>& arguments) {
    int output[2];
    if (pipe(output) != 0)
        throw std::runtime_error("pipe failed");
    // The pointers lead into the caller's strings, which outlive the spawn. The cast is needed
    // only because posix_spawn takes char* entries.
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // In the child the pipe's write end becomes standard output, and the read end is closed.
    posix_spawn_file_actions_adddup2(&actions, output[1], 1);
    posix_spawn_file_actions_addclose(&actions, output[0]);
    pid_t pid = -1;
    // The first argument must be a path, since posix_spawn does not search PATH. It returns an
    // error number, with 0 for success.
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent's copy of the write end must be closed, or the read below would never see the end
    // of the output.
    close(output[1]);
    std::string text;
    char chunk[4096];
    // The output is drained before waitpid: a child that fills the pipe would otherwise block
    // while the parent waits for it to exit.
    for (ssize_t got; spawned == 0 && (got = read(output[0], chunk, sizeof chunk)) > 0;)
        text.append(chunk, static_cast<std::size_t>(got));
    close(output[0]);
    int status = 0;
    // The order matters: after a failed spawn there is no child to wait for, so waitpid is not
    // reached.
    if (spawned != 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0)
        throw std::runtime_error(arguments.front() + " failed");
    return text;
}

// Text without a line end is returned whole, since substr accepts npos as the length.
std::string firstLine(const std::string& text) {
    return text.substr(0, text.find_first_of("\r\n"));
}

// The stand with the declarant's documents, the provider and the installation.
struct Rig {
    fs::path folder;
    fs::path provider;
    fs::path runtime;
    fs::path executable;
    std::unique_ptr<kordon::testing::GatewayStandProcess> stand;

    Rig() {
        // mkdtemp replaces the six X characters in the string itself, so the folder's real name is
        // read from the pattern afterwards.
        std::string pattern = (fs::temp_directory_path() / "kordon-startup-bench-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("mkdtemp failed");
        folder = pattern;
        // Set before the first child process: runToEnd passes this environment on and startOnce
        // copies it, so kordon-pki and the program get the same value.
        setenv("KORDON_PIN", "startup-bench-pin", 1);
        // The provider where the program looks for it: $XDG_DATA_HOME/kordon/provider.
        provider = folder / "data" / "kordon" / "provider";
        // Only the parent is made here; the provider folder itself is left to the init command.
        fs::create_directories(provider.parent_path());
        const std::string authority = firstLine(runToEnd({KORDON_PKI, "init", provider.string()}));
        const std::string serial =
            firstLine(runToEnd({KORDON_PKI, "issue", provider.string(), "--unp", "291456789",
                                "--name", "Петров Пётр Петрович"}));

        stand = std::make_unique<kordon::testing::GatewayStandProcess>(folder / "stand");
        stand->trustAuthority(authority);
        stand->start();
        fillStand();

        // The runtime folder gets mode 0700, as the XDG rules ask of XDG_RUNTIME_DIR.
        runtime = folder / "run";
        fs::create_directories(runtime);
        fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);
        const fs::path install = folder / "install";
        fs::create_directories(install);
        executable = install / "Kordon";
        // A hard link saves copying the executable, but it cannot cross file systems. The error
        // code keeps that failure from throwing, and the file is copied instead.
        std::error_code linked;
        fs::create_hard_link(KORDON_EXECUTABLE, executable, linked);
        if (linked)
            fs::copy_file(KORDON_EXECUTABLE, executable);
        fs::create_directory_symlink(KORDON_SCHEMA_DIR, install / "XSD");
        const kordon::testing::StandCredentials& user = stand->credentials();
        // The serial number ties the settings to the certificate issued above, and the address is
        // that of the running stand. With Limit=20 the 45 documents make pages of 20, 20 and 5.
        writeAll(install / "Shlagbaum.ini",
                 "[CERT]\r\nSERIALNOMER=" + serial +
                     "\r\n[OAIS]\r\nWEB_SERVICE_URL=" + stand->baseUrl() +
                     "\r\nTokenISZL=" + user.token + "\r\nUserIdServiceOAIS=" + user.userId +
                     "\r\nFileIn_Del=0\r\nLimit=20\r\n[FILE]\r\nIN=" + (folder / "in").string() +
                     "\r\n[Kordon]\r\nCHECK_UPDATE=0\r\n");
        fs::create_directories(folder / "in");
    }
    // The stand is stopped before its folder is removed. The error code keeps a failed removal
    // from throwing out of the destructor.
    ~Rig() {
        if (stand)
            stand->stop();
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }

    // The declarant's documents sent through the program's own gateway client.
    void fillStand() {
        const std::string declaration =
            readAll(fs::path(KORDON_TEST_DATA_DIR) / "documents" / "goods-declaration-r055.xml");
        kordon::SystemClock clock;
        kordon::transport::TransportLog log(folder / "fill-log.txt", clock);
        std::ostringstream messages;
        // What the prompts print is collected here and added to the error text if a send fails.
        kordon::ConsolePrompts prompts{messages};
        kordon::transport::HttpTransport http(log, prompts);
        // Copied, and captured by value, so the callback holds its own credentials.
        const kordon::testing::StandCredentials credentials = stand->credentials();
        kordon::transport::GatewayClient client(http, [credentials] {
            return kordon::transport::GatewayCredentials{credentials.token, credentials.userId};
        });
        const kordon::transport::GatewayUrls urls(stand->baseUrl());
        for (int i = 0; i < kDocuments; ++i) {
            // The same declaration is sent each time, so the new GUID is what makes each one a
            // separate document.
            const std::string guid = kordon::newGuid();
            const fs::path file = folder / (guid + ".xml");
            writeAll(file, declaration);
            const kordon::transport::HttpAnswer answer =
                client.sendGatewayRequest(urls.sendDocument(guid, "06536"),
                                          kordon::transport::GatewayRequestKind::Post, file);
            if (answer.ResultCode != 200)
                throw std::runtime_error(
                    "the stand did not take a document: " + answer.HTTP_Document + messages.str());
        }
    }
};

Rig& rig() {
    // Built on the first call and destroyed at normal exit, which stops the stand and removes the
    // folder.
    static Rig instance;
    return instance;
}

// One start: the wall time to the first page's line, and that line.
struct Start {
    double seconds = 0;
    std::string line;
};

Start startOnce(const Rig& r) {
    std::vector<std::string> lines;
    for (char** entry = environ; *entry != nullptr; ++entry)
        lines.emplace_back(*entry);
    for (const std::string& extra :
         {std::string("QT_QPA_PLATFORM=offscreen"), "XDG_DATA_HOME=" + (r.folder / "data").string(),
          "XDG_RUNTIME_DIR=" + r.runtime.string(), std::string("KORDON_CONSENT="),
          std::string("KORDON_REPORT_FIRST_PAGE=1")})
        lines.push_back(extra);
    // The pointers lead into the strings of lines, so the list must be complete first: a later
    // push_back could move the strings and leave the pointers dangling.
    std::vector<char*> envp;
    for (std::string& line : lines)
        envp.push_back(line.data());
    envp.push_back(nullptr);
    std::string program = r.executable.string();
    char* argv[] = {program.data(), nullptr};

    int errors[2];
    // Both pipe ends close by themselves when the program is executed. The copy made as descriptor
    // 2 does not inherit the flag and stays open.
    if (pipe2(errors, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, errors[1], 2);
    // Taken after the environment and file actions are ready, so that preparation is not counted.
    const Clock::time_point started = Clock::now();
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // With this copy closed, a program that exits early ends the read with 0, and the loop stops
    // without waiting for the deadline.
    close(errors[1]);
    if (spawned != 0) {
        close(errors[0]);
        throw std::runtime_error("the program could not be started");
    }
    std::string text;
    Start start;
    const Clock::time_point deadline = started + std::chrono::seconds(30);
    while (start.line.empty() && Clock::now() < deadline) {
        pollfd wait{errors[0], POLLIN, 0};
        // Waiting at most a second at a time lets the loop check the 30-second deadline even when
        // the program writes nothing.
        if (poll(&wait, 1, 1000) <= 0)
            continue;
        char chunk[4096];
        const ssize_t got = read(errors[0], chunk, sizeof chunk);
        if (got <= 0)
            break;
        text.append(chunk, static_cast<std::size_t>(got));
        const std::size_t at = text.find(kFirstPageLine);
        // The line may arrive in several reads, so it is taken only once its newline is there. The
        // time is read at that moment, before the program is ended.
        if (at != std::string::npos && text.find('\n', at) != std::string::npos) {
            start.seconds = std::chrono::duration<double>(Clock::now() - started).count();
            start.line = text.substr(at, text.find('\n', at) - at);
        }
    }
    // The program is killed without an orderly shutdown, then reaped, so two starts never overlap
    // and no zombie remains.
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    close(errors[0]);
    if (start.line.empty())
        throw std::runtime_error("the program never showed its first page:\n" + text);
    return start;
}

void BM_StartupToFirstJournalPage(benchmark::State& state) {
    Rig& r = rig();
    startOnce(r);  // the files the program reads are in the page cache from now on
    double programMs = 0;
    int rows = 0;
    for (auto _ : state) {
        Start start = startOnce(r);
        // With UseManualTime this value is the iteration's time, so killing and reaping the
        // program do not count.
        state.SetIterationTime(start.seconds);
        long long ms = 0;
        // The text after the prefix gives both numbers: "212 ms, 20 rows" sets ms to 212 and rows
        // to 20, and sscanf returns 2.
        if (std::sscanf(start.line.c_str() + std::string(kFirstPageLine).size(), "%lld ms, %d rows",
                        &ms, &rows) != 2)
            state.SkipWithError(("unexpected line: " + start.line).c_str());
        programMs += static_cast<double>(ms);
    }
    // The sum is divided by the iterations: 2,000 ms over 10 starts is reported as 200.
    state.counters["program_ms"] =
        benchmark::Counter(programMs, benchmark::Counter::kAvgIterations);
    state.counters["rows"] = rows;
    // The row count is that of the last start. An empty page is an error, because its time would
    // not include drawing documents.
    if (rows == 0)
        state.SkipWithError("the first page showed no rows");
}
BENCHMARK(BM_StartupToFirstJournalPage)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(10);

}  // namespace
