// The suite's command line against the real program: Kordon started as its
// own process on the offscreen platform, with a test provider made by
// kordon-pki and the gateway stand as a process. Each form is checked by its
// exit code, the files it leaves, the answer it leaves on the clipboard
// ("temp/clipboard.txt" beside the program in a run without a screen) and
// what reached the stand.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "base/Guid.h"
#include "e2e/GatewayStandProcess.h"
#include "support/ProgramRun.h"
#include "support/ScriptedPrompts.h"
#include "support/TemporaryFolder.h"
#include "transport/GatewayClient.h"
#include "transport/HttpTransport.h"

// Starts an installed program with argument lists from none to nineteen parameters and compares
// its exit code, standard error and clipboard file with what the stand reports. The fixture
// prepares the provider, certificate, stand and folders; install then lays out a program folder
// whose settings lead to that stand. Started wraps the process: run uses it to wait for the end,
// and some tests hold it directly to look at a program that is still running. standRequests and
// advance speak to the stand over HTTP from the test itself, to fetch the expected values and to
// move its clock.
extern char** environ;

namespace kordon::testing {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr const char* kDeclarantUnp = "291456789";  // the УНП of the stand's first user
constexpr const char* kCustomsPost = "06536";
constexpr const char* kSettingsCaption = "Настройки ЭЦП";

// Text without a line break is returned whole, because find_first_of then gives npos.
std::string firstLine(const std::string& text) {
    return text.substr(0, text.find_first_of("\r\n"));
}

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// A program started in the background with its own environment, its output
// in files; waited for with a deadline and killed when it overstays.
class Started {
public:
    // Builds the argument and environment blocks and spawns at once. A failed start throws
    // nothing: pid_ stays -1 and wait() answers nullopt.
    Started(const fs::path& executable, const std::vector<std::string>& args,
            const std::map<std::string, std::string>& environment, const fs::path& outputFolder)
        : out_(outputFolder / "out.txt"), err_(outputFolder / "err.txt") {
        // Owns the strings that argv points into, so it must not change once the pointers are
        // taken. The first one is the full path, by which the program finds its installation.
        std::vector<std::string> arguments{executable.string()};
        arguments.insert(arguments.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (auto& argument : arguments)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        // A map leaves one value per name, so a variable given by the test replaces the inherited
        // one instead of standing beside it.
        std::map<std::string, std::string> merged;
        for (char** entry = environ; *entry != nullptr; ++entry) {
            const std::string line = *entry;
            // Cut at the first "=", so "A=b=c" is the name A with the value "b=c".
            const std::size_t equals = line.find('=');
            if (equals != std::string::npos)
                merged[line.substr(0, equals)] = line.substr(equals + 1);
        }
        // An empty value sets the variable to empty; it does not remove it.
        for (const auto& [name, value] : environment)
            merged[name] = value;
        std::vector<std::string> lines;
        for (const auto& [name, value] : merged)
            lines.push_back(name + "=" + value);
        // Filled only after lines is complete: a vector that grows moves its strings, and pointers
        // taken earlier would be left dangling.
        std::vector<char*> envp;
        for (auto& line : lines)
            envp.push_back(line.data());
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // Standard input is at its end from the start, so the program cannot wait for a terminal.
        // Output goes to files, so no unread pipe can hold the program up and the text can be read
        // during the run.
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
        posix_spawn_file_actions_addopen(&actions, 2, err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
        // posix_spawn returns its error number, and after a failure the content of pid_ is
        // unspecified, hence the reset.
        if (posix_spawn(&pid_, executable.c_str(), &actions, nullptr, argv.data(), envp.data()) !=
            0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    // Ends and reaps a child nobody waited for, such as a window left open on purpose or by a
    // failed assertion.
    ~Started() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }

    // The exit code; nullopt when it did not end in time (it is killed then).
    std::optional<int> wait(std::chrono::seconds limit = std::chrono::seconds(120)) {
        // The steady clock keeps the deadline right even if the system time is changed during the
        // run.
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (pid_ > 0) {
            int status = 0;
            // WNOHANG returns 0 while the child runs, so the loop looks every 50 ms instead of
            // blocking past the deadline.
            const pid_t ended = ::waitpid(pid_, &status, WNOHANG);
            if (ended == pid_) {
                // The child is reaped now and its number may be given to another process, so the
                // destructor must not signal it.
                pid_ = -1;
                // A program ended by a signal gives -1, which no exit code can equal, while
                // nullopt stands for running out of time.
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            // Checked after waitpid, so a program that ended just in time still gives its exit
            // code.
            if (std::chrono::steady_clock::now() > deadline) {
                ::kill(pid_, SIGKILL);
                ::waitpid(pid_, nullptr, 0);
                pid_ = -1;
                return std::nullopt;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        // Reached when the start failed or the child was reaped earlier: a second wait does not
        // repeat the first one's code.
        return std::nullopt;
    }
    bool running() const { return pid_ > 0 && ::kill(pid_, 0) == 0; }
    // Reads the file anew on each call, so during the run it gives what has been written so far.
    std::string err() const { return readFileBytes(err_); }

private:
    fs::path out_;
    fs::path err_;
    // Positive only while there is a child to reap; -1 before the start, after a failed start and
    // once wait() has reaped it.
    pid_t pid_ = -1;
};

class CommandLine : public ::testing::Test {
protected:
    void SetUp() override {
        // The PIN reaches the program by inheritance: Started copies this process's environment
        // before adding its own variables.
        pin_ = newGuid();
        setenv("KORDON_PIN", pin_.c_str(), 1);
        // The provider where the program looks for it: $XDG_DATA_HOME/kordon/provider.
        provider_ = folder_.path() / "data" / "kordon" / "provider";
        fs::create_directories(provider_.parent_path());
        ProgramRun authority = runProgram(KORDON_PKI, {"init", provider_.string()}, scratch_);
        // A failed ASSERT ends SetUp and keeps the test body from running, so the tests may rely
        // on every member being set.
        ASSERT_EQ(authority.exitCode, 0) << authority.err;
        ProgramRun issued = runProgram(
            KORDON_PKI,
            {"issue", provider_.string(), "--unp", kDeclarantUnp, "--name", "Петров Пётр Петрович"},
            scratch_);
        ASSERT_EQ(issued.exitCode, 0) << issued.err;
        // Goes into the settings file that install writes and into the long forms as a parameter.
        serial_ = firstLine(issued.out);

        stand_ = std::make_unique<GatewayStandProcess>(folder_.path() / "stand");
        stand_->trustAuthority(firstLine(authority.out));
        stand_->useSchemas(schemaDir());
        stand_->start();

        runtime_ = folder_.path() / "run";
        fs::create_directories(runtime_);
        // Replaces whatever the umask left with access for the owner alone, as a folder named by
        // XDG_RUNTIME_DIR must have.
        fs::permissions(runtime_, fs::perms::owner_all, fs::perm_options::replace);
        in_ = folder_.path() / "in";
        fs::create_directories(in_);
    }

    // Runs even after a SetUp that failed before the stand was made, hence the null check. The
    // stand's stop is part of each test's result.
    void TearDown() override {
        if (stand_ && stand_->running()) {
            EXPECT_TRUE(stand_->stop());
        }
    }

    // An installation of the program under `name` with its settings file.
    fs::path install(const std::string& name, const std::string& extraSettings = "") {
        // The folder and the executable both take the name, so "Kordon" and "Signer" have
        // settings, temp files and clipboard answers of their own. The name matters to the tests:
        // three parameters sign under "Signer" but only preset the file under "Kordon".
        const fs::path folder = folder_.path() / ("install-" + name);
        fs::create_directories(folder);
        const fs::path executable = folder / name;
        // A link of its own: the program finds its installation through its path.
        std::error_code linked;
        fs::create_hard_link(KORDON_EXECUTABLE, executable, linked);
        // Hard links do not work across file systems; a copy serves the same purpose there.
        if (linked)
            fs::copy_file(KORDON_EXECUTABLE, executable, fs::copy_options::overwrite_existing);
        fs::create_directory_symlink(schemaDir(), folder / "XSD");
        const StandCredentials& user = stand_->credentials();
        writeFile(folder / "Shlagbaum.ini",
                  "[CERT]\r\nSERIALNOMER=" + serial_ +
                      "\r\n[OAIS]\r\nWEB_SERVICE_URL=" + stand_->baseUrl() +
                      "\r\nTokenISZL=" + user.token + "\r\nUserIdServiceOAIS=" + user.userId +
                      "\r\nFileIn_Del=0\r\nLimit=20\r\n[FILE]\r\nIN=" + in_.string() +
                      "\r\n[Kordon]\r\nCHECK_UPDATE=0\r\n" + extraSettings);
        return executable;
    }

    // With the default consent KORDON_CONSENT is present but empty, and a sending run then ends
    // with exit code 1 and sends nothing. The data folder is the one that holds the provider made
    // in SetUp.
    std::map<std::string, std::string> environment(const std::string& consent = "") const {
        return {{"QT_QPA_PLATFORM", "offscreen"},
                {"XDG_DATA_HOME", (folder_.path() / "data").string()},
                {"XDG_RUNTIME_DIR", runtime_.string()},
                {"KORDON_CONSENT", consent}};
    }

    // Runs the program to its end.
    struct Ended {
        // Empty after a timeout or a failed start, so a comparison with any number fails in those
        // cases too.
        std::optional<int> exitCode;
        std::string err;
    };
    Ended run(const fs::path& executable, const std::vector<std::string>& args,
              const std::string& consent = "",
              std::map<std::string, std::string> extraEnvironment = {}) {
        std::map<std::string, std::string> env = environment(consent);
        // merge keeps the entries already present: extra variables such as KORDON_TOKEN are added,
        // but one of the four names above would keep its value.
        env.merge(extraEnvironment);
        TemporaryFolder output;
        Started program(executable, args, env, output.path());
        Ended ended;
        // Waiting comes first so that the error text is complete, and it is read before the output
        // folder goes away with this function.
        ended.exitCode = program.wait();
        ended.err = program.err();
        return ended;
    }

    // The marker tells a run that left no answer from one that left an empty answer, which is a
    // valid result of a lookup without a match.
    static std::string clipboard(const fs::path& executable) {
        const fs::path file = executable.parent_path() / "temp" / "clipboard.txt";
        if (!fs::exists(file))
            return "<no clipboard file>";
        return readFileBytes(file);
    }

    // A copy of the shared R.055 declaration in the input folder, named by a new GUID.
    std::pair<std::string, std::string> declaration() {
        // The stand lists a sent file under this GUID, so a test can pick out its own document
        // among the others.
        const std::string guid = newGuid();
        const std::string name = guid + ".xml";
        writeFile(in_ / name,
                  readFileBytes(testDataDir() / "documents" / "goods-declaration-r055.xml"));
        return {guid, name};
    }

    // The declarant's requests on the stand, by the document's GUID.
    std::map<std::string, json> standRequests() {
        std::map<std::string, json> rows;
        TemporaryFolder logs;
        ScriptedPrompts prompts;
        ManualClock clock{std::chrono::system_clock::now()};
        transport::TransportLog log(logs.file("log.txt"), clock);
        transport::HttpTransport http(log, prompts);
        const StandCredentials credentials = stand_->credentials();
        transport::GatewayClient client(http, [credentials] {
            return transport::GatewayCredentials{credentials.token, credentials.userId};
        });
        transport::GatewayUrls urls(stand_->baseUrl());
        transport::HttpAnswer answer = client.sendGatewayRequest(
            urls.listBySendingDate(0, 100), transport::GatewayRequestKind::Get);
        EXPECT_EQ(answer.ResultCode, 200);
        // The EXPECT above has already failed the test, so an empty map cannot let a check for
        // "nothing sent" pass unnoticed. It only avoids parsing an error page as JSON.
        if (answer.ResultCode != 200)
            return rows;
        const json list = json::parse(answer.HTTP_Document);
        for (const auto& row : list["requests"])
            rows[row["file_guid"].get<std::string>()] = row;
        return rows;
    }

    // Moves the stand's clock only, and the steps add up: 15, 35 and 120 seconds put it 170
    // seconds ahead.
    void advance(int seconds) {
        TemporaryFolder empty;
        transport::HttpRequest request;
        const std::string& base = stand_->baseUrl();
        // The first slash after "//" ends the host, so the base address loses its path and the
        // administration path takes its place.
        request.URL = base.substr(0, base.find('/', base.find("//") + 2)) +
                      "/StandAdmin/clock/advance?seconds=" + std::to_string(seconds);
        request.Method = "POST";
        request.Header = {"Authorization: Bearer " + stand_->credentials().adminToken,
                          std::string(transport::kClientContentType)};
        // The seconds travel in the address; the file only gives the POST a body of one byte.
        request.FileToPost = empty.write("empty.txt", "-");
        ScriptedPrompts prompts;
        ManualClock clock{std::chrono::system_clock::now()};
        transport::TransportLog log(empty.file("log.txt"), clock);
        transport::HttpTransport http(log, prompts);
        ASSERT_EQ(http.executeHttpMethod(request).ResultCode, 200);
    }

    // Sends a fresh declaration through the 4-parameter form; its GUID.
    std::string sendDeclaration(const fs::path& executable) {
        // The GUID is returned even when the run failed, since EXPECT does not stop; callers
        // notice at their next look at the stand.
        auto [guid, name] = declaration();
        Ended sent = run(executable, {"DT", in_.string(), name, kCustomsPost}, "ConfirmSend");
        EXPECT_EQ(sent.exitCode, 0) << sent.err;
        return guid;
    }

    // Binary mode writes the bytes as given, which keeps the CRLF line ends of the settings and
    // the zero byte of the damaged archive. An existing file is replaced.
    static void writeFile(const fs::path& file, const std::string& text) {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out << text;
        ASSERT_TRUE(out.good()) << file;
    }

    // Declared first and so destroyed last, after the stand that keeps its data inside it.
    TemporaryFolder folder_;
    TemporaryFolder scratch_;
    std::string pin_;
    fs::path provider_;
    fs::path runtime_;
    fs::path in_;
    std::string serial_;
    std::unique_ptr<GatewayStandProcess> stand_;
};

TEST_F(CommandLine, SettingsWordOpensTheDialogAndAnyOtherSingleWordEnds) {
    const fs::path kordon = install("Kordon");
    // Both spellings must open the dialog, so the word is read without regard to case.
    for (const std::string word : {"SETTINGS", "settings"}) {
        Ended ended = run(kordon, {word});
        EXPECT_EQ(ended.exitCode, 0) << ended.err;
        // The run has no screen, so the window is known by the line with its caption on the
        // standard error.
        EXPECT_TRUE(contains(ended.err, "window: ") && contains(ended.err, kSettingsCaption))
            << word << ": " << ended.err;
    }
    Ended other = run(kordon, {"anything"});
    EXPECT_EQ(other.exitCode, 0) << other.err;
    // Another word takes the same "settings and exit" form, as the next check shows, but opens no
    // window.
    EXPECT_FALSE(contains(other.err, "window:")) << other.err;
    EXPECT_TRUE(contains(other.err, "command line: 1 parameter, settings and exit")) << other.err;

    // A word that reads like one of Qt's own options is the suite's parameter
    // all the same: counted, and the run ends like any other single word.
    TemporaryFolder output;
    // Held directly rather than through run() to allow 60 seconds instead of 120. An empty result
    // of wait() is not equal to 0, so a hanging program fails here.
    Started reversed(kordon, {"-reverse"}, environment(), output.path());
    EXPECT_EQ(reversed.wait(std::chrono::seconds(60)), 0) << reversed.err();
    EXPECT_TRUE(contains(reversed.err(), "command line: 1 parameter, settings and exit"))
        << reversed.err();
}

// A damaged archive beside the program: the start-up says where it went and
// goes on with a new archive, whose window is pictured with the rest.
TEST_F(CommandLine, ADamagedArchiveNeverStopsTheStartUp) {
    const fs::path kordon = install("Kordon");
    const fs::path archiveFile = kordon.parent_path() / "KordonArchive.sqlite";
    using namespace std::string_literals;
    // The s suffix keeps the text beyond the zero byte, where a plain literal would be cut. The
    // first 16 bytes are the header of a real SQLite file and the rest is not, so a look at the
    // header alone would not reveal the damage.
    const std::string damaged = "SQLite format 3\0это не архив, а обрывок файла"s;
    writeFile(archiveFile, damaged);
    const fs::path shots = folder_.path() / "shots";
    Ended ended = run(kordon, {"--screenshots", shots.string()});
    EXPECT_EQ(ended.exitCode, 0) << ended.err;
    EXPECT_TRUE(contains(ended.err, "Файл архива " + archiveFile.string() + " повреждён ("))
        << ended.err;
    // The full name is not known beforehand, so the file set aside is searched for by its prefix.
    std::vector<fs::path> aside;
    for (const auto& entry : fs::directory_iterator(kordon.parent_path()))
        if (entry.path().filename().string().starts_with("KordonArchive.sqlite.damaged-"))
            aside.push_back(entry.path());
    // Exactly one: the damaged file is kept, and the new archive is not set aside in its turn.
    ASSERT_EQ(aside.size(), 1u) << ended.err;
    // The old content must survive unchanged, so the file may be moved away but not repaired or
    // rewritten.
    EXPECT_EQ(readFileBytes(aside[0]), damaged);
    EXPECT_TRUE(fs::exists(shots / "main-window.png")) << ended.err;
    EXPECT_TRUE(fs::exists(shots / "archive-window.png")) << ended.err;
}

TEST_F(CommandLine, ThreeParametersSignUnderAnotherNameOnly) {
    const fs::path signer = install("Signer");
    auto [guid, name] = declaration();
    Ended signedRun = run(signer, {"dtt", in_.string(), name});
    EXPECT_EQ(signedRun.exitCode, 0) << signedRun.err;
    // "dtt" is not a kind word: the kind is 14 until the run detects the file's own.
    EXPECT_TRUE(contains(signedRun.err, "kind 14 (docError)")) << signedRun.err;
    // The signed copy goes to the Out folder below the input folder, under the same GUID.
    EXPECT_TRUE(fs::exists(in_ / "Out" / (guid + ".sgn.xml"))) << signedRun.err;
    EXPECT_TRUE(contains(signedRun.err, "ДОКУМЕНТ ПОДПИСАН!")) << signedRun.err;

    // Under the product's own name the file is only preset; the window stays
    // until the outside request closes it.
    const fs::path kordon = install("Kordon");
    auto [otherGuid, otherName] = declaration();
    TemporaryFolder output;
    // Not run through run(), which would wait for an end that comes only when the tool asks.
    Started program(kordon, {"DTT", in_.string(), otherName}, environment(), output.path());
    ProgramRun asked;
    // The socket answers only once the window is up, so early attempts may fail. With 200 pauses
    // of 100 ms the test allows at least 20 seconds for the start.
    for (int attempt = 0; attempt < 200; ++attempt) {
        asked = runProgram(
            KORDON_TOOL, {"ask-reg-no", "--socket", (runtime_ / "kordon" / "main-window").string()},
            scratch_);
        if (asked.exitCode == 0 || !program.running())
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    // The request that succeeds also closes the window, so the wait that follows should be short.
    EXPECT_EQ(asked.exitCode, 0) << asked.err << program.err();
    EXPECT_EQ(program.wait(), 0) << program.err();
    // In capitals the word is a kind of its own, 6, where "dtt" above gave 14.
    EXPECT_TRUE(contains(program.err(), "kind 6 (")) << program.err();
    EXPECT_FALSE(fs::exists(in_ / "Out" / (otherGuid + ".sgn.xml")));
}

TEST_F(CommandLine, SendingFormSignsAndSendsAndAnswersTheRequestId) {
    const fs::path kordon = install("Kordon");
    auto [guid, name] = declaration();
    Ended declined = run(kordon, {"DT", in_.string(), name, kCustomsPost});
    // Without consent the run ends with 1, and the stand must not know the document. The same file
    // is then sent by the next run, so a declined send leaves it usable.
    EXPECT_EQ(declined.exitCode, 1) << "the send was not consented to\n" << declined.err;
    EXPECT_EQ(standRequests().count(guid), 0u);

    Ended sent = run(kordon, {"DT", in_.string(), name, kCustomsPost}, "ConfirmSend");
    EXPECT_EQ(sent.exitCode, 0) << sent.err;
    const auto requests = standRequests();
    // An ASSERT, because at() below would throw for a missing GUID.
    ASSERT_EQ(requests.count(guid), 1u) << sent.err;
    // The answer is the request's id as plain decimal digits, the number the stand itself gave.
    EXPECT_EQ(clipboard(kordon), std::to_string(requests.at(guid)["id"].get<std::int64_t>()));
    EXPECT_EQ(requests.at(guid)["pto_code"], kCustomsPost);
}

TEST_F(CommandLine, LookupAnswersWithAndWithoutReleaseDate) {
    const fs::path kordon = install("Kordon");
    const std::string guid = sendDeclaration(kordon);
    advance(15);
    advance(35);  // registered, not released yet
    // The stand's own record is the yardstick for the clipboard; the number is read after 50
    // seconds of its clock.
    std::string regNo = standRequests()[guid]["reg_no"].get<std::string>();
    ASSERT_FALSE(regNo.empty());

    // Lower case and a trailing "#": read upper-cased, an answer run.
    std::string lowered = "reg_no=" + regNo + "#";
    // The cast matters: tolower is undefined for a negative char. The key and the number are both
    // lowered, so the program has to restore both.
    for (char& c : lowered)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    Ended registered = run(kordon, {"DT", lowered});
    EXPECT_EQ(registered.exitCode, 0) << registered.err;
    // With no release yet, the answer is the registration number and one "#" with nothing after
    // it.
    EXPECT_EQ(clipboard(kordon), regNo + "#") << registered.err;

    advance(120);  // released
    const json row = standRequests()[guid];
    const std::string appNo = row["app_no"].get<std::string>();
    ASSERT_FALSE(appNo.empty());
    Ended released = run(kordon, {"DT", "GUID_NO=" + guid + "#"});
    EXPECT_EQ(released.exitCode, 0) << released.err;
    const std::string answer = clipboard(kordon);
    // The full answer has three parts with two separators: registration number, release number,
    // date.
    ASSERT_EQ(std::count(answer.begin(), answer.end(), '#'), 2) << answer;
    // The 2 counts the two "#" signs; the same sum is where the date starts in the next step.
    EXPECT_EQ(answer.substr(0, regNo.size() + appNo.size() + 2), regNo + "#" + appNo + "#");
    const std::string date = answer.substr(regNo.size() + appNo.size() + 2);
    // Ten characters with dots at positions 2 and 5: two, two and four characters. The value
    // itself is left open, since it depends on the stand's clock.
    EXPECT_EQ(date.size(), 10u) << answer;
    EXPECT_EQ(date[2], '.');
    EXPECT_EQ(date[5], '.');

    // The 5-parameter form with the user id; the release number by its own key.
    Ended byRelease =
        run(kordon, {"DT", "APP_NO=" + appNo + "#", stand_->credentials().userId, "x", "y"});
    EXPECT_EQ(byRelease.exitCode, 0) << byRelease.err;
    // Searching by the release number must give the same text as searching by the GUID, date
    // included.
    EXPECT_EQ(clipboard(kordon), answer);

    // No match: an empty answer and exit code 0.
    Ended none = run(kordon, {"DT", "REG_NO=BY/000000000#"});
    EXPECT_EQ(none.exitCode, 0) << none.err;
    // The file still held the previous answer, so an empty text shows that this run replaced it.
    EXPECT_EQ(clipboard(kordon), "");
}

// The long forms: 19 parameters answer with the selector; 18 sign and send
// with the token taken from the environment.
std::vector<std::string> longForm(int count, const std::string& kind, const std::string& file,
                                  const std::string& serial, const fs::path& settingsFile) {
    // Unset places stay empty. The count must be at least 12, because index 11 is written for each
    // form; callers fill the places from 13 on, whose meaning depends on the form.
    std::vector<std::string> parameters(static_cast<std::size_t>(count), "");
    parameters[0] = kind;
    parameters[1] = file;
    parameters[2] = serial;
    parameters[3] = "ГосСУОК";
    parameters[4] = "https://portal.example/";
    parameters[11] = settingsFile.string();
    return parameters;
}

TEST_F(CommandLine, LongFormsSignSendAndAnswer) {
    const fs::path signer = install("Signer");
    const fs::path longSettings = folder_.path() / "long.ini";
    writeFile(longSettings, "[Sign]\r\nSignatureNorim=1\r\nCanonL=1\r\n");

    // 13: sign and exit under another name.
    auto [signedGuid, signedName] = declaration();
    Ended signedRun =
        run(signer, longForm(13, "DT", (in_ / signedName).string(), serial_, longSettings));
    EXPECT_EQ(signedRun.exitCode, 0) << signedRun.err;
    // Index 12, the last of the 13, stays empty, and no consent is given: this form signs and
    // sends nothing.
    EXPECT_TRUE(fs::exists(in_ / "Out" / (signedGuid + ".sgn.xml"))) << signedRun.err;

    // 18: the installation's settings have another user's credentials; the
    // command line's user id and token (from KORDON_TOKEN) send.
    const fs::path kordon = install("Kordon");
    {
        const StandCredentials& user = stand_->credentials();
        std::string ini = readFileBytes(kordon.parent_path() / "Shlagbaum.ini");
        // With the settings' token spoiled, the send can succeed only with the one given in the
        // environment.
        ini.replace(ini.find(user.token), user.token.size(), "wrong-token");
        writeFile(kordon.parent_path() / "Shlagbaum.ini", ini);
    }
    auto [guid, name] = declaration();
    std::vector<std::string> sending =
        longForm(18, "DT", (in_ / name).string(), serial_, longSettings);
    // Indexes count from 0, so this is the fourteenth parameter. In the 18-parameter form the
    // customs post follows it, and "-" in the last place points to KORDON_TOKEN.
    sending[13] = stand_->credentials().userId;
    sending[14] = kCustomsPost;
    sending[15] = "0";
    sending[16] = "20";
    sending[17] = "-";
    Ended sent =
        run(kordon, sending, "ConfirmSend", {{"KORDON_TOKEN", stand_->credentials().token}});
    EXPECT_EQ(sent.exitCode, 0) << sent.err;
    const auto requests = standRequests();
    ASSERT_EQ(requests.count(guid), 1u) << sent.err;
    EXPECT_EQ(clipboard(kordon), std::to_string(requests.at(guid)["id"].get<std::int64_t>()));
    // The token is written to no log.
    EXPECT_FALSE(contains(sent.err, stand_->credentials().token));
    // Goes through the subfolders as well. The clipboard file is left out because it holds the
    // answer and is no log.
    for (const auto& entry : fs::recursive_directory_iterator(kordon.parent_path() / "temp")) {
        if (entry.is_regular_file() && entry.path().filename() != "clipboard.txt") {
            EXPECT_FALSE(contains(readFileBytes(entry.path()), stand_->credentials().token))
                << entry.path();
        }
    }

    // 18 with "-" and no KORDON_TOKEN: refused with its message, nothing sent
    // with an empty token.
    {
        // Consent is given here, so only the missing token can stop the send.
        auto [unsentGuid, unsentName] = declaration();
        std::vector<std::string> lacking =
            longForm(18, "DT", (in_ / unsentName).string(), serial_, longSettings);
        lacking[13] = stand_->credentials().userId;
        lacking[14] = kCustomsPost;
        lacking[15] = "0";
        lacking[16] = "20";
        lacking[17] = "-";
        Ended refused = run(kordon, lacking, "ConfirmSend");
        // Exit code 2 sets this refusal apart from a send without consent, which ends with 1.
        EXPECT_EQ(refused.exitCode, 2) << refused.err;
        EXPECT_TRUE(contains(refused.err, "переменная окружения KORDON_TOKEN не задана"))
            << refused.err;
        EXPECT_EQ(standRequests().count(unsentGuid), 0u) << refused.err;
    }

    // 19: a lookup answering with the release number or the numbers.
    advance(15);
    // Together with the steps around it this makes 170 seconds, after which the document sent
    // above has both a registration and a release number.
    advance(35);
    advance(120);
    const json row = standRequests()[guid];
    // The file is empty because a lookup signs nothing. Index 14, the customs post in the
    // 18-parameter form, now names the number wanted; the token stands at 17 and the search key at
    // 18.
    std::vector<std::string> lookup = longForm(19, "DT", "", serial_, longSettings);
    lookup[13] = stand_->credentials().userId;
    lookup[14] = "app_no";
    lookup[17] = stand_->credentials().token;
    lookup[18] = "rq_id=" + std::to_string(row["id"].get<std::int64_t>());
    Ended byApp = run(kordon, lookup);
    EXPECT_EQ(byApp.exitCode, 0) << byApp.err;
    // The "app_no" selector answers with the bare release number, without a "#".
    EXPECT_EQ(clipboard(kordon), row["app_no"].get<std::string>());
    lookup[14] = "reg_no";
    Ended byReg = run(kordon, lookup);
    EXPECT_EQ(byReg.exitCode, 0) << byReg.err;
    // Only the start is compared, the registration number and its "#"; the added 1 is that sign.
    EXPECT_EQ(clipboard(kordon).substr(0, row["reg_no"].get<std::string>().size() + 1),
              row["reg_no"].get<std::string>() + "#");
}

TEST_F(CommandLine, OutsideRequestAnswersTheCurrentRowAndClosesTheWindow) {
    const fs::path kordon = install("Kordon");
    const std::string guid = sendDeclaration(kordon);
    advance(15);
    advance(35);
    const std::string regNo = standRequests()[guid]["reg_no"].get<std::string>();
    ASSERT_FALSE(regNo.empty());
    // A lookup without "#": the window stays open showing the result.
    TemporaryFolder output;
    // Without the closing "#" the program does not end by itself, so it is held here while the
    // tool asks it.
    Started program(kordon, {"DT", "GUID_NO=" + guid}, environment(), output.path());
    ProgramRun asked;
    for (int attempt = 0; attempt < 200; ++attempt) {
        asked = runProgram(
            KORDON_TOOL, {"ask-reg-no", "--socket", (runtime_ / "kordon" / "main-window").string()},
            scratch_);
        if (asked.exitCode == 0 || !program.running())
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    // Must hold before the next lines: without a successful request there is no number to compare,
    // and the wait would last until its deadline.
    ASSERT_EQ(asked.exitCode, 0) << asked.err << program.err();
    EXPECT_EQ(firstLine(asked.out), regNo);
    // Having answered, the program closes its window and ends by itself with 0; nothing kills it.
    EXPECT_EQ(program.wait(), 0) << program.err();
    // The number is left on the clipboard too, as shown in the row and without a "#".
    EXPECT_EQ(clipboard(kordon), regNo);
    // The socket's folder is its owner's alone.
    struct stat status {};
    ASSERT_EQ(::stat((runtime_ / "kordon").c_str(), &status), 0);
    // The mask 077 selects the rights of the group and of others: a mode of 0700 gives 0, while
    // 0750 would give 050 and fail.
    EXPECT_EQ(status.st_mode & 077, 0u);
    // Nobody listens any more.
    ProgramRun late = runProgram(
        KORDON_TOOL, {"ask-reg-no", "--socket", (runtime_ / "kordon" / "main-window").string()},
        scratch_);
    // With the program gone the tool must report failure through its exit code, not answer with an
    // old number.
    EXPECT_EQ(late.exitCode, 2) << late.out;
}

// Started without parameters and KORDON_REPORT_FIRST_PAGE set, the program
// tells on the standard error when the journal's first page is drawn, with
// the rows it shows: the stand's documents, the newest first page of them.
TEST_F(CommandLine, FirstJournalPageIsReportedWhenAskedFor) {
    const fs::path kordon = install("Kordon");
    sendDeclaration(kordon);
    sendDeclaration(kordon);
    // Counted on the stand, so the expected number of rows follows what really arrived.
    const std::size_t onStand = standRequests().size();
    ASSERT_GE(onStand, 2u);
    for (const bool asked : {true, false}) {
        SCOPED_TRACE(asked ? "asked" : "not asked");
        std::map<std::string, std::string> env = environment();
        if (asked)
            env["KORDON_REPORT_FIRST_PAGE"] = "1";
        TemporaryFolder output;
        // The window stays open; the destructor kills the program at the end of each pass, before
        // its output folder is removed.
        Started program(kordon, {}, env, output.path());
        const std::string line = "first journal page shown after ";
        // Not asked, the program is given the time the asked one took at most.
        const int attempts = asked ? 300 : 40;
        // Waits for the end of the reported line, not its beginning, so the numbers are not read
        // from a half-written line. That allows 30 seconds of pauses when asked; when not asked
        // the condition should never come true, and the full 4 seconds pass.
        for (int attempt = 0; attempt < attempts && !contains(program.err(), " rows\n"); ++attempt)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const std::string err = program.err();
        ASSERT_TRUE(program.running()) << err;
        if (!asked) {
            EXPECT_FALSE(contains(err, line)) << err;
            continue;
        }
        const std::size_t at = err.find(line);
        ASSERT_NE(at, std::string::npos) << err;
        // Starting at -1 keeps a value that was not read from passing for a result.
        long long ms = -1;
        int rows = -1;
        // Both numbers must be read for sscanf to return 2; the text is taken from right behind
        // the fixed words.
        ASSERT_EQ(std::sscanf(err.c_str() + at + line.size(), "%lld ms, %d rows", &ms, &rows), 2)
            << err;
        EXPECT_GT(ms, 0);
        // A page holds at most 20 rows, the Limit that install writes into the settings; with two
        // documents on the stand, 2 are expected.
        EXPECT_EQ(rows, static_cast<int>(std::min<std::size_t>(onStand, 20)));
    }
}

}  // namespace
}  // namespace kordon::testing
