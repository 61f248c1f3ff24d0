// The local archive on the user's road: kordon-tool sends documents to the
// gateway stand run as its own process and follows them to their final
// statuses; with the stand stopped the journal and the notices come from the
// archive, and its zip holds the documents exactly as the stand received
// them. A batch killed with SIGKILL at a random moment leaves every send the
// stand acknowledged in the archive.

#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zip.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "archive/Archive.h"
#include "base/Guid.h"
#include "e2e/GatewayStandProcess.h"
#include "support/ProgramRun.h"
#include "support/ScriptedPrompts.h"
#include "support/TemporaryFolder.h"
#include "transport/HttpTransport.h"

namespace kordon::testing {
namespace {

namespace fs = std::filesystem;

// Runs the command-line tool against a gateway stand and compares three views of the same
// documents: what the tool prints, what the stand's database holds and what the archive file
// returns. The fixture issues a certificate and starts the stand before writing the settings file,
// which needs the certificate's serial and the stand's address and credentials. standRecords
// supplies the expected bytes and statuses, while tabbedLines and zipEntries take the tool's
// output apart. All tool runs of one test share one archive file, so whatever an online run stored
// is what a later offline run can show.
std::string firstLine(const std::string& text) {
    return text.substr(0, text.find_first_of("\r\n"));
}

// A row counts only once its newline is found, so an unfinished last line is dropped. "a\tb\n"
// gives one row of two fields, and an empty line gives one empty field, so back() is valid on any
// row.
std::vector<std::vector<std::string>> tabbedLines(const std::string& text) {
    std::vector<std::vector<std::string>> rows;
    std::size_t start = 0;
    for (std::size_t at; (at = text.find('\n', start)) != std::string::npos; start = at + 1) {
        std::vector<std::string> fields;
        const std::string line = text.substr(start, at - start);
        std::size_t from = 0;
        for (std::size_t tab; (tab = line.find('\t', from)) != std::string::npos; from = tab + 1)
            fields.push_back(line.substr(from, tab - from));
        // The text after the last tab is a field too, even when empty: "a\t\t" gives "a" and two
        // empty fields, which keeps the columns in place.
        fields.push_back(line.substr(from));
        rows.push_back(fields);
    }
    return rows;
}

// The stand's own record, read from its database: each request's id, status
// and the bytes it received (message type 0), and its notices' bodies.
struct Received {
    // The archive is searched by this in the kill test; the map that holds the record is keyed by
    // the request id instead.
    std::string guid;
    int status = 0;
    std::string source;
    std::vector<std::string> notices;
};

// Keyed by the request id in decimal, the form in which the tool prints it after a send. The inner
// join leaves out a request that has no messages.
std::map<std::string, Received> standRecords(const fs::path& dataFolder) {
    std::map<std::string, Received> records;
    sqlite3* db = nullptr;
    // Read-only mode makes a missing database an error instead of creating an empty one. The check
    // is an EXPECT because ASSERT cannot be used in a function that returns a value.
    EXPECT_EQ(
        sqlite3_open_v2((dataFolder / "stand.db").c_str(), &db, SQLITE_OPEN_READONLY, nullptr),
        SQLITE_OK);
    // The stand may be writing at this moment; a locked database is retried for up to 10 seconds
    // before the call fails.
    sqlite3_busy_timeout(db, 10000);
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(
        db,
        "SELECT r.id, r.status_id, m.ln_type, m.body, r.file_guid FROM requests r JOIN messages m "
        "ON m.request_id = r.id ORDER BY m.ln_id",
        -1, &statement, nullptr);
    while (sqlite3_step(statement) == SQLITE_ROW) {
        // The join repeats a request once per message. The first row creates the record and later
        // ones find it again, so a request with three messages, one of them type 0, ends as one
        // record with a source and two notices.
        Received& record = records[std::to_string(sqlite3_column_int64(statement, 0))];
        record.status = sqlite3_column_int(statement, 1);
        record.guid = reinterpret_cast<const char*>(sqlite3_column_text(statement, 4));
        // Copied by length, since a blob may hold zero bytes, and copied now, since SQLite's
        // pointer is good only until the next step.
        const std::string body(static_cast<const char*>(sqlite3_column_blob(statement, 3)),
                               static_cast<std::size_t>(sqlite3_column_bytes(statement, 3)));
        if (sqlite3_column_int(statement, 2) == 0)
            record.source = body;
        else
            record.notices.push_back(body);
    }
    // The statement has to go first: sqlite3_close refuses to close a connection that still has
    // one.
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return records;
}

// The result is sorted by entry name, whatever the order inside the zip; the comparison of notices
// depends on this.
std::map<std::string, std::string> zipEntries(const fs::path& file) {
    std::map<std::string, std::string> entries;
    int error = 0;
    // ZIP_CHECKCONS adds libzip's consistency checks, so an inconsistent zip fails to open here.
    zip_t* zip = zip_open(file.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &error);
    EXPECT_NE(zip, nullptr) << file;
    // EXPECT_NE records the failure but does not stop, so the null handle must be caught before it
    // is used.
    if (!zip)
        return entries;
    for (zip_int64_t i = 0; i < zip_get_num_entries(zip, 0); ++i) {
        zip_stat_t stat;
        zip_stat_index(zip, static_cast<zip_uint64_t>(i), 0, &stat);
        std::string bytes(stat.size, '\0');
        zip_file_t* entry = zip_fopen_index(zip, static_cast<zip_uint64_t>(i), 0);
        zip_fread(entry, bytes.data(), bytes.size());
        zip_fclose(entry);
        entries[stat.name] = bytes;
    }
    zip_close(zip);
    return entries;
}

// A declarant's machine against a stand of its own: the test PKI's provider,
// the settings file, the archive file.
class ArchiveRoad : public ::testing::Test {
protected:
    // A failed ASSERT here ends SetUp, and the test body is then not run. The first output line of
    // "init" tells the stand whom to trust, and the first line of "issue" is the serial in the
    // settings.
    void SetUp() override {
        // A new PIN for each test, replacing one left by an earlier test. It goes into this
        // process's own environment, from which the forked batch inherits it.
        setenv("KORDON_PIN", newGuid().c_str(), 1);
        provider = folder.path() / "provider";
        ProgramRun authority = runProgram(KORDON_PKI, {"init", provider.string()}, scratch);
        ASSERT_EQ(authority.exitCode, 0) << authority.err;
        ProgramRun issued = runProgram(
            KORDON_PKI, {"issue", provider.string(), "--unp", "291456789", "--name", "Петров Пётр"},
            scratch);
        ASSERT_EQ(issued.exitCode, 0) << issued.err;
        stand = std::make_unique<GatewayStandProcess>(folder.path() / "stand");
        stand->trustAuthority(firstLine(authority.out));
        stand->useSchemas(schemaDir());
        stand->start();
        ini = folder
                  .write("Shlagbaum.ini",
                         "[CERT]\r\nSERIALNOMER=" + firstLine(issued.out) +
                             "\r\n[OAIS]\r\nWEB_SERVICE_URL=" + stand->baseUrl() +
                             "\r\nTokenISZL=" + stand->credentials().token +
                             "\r\nUserIdServiceOAIS=" + stand->credentials().userId + "\r\n")
                  .string();
        archiveFile = (folder.path() / "state" / "KordonArchive.sqlite").string();
    }

    // The arguments are taken by value, so adding the archive option leaves the caller's list
    // alone.
    ProgramRun tool(std::vector<std::string> args) {
        args.push_back("--archive");
        args.push_back(archiveFile);
        return runProgram(KORDON_TOOL, args, scratch);
    }

    // kordon-tool send of a file or a folder.
    std::vector<std::string> sendArguments(const std::string& what) {
        // Neither the program nor the archive option is included: tool() adds the latter, and the
        // kill test adds both itself.
        return {"send",
                what,
                "--ini",
                ini,
                "--pto",
                "06650",
                "--provider-root",
                provider.string(),
                "--xsd",
                schemaDir().string()};
    }

    // Each call copies the same content under a new GUID, so repeated sends count as separate
    // documents.
    fs::path declaration(const fs::path& where) {
        return folder.write(
            (where / (newGuid() + ".xml")).string(),
            readFileBytes(testDataDir() / "documents" / "goods-declaration-r055.xml"));
    }

    void advance(int seconds) {
        TemporaryFolder empty;
        const std::string& base = stand->baseUrl();
        transport::HttpRequest request;
        // Keeps the scheme and host only: the search starts after "//" and the next slash ends the
        // host, so a base path /a/b is cut off before /a. The clock address hangs directly under
        // the host.
        request.URL = base.substr(0, base.find('/', base.find("//") + 2)) +
                      "/StandAdmin/clock/advance?seconds=" + std::to_string(seconds);
        request.Method = "POST";
        request.Header = {"Authorization: Bearer " + stand->credentials().adminToken,
                          std::string(transport::kClientContentType)};
        request.FileToPost = empty.write("empty.txt", "-");
        ScriptedPrompts prompts;
        ManualClock clock{std::chrono::system_clock::now()};
        transport::TransportLog log(empty.file("log.txt"), clock);
        transport::HttpTransport http(log, prompts);
        // A failure returns from this helper only; the calling test is marked failed but goes on.
        ASSERT_EQ(http.executeHttpMethod(request).ResultCode, 200);
    }

    // Members are destroyed in reverse order, so the stand goes before the folder that holds its
    // data.
    TemporaryFolder folder, scratch;
    fs::path provider;
    std::unique_ptr<GatewayStandProcess> stand;
    std::string ini;
    std::string archiveFile;
};

TEST_F(ArchiveRoad, TheJournalNoticesAndSignedDocumentsOutliveTheGateway) {
    std::vector<std::string> ids;
    for (int i = 0; i < 3; ++i) {
        ProgramRun sent = tool(sendArguments(declaration("out").string()));
        ASSERT_EQ(sent.exitCode, 0) << sent.err;
        ids.push_back(firstLine(sent.out));
    }
    // Followed to their final statuses, the journal looked at after each step.
    for (int step = 0; step < 12; ++step) {
        // Twelve steps of 3600 seconds take the stand's clock twelve hours ahead. The journal run
        // after each step is how the tool learns the new statuses that the offline part expects.
        advance(3600);
        ProgramRun journal = tool({"journal", "--ini", ini});
        ASSERT_EQ(journal.exitCode, 0) << journal.err;
    }
    std::map<std::string, Received> records = standRecords(stand->dataFolder());
    for (const std::string& id : ids) {
        ProgramRun notices = tool({"messages", id, "--render", "--ini", ini});
        ASSERT_EQ(notices.exitCode, 0) << notices.err;
        // An id unknown to the stand gets an empty record from operator[], so it fails here as
        // well.
        ASSERT_FALSE(records[id].notices.empty()) << id;
    }
    // Read again after the notices were opened, so anything those runs changed on the stand is
    // part of the expected values.
    const std::map<std::string, Received> received = standRecords(stand->dataFolder());
    std::map<std::string, std::string> onlineMessages;
    for (const std::string& id : ids)
        onlineMessages[id] = tool({"messages", id, "--render", "--ini", ini}).out;
    // Everything the offline part is compared with is already in memory by now.
    ASSERT_TRUE(stand->stop());

    // The gateway gone: the journal shows the three from the archive, marked.
    ProgramRun offline = tool({"journal", "--ini", ini});
    ASSERT_EQ(offline.exitCode, 0) << offline.err;
    EXPECT_NE(
        offline.err.find("Журнал из архива " + archiveFile + "; последнее обновление журнала: "),
        std::string::npos)
        << offline.err;
    const auto rows = tabbedLines(offline.out);
    // One heading row and three documents. With the set comparison below, this also rules out a
    // document shown twice.
    ASSERT_EQ(rows.size(), 4u) << offline.out;
    EXPECT_EQ(rows[0].back(), "source");
    std::set<std::string> shown;
    for (std::size_t r = 1; r < rows.size(); ++r) {
        shown.insert(rows[r][0]);
        EXPECT_EQ(rows[r].back(), "архив");
        // Column 0 is the request id and column 1 the status. at() throws for an id the stand does
        // not know, which fails the test.
        EXPECT_EQ(rows[r][1], std::to_string(received.at(rows[r][0]).status)) << rows[r][0];
    }
    EXPECT_EQ(shown, std::set<std::string>(ids.begin(), ids.end()));

    for (const std::string& id : ids) {
        // Its notices open without the gateway, as they did with it.
        ProgramRun notices = tool({"messages", id, "--render", "--ini", ini});
        ASSERT_EQ(notices.exitCode, 0) << notices.err;
        EXPECT_EQ(notices.out, onlineMessages[id]);

        const fs::path zipFile = folder.path() / (id + ".zip");
        ProgramRun exported = tool({"archive", "export", id, "--out", zipFile.string()});
        ASSERT_EQ(exported.exitCode, 0) << exported.err;
        const std::map<std::string, std::string> entries = zipEntries(zipFile);
        std::vector<std::string> signedDocuments, notices2;
        for (const auto& [name, bytes] : entries) {
            // Other entries of the zip are passed over; only the signed document and the XML
            // notices have a counterpart in the stand's record.
            if (name.ends_with(".sgn.xml"))
                signedDocuments.push_back(bytes);
            else if (name.starts_with("notices/") && name.ends_with(".xml"))
                notices2.push_back(bytes);
        }
        ASSERT_EQ(signedDocuments.size(), 1u) << id;
        EXPECT_EQ(signedDocuments[0], received.at(id).source) << id;
        // The order counts: the zip's notices come by name and the stand's by message id. Names
        // such as 10.xml and 2.xml would sort the wrong way round and fail here.
        EXPECT_EQ(notices2, received.at(id).notices) << id;
    }
    ProgramRun checked = tool({"archive", "check"});
    EXPECT_EQ(checked.exitCode, 0) << checked.out << checked.err;
}

// The five rounds share one stand and one archive, so each round checks the documents of the
// earlier ones again, up to 250 in the last.
TEST_F(ArchiveRoad, ABatchKilledAtARandomMomentLeavesEveryAcknowledgedSendInTheArchive) {
    std::mt19937 random(std::random_device{}());
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const fs::path batch = folder.path() / ("batch" + std::to_string(round));
        for (int i = 0; i < 50; ++i)
            declaration(batch);
        // Put together before the fork, and not run through tool(), because the test needs the
        // process id while the batch is still running.
        std::vector<std::string> args = sendArguments(batch.string());
        args.insert(args.begin(), KORDON_TOOL);
        args.push_back("--archive");
        args.push_back(archiveFile);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            std::freopen("/dev/null", "w", stdout);
            std::freopen("/dev/null", "w", stderr);
            std::vector<char*> argv;
            for (const std::string& arg : args)
                argv.push_back(const_cast<char*>(arg.c_str()));
            // execv needs a null pointer at the end of the list. The other pointers lead into
            // args, which stays alive until the program is replaced.
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            // Reached only if execv failed. _exit leaves without running the exit handlers or
            // flushing the buffers copied from the test process.
            _exit(127);
        }
        // Anywhere from 200 to 4000 ms, so the kill may fall before the first send, within one or
        // after the last. The failure message below names the moment.
        const int moment = std::uniform_int_distribution<int>(200, 4000)(random);
        std::this_thread::sleep_for(std::chrono::milliseconds(moment));
        ::kill(child, SIGKILL);
        int status = 0;
        // The child is certainly gone after this, so nothing of it is still writing when the
        // archive is opened. A batch that ended earlier waits here unreaped, so its id cannot have
        // passed to another process.
        waitpid(child, &status, 0);
        const bool killed = WIFSIGNALED(status);

        // The stand may hold a request whose answer the tool never got to read. Such a document is
        // required in the archive too, so it has to be stored there before it is sent.
        const std::map<std::string, Received> acknowledged = standRecords(stand->dataFolder());
        ManualClock clock{std::chrono::system_clock::now()};
        {
            // Right after the kill, every document the stand holds is in the
            // archive with the bytes the stand received.
            archive::Archive kept = archive::Archive::open(archiveFile, clock);
            // An interrupted write must not make the file count as damaged. The object lives in
            // this block only, so it is gone before the tool opens the same file.
            EXPECT_FALSE(kept.damageNotice());
            for (const auto& [id, record] : acknowledged) {
                // Searched by GUID because the request id may not be stored yet. Exactly one row
                // is allowed, so a duplicate fails like a loss.
                const std::vector<archive::DocumentRow> rows = kept.find({.guid = record.guid});
                ASSERT_EQ(rows.size(), 1u) << "request " << id << " after a kill at " << moment
                                           << " ms" << (killed ? "" : " (the batch had ended)");
                // An empty id is accepted: the kill may have come between the send and the storing
                // of its answer.
                EXPECT_TRUE(rows[0].requestId == id || rows[0].requestId.empty()) << id;
                EXPECT_EQ(kept.documentFile(rows[0].id).signedBytes, record.source) << id;
            }
        }
        // The next look at the journal names each by its request id.
        ProgramRun journal = tool({"journal", "--limit", "100", "--ini", ini});
        // The limit of 100 rows is above the 50 documents one round can add; earlier rounds had a
        // journal run of their own.
        ASSERT_EQ(journal.exitCode, 0) << journal.err;
        archive::Archive kept = archive::Archive::open(archiveFile, clock);
        for (const auto& [id, record] : acknowledged) {
            // This lookup goes by request id, so it succeeds only if the journal run filled in the
            // ids that were empty.
            std::optional<archive::DocumentRow> row = kept.document(id);
            ASSERT_TRUE(row) << "request " << id;
            EXPECT_EQ(kept.documentFile(row->id).signedBytes, record.source) << id;
        }
        EXPECT_TRUE(kept.check().empty());
    }
}

}  // namespace
}  // namespace kordon::testing
