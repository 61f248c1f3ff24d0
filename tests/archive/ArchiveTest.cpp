// The archive over real SQLite files in a temporary folder: what a send, a
// journal refresh and a message fetch leave, the searches, a document's whole
// file and its zip read back with libzip, and the integrity check.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <zip.h>

#include <map>

#include "archive/Archive.h"
#include "archive/FilledArchive.h"

namespace kordon::archive {
namespace {

using testing::FilledArchive;
using testing::kGuidA;
using testing::kGuidB;
using testing::kGuidC;
using testing::kStart;
using testing::ManualClock;
using testing::outgoing;
using testing::status;
using testing::TemporaryFolder;
using namespace std::chrono_literals;
using Filled = FilledArchive;

// Keeps the order and any duplicates, so comparing the result checks the sorting and the
// uniqueness of a search as well as its hits.
std::vector<std::string> guidsOf(const std::vector<DocumentRow>& rows) {
    std::vector<std::string> guids;
    for (const DocumentRow& row : rows)
        guids.push_back(row.guid);
    return guids;
}

TEST(ArchiveSearch, EachCriterionFindsItsDocuments) {
    Filled filled;
    // Fields of the search left out of a case keep their defaults and set no condition.
    struct Case {
        const char* name;
        Search search;
        std::vector<std::string> guids;  // newest first
    };
    // Two cases pin the word syntax: read as an operator, "Отказ OR Выпуск" would find both A and
    // B, but as plain words no notice holds them together; a lone quote would be a syntax error in
    // an FTS query, yet B is found. The date cases split at one moment: with kStart + 24h as the
    // start B is in, with it as the end B is out, so adjoining periods do not share a document.
    const std::vector<Case> cases = {
        {"everything", {}, {kGuidC, kGuidB, kGuidA}},
        {"registration number", {.registrationNumber = "06611/161226/0000001"}, {kGuidA}},
        {"release number", {.releaseNumber = "06611/161226/В000007"}, {kGuidA}},
        {"outgoing number", {.outgoingNumber = "2407-0154"}, {kGuidB}},
        {"GUID in another case", {.guid = "AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE"}, {kGuidB}},
        {"request id", {.requestId = "101"}, {kGuidA}},
        {"a word of a notice", {.word = "инспектором"}, {kGuidA}},
        {"a word in another case", {.word = "ВЫПУСК"}, {kGuidA}},
        {"a word of another notice", {.word = "товара"}, {kGuidB}},
        {"a word nowhere", {.word = "таможня"}, {}},
        {"FTS operators are plain text", {.word = "Отказ OR Выпуск"}, {}},
        {"a quote in the word is punctuation", {.word = "\"Отказ"}, {kGuidB}},
        {"from the second day", {.from = kStart + 24h}, {kGuidC, kGuidB}},
        {"up to the second day", {.to = kStart + 24h}, {kGuidA}},
        {"one day", {.from = kStart + 12h, .to = kStart + 36h}, {kGuidB}},
        {"criteria together", {.word = "Отказ", .from = kStart + 24h}, {kGuidB}},
        {"criteria that exclude each other", {.guid = kGuidA, .word = "Отказ"}, {}},
        {"the limit", {.limit = 2}, {kGuidC, kGuidB}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(guidsOf(filled.archive.find(c.search)), c.guids) << c.name;
}

// A word walks the notices from the newest one and stops at the limit: a
// document with the word in several notices comes once, where its newest
// such notice puts it.
TEST(ArchiveSearch, AWordComesByItsNewestNoticeOnceEachAndStopsAtTheLimit) {
    Filled filled;
    // All three messages carry the same date, so the date cannot rank them; A's message is
    // recorded last and has the highest id, 13.
    for (const auto& [requestId, messageId] :
         {std::pair{"102", "11"}, std::pair{"102", "12"}, std::pair{"101", "13"}})
        filled.archive.recordMessage({.requestId = requestId,
                                      .messageId = messageId,
                                      .type = "3",
                                      .date = "2026-12-18T10:00:00",
                                      .body = "<Note/>",
                                      .renderedText = "Общее слово уведомления"});
    // A's notice is the newest, though B was sent later.
    EXPECT_EQ(guidsOf(filled.archive.find({.word = "слово"})),
              (std::vector<std::string>{kGuidA, kGuidB}));
    // The walk meets A's message first and the limit is reached before B's.
    EXPECT_EQ(guidsOf(filled.archive.find({.word = "слово", .limit = 1})),
              (std::vector<std::string>{kGuidA}));
    // The GUID must narrow the notices before the limit counts: taking one notice first would pick
    // A's and leave nothing for B. B's two notices also have to count as one document.
    EXPECT_EQ(guidsOf(filled.archive.find({.guid = kGuidB, .word = "слово", .limit = 1})),
              (std::vector<std::string>{kGuidB}));
}

TEST(ArchiveSearch, DocumentsAreFoundByRequestIdOrGuid) {
    Filled filled;
    struct Case {
        std::string id;
        std::optional<std::string> guid;
    };
    // Document C is still being sent, so "103" finds nothing yet. Its request id is empty, and an
    // empty id must not match it.
    for (const Case& c : std::vector<Case>{{"101", kGuidA},
                                           {"102", kGuidB},
                                           {kGuidC, kGuidC},
                                           {"99999999-8888-7777-6666-555555555555", kGuidC},
                                           {"103", std::nullopt},
                                           {"", std::nullopt}}) {
        std::optional<DocumentRow> row = filled.archive.document(c.id);
        EXPECT_EQ(row.has_value(), c.guid.has_value()) << c.id;
        // Both sides are tested, so a mismatch reported above does not lead to reading an empty
        // optional.
        if (row && c.guid) {
            EXPECT_EQ(row->guid, *c.guid) << c.id;
        }
    }
}

TEST(ArchiveRecords, SendsStatusesAndStatesAreKept) {
    Filled filled;
    const DocumentRow a = *filled.archive.document("101");
    EXPECT_EQ(a.state, DocumentState::Sent);
    EXPECT_EQ(a.statusId, 4);
    EXPECT_EQ(a.statusName, "Выпуск разрешён");
    EXPECT_EQ(a.kind, "ДТ");  // the send box's name stays; the journal's fills only what is missing
    EXPECT_EQ(a.recordedAt, kStart);
    EXPECT_TRUE(a.hasSignedBytes);
    // C has no request id at this point, so its GUID is the only key to it.
    const DocumentRow c = *filled.archive.document(kGuidC);
    EXPECT_EQ(c.state, DocumentState::Sending);
    EXPECT_TRUE(c.requestId.empty());

    // The same status again adds nothing; the journal naming the document
    // still being sent gives it its request id; a row of a document sent
    // from elsewhere makes its document.
    filled.clock.advance(1h);
    // One batch with three outcomes: 101 repeats the status A already has, 103 is tied to C
    // through the GUID, and 200 belongs to no document recorded before.
    filled.archive.recordStatuses(
        {status("101", kGuidA, 4, "Выпуск разрешён", "06611/161226/0000001",
                "06611/161226/В000007"),
         status("103", kGuidC, 1, "Принят"),
         status("200", "00000000-0000-0000-0000-000000000000", 1, "Принят")});
    const DocumentFile fileA = filled.archive.documentFile(a.id);
    // The entries are read by index next, so a wrong count has to end the test.
    ASSERT_EQ(fileA.statuses.size(), 2u);
    EXPECT_EQ(fileA.statuses[0].statusName, "Зарегистрирован");
    EXPECT_EQ(fileA.statuses[1].statusName, "Выпуск разрешён");
    // The time of the first sighting stays: the clock now reads kStart + 49h, but the repeated
    // status does not move it from 48h.
    EXPECT_EQ(fileA.statuses[1].seenAt, kStart + 48h);
    const DocumentRow sent = *filled.archive.document("103");
    EXPECT_EQ(sent.guid, kGuidC);
    EXPECT_EQ(sent.state, DocumentState::Sent);
    const DocumentRow elsewhere = *filled.archive.document("200");
    // A row from the journal alone makes a document in the state Seen, without signed bytes, which
    // sets it apart from one sent here.
    EXPECT_EQ(elsewhere.state, DocumentState::Seen);
    EXPECT_FALSE(elsewhere.hasSignedBytes);
    // The refresh time follows the clock although one of the batch's rows changed nothing.
    EXPECT_EQ(filled.archive.lastRefresh(), kStart + 49h);

    // A second send under B's GUID gets a row of its own, with its own id to report the failure
    // on.
    const std::int64_t failed = filled.archive.recordSending(outgoing(kGuidB, "2407-0154"));
    filled.archive.recordFailed(failed, "Документ с таким GUID уже отправлен");
    // By GUID the later attempt is found, and by request id 102 the first one. The refusal must
    // not turn the document already sent into a failed one.
    const DocumentRow refused = *filled.archive.document(kGuidB);
    EXPECT_EQ(refused.state, DocumentState::Failed);
    EXPECT_EQ(refused.answer, "Документ с таким GUID уже отправлен");
    EXPECT_EQ(filled.archive.document("102")->state, DocumentState::Sent);
}

TEST(ArchiveRecords, AMessageListedFirstGetsItsBodyOnceFetched) {
    Filled filled;
    // No body means that the message is known from a list only; its text is empty, so there is
    // nothing to search yet.
    filled.archive.recordMessage({.requestId = "102",
                                  .messageId = "12",
                                  .type = "6",
                                  .date = "2026-12-18T09:00:00",
                                  .body = std::nullopt,
                                  .renderedText = ""});
    EXPECT_TRUE(filled.archive.find({.word = "требование"}).empty());
    // A message never fetched (the source document) keeps the text index whole.
    EXPECT_EQ(filled.archive.check(), std::vector<std::string>{});
    std::vector<MessageRow> listed = filled.archive.messagesOf("102");
    // The notice 102 had from the start, then the listed one, which is why index 1 is read.
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_FALSE(listed[1].body);
    // The same request id and message id address the row already there: the body is filled in and
    // the count stays at two.
    filled.archive.recordMessage({.requestId = "102",
                                  .messageId = "12",
                                  .type = "6",
                                  .date = "2026-12-18T09:00:00",
                                  .body = "<Requirement/>",
                                  .renderedText = "Требование представить документы"});
    // A body kept is never replaced.
    filled.archive.recordMessage({.requestId = "102",
                                  .messageId = "12",
                                  .type = "6",
                                  .date = "2026-12-18T09:00:00",
                                  .body = "<Other/>",
                                  .renderedText = "другое"});
    // The search is in lower case while the text has "Требование". The hit shows that filling in
    // the body also put the text into the index.
    EXPECT_EQ(guidsOf(filled.archive.find({.word = "требование"})),
              std::vector<std::string>{kGuidB});
    // The refused replacement must leave no trace in the index either, or a search would find
    // words the kept notice does not contain.
    EXPECT_TRUE(filled.archive.find({.word = "другое"}).empty());
    listed = filled.archive.messagesOf("102");
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[1].body, "<Requirement/>");
    EXPECT_TRUE(filled.archive.check().empty());
}

TEST(ArchiveFile, HoldsTheSignedDocumentItsNoticesInOrderAndItsPackages) {
    Filled filled;
    Outgoing epd = outgoing("cccccccc-0000-0000-0000-000000000001", "ЭПД-1");
    epd.kind = "ЭПД";
    epd.epdPackage = true;
    // This link, not the package's own GUID, is what brings it into A's file.
    epd.linkedDeclaration = kGuidA;
    epd.signedBytes = "<Package>scan</Package>";
    // The id returned by recordSending is what recordSent needs to attach the request id, so the
    // calls nest in this order.
    filled.archive.recordSent(filled.archive.recordSending(epd), "104");
    filled.archive.recordEpdPackage({.guid = "cccccccc-0000-0000-0000-000000000002",
                                     .linkedDeclaration = "11111111-2222-3333-4444-555555555555",
                                     .name = "package2.xml",
                                     .bytes = "<Package>built</Package>",
                                     .event = PackageEvent::Built});
    // Listed out of order: the file orders the notices by their date.
    filled.archive.recordMessage({.requestId = "101",
                                  .messageId = "5",
                                  .type = "1",
                                  .date = "2026-12-16T10:00:30",
                                  .body = "<Accepted/>",
                                  .renderedText = "Принят"});
    const DocumentFile file = filled.archive.documentFile(filled.archive.document("101")->id);
    EXPECT_EQ(file.signedBytes, outgoing(kGuidA, "").signedBytes);
    std::vector<std::string> notices;
    for (const MessageRow& message : file.messages)
        notices.push_back(message.messageId + ":" + message.renderedText);
    // Message 5 was recorded last but comes first, since its date is earlier than those of 7 and
    // 9.
    EXPECT_EQ(notices, (std::vector<std::string>{"5:Принят",
                                                 "7:Декларация зарегистрирована инспектором "
                                                 "Петровым",
                                                 "9:Выпуск товаров разрешён"}));
    // The package sent for it and the one built for it, in order.
    ASSERT_EQ(file.packages.size(), 2u);
    // The packages stand in the order they were recorded, the sent one before the built one.
    EXPECT_EQ(file.packages[0].bytes, "<Package>scan</Package>");
    EXPECT_EQ(file.packages[0].event, PackageEvent::Sent);
    EXPECT_EQ(file.packages[1].bytes, "<Package>built</Package>");
    EXPECT_EQ(file.packages[1].event, PackageEvent::Built);
    const DocumentFile sentPackage =
        filled.archive.documentFile(filled.archive.document("104")->id);
    // The sent package belongs to two files: that of the declaration it is linked to and that of
    // its own document. The package only built for A does not appear here.
    ASSERT_EQ(sentPackage.packages.size(), 1u);
    EXPECT_EQ(sentPackage.packages[0].event, PackageEvent::Sent);
    EXPECT_EQ(sentPackage.packages[0].bytes, "<Package>scan</Package>");
}

// A package the builder built and then sent as the document: the sent one
// and, by its GUID, the one as built.
TEST(ArchiveFile, APackageBuiltThenSentHoldsBoth) {
    Filled filled;
    const std::string guid = "cccccccc-0000-0000-0000-000000000003";
    // The link is empty, so only the GUID can tie this package to the document sent later. An
    // empty link must not attach it to other documents, which the last expectation tests with 102.
    filled.archive.recordEpdPackage({.guid = guid,
                                     .linkedDeclaration = "",
                                     .name = guid + "_PD.xml",
                                     .bytes = "<Package>built</Package>",
                                     .event = PackageEvent::Built});
    Outgoing epd = outgoing(guid, "ЭПД-3");
    epd.kind = "ЭПД";
    epd.epdPackage = true;
    // The bytes differ from the built ones, so the two entries can be told apart and neither may
    // overwrite the other.
    epd.signedBytes = "<Package>built, signed</Package>";
    filled.archive.recordSent(filled.archive.recordSending(epd), "105");
    const DocumentFile file = filled.archive.documentFile(filled.archive.document("105")->id);
    ASSERT_EQ(file.packages.size(), 2u);
    // The built package was recorded first and stays first; the send adds an entry and does not
    // change this one to Sent.
    EXPECT_EQ(file.packages[0].event, PackageEvent::Built);
    EXPECT_EQ(file.packages[0].bytes, "<Package>built</Package>");
    EXPECT_EQ(file.packages[1].event, PackageEvent::Sent);
    // Another document does not get it.
    EXPECT_TRUE(filled.archive.documentFile(filled.archive.document("102")->id).packages.empty());
}

// Every entry of a zip file with its bytes, read with libzip.
std::map<std::string, std::string> zipEntries(const std::filesystem::path& file) {
    int error = 0;
    // ZIP_CHECKCONS makes libzip compare the archive's structures with each other, so an
    // inconsistent zip fails at opening.
    zip_t* zip = zip_open(file.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &error);
    // Fatal gtest assertions need a function returning void, so a failure is recorded here and the
    // function then returns an empty map.
    EXPECT_NE(zip, nullptr) << "zip error " << error;
    std::map<std::string, std::string> entries;
    if (!zip)
        return entries;
    for (zip_int64_t i = 0; i < zip_get_num_entries(zip, 0); ++i) {
        zip_stat_t stat;
        zip_stat_index(zip, static_cast<zip_uint64_t>(i), 0, &stat);
        // The size is that of the uncompressed entry, so one read should fill the buffer.
        std::string bytes(stat.size, '\0');
        zip_file_t* entry = zip_fopen_index(zip, static_cast<zip_uint64_t>(i), 0);
        // A short read and libzip's error result of -1 both fail this comparison.
        EXPECT_EQ(zip_fread(entry, bytes.data(), bytes.size()),
                  static_cast<zip_int64_t>(bytes.size()));
        zip_fclose(entry);
        // The name belongs to the open zip and is copied into the map before zip_close. The map
        // also sorts the entries, so their order in the zip is not tested.
        entries[stat.name] = bytes;
    }
    zip_close(zip);
    return entries;
}

TEST(ArchiveFile, ExportsAsOneZipReadBackWithLibzip) {
    Filled filled;
    filled.archive.recordEpdPackage({.guid = "cccccccc-0000-0000-0000-000000000002",
                                     .linkedDeclaration = kGuidA,
                                     .name = "../package2.xml",
                                     .bytes = "<Package>built</Package>",
                                     .event = PackageEvent::Built});
    // The test creates the folder itself and so does not depend on the export doing it.
    const std::filesystem::path target = filled.folder.file("out/101.zip");
    std::filesystem::create_directories(target.parent_path());
    exportZip(filled.archive.documentFile(filled.archive.document("101")->id), target);
    const std::map<std::string, std::string> entries = zipEntries(target);
    std::vector<std::string> names;
    for (const auto& [name, bytes] : entries)
        names.push_back(name);
    // Notice names begin with the place among the notices and the message id: message 9 is second
    // and gives 02_9, once as .xml with the body and once as .txt with the rendered text. The
    // slash of "../package2.xml" becomes an underscore, which keeps the entry inside epd/.
    EXPECT_EQ(names, (std::vector<std::string>{std::string(kGuidA) + ".sgn.xml",
                                               "epd/01_.._package2.xml", "notices/01_7_2.txt",
                                               "notices/01_7_2.xml", "notices/02_9_4.txt",
                                               "notices/02_9_4.xml", "statuses.txt"}));
    EXPECT_EQ(entries.at(std::string(kGuidA) + ".sgn.xml"), outgoing(kGuidA, "").signedBytes);
    EXPECT_EQ(entries.at("notices/02_9_4.xml"), "<Released/>");
    EXPECT_EQ(entries.at("notices/01_7_2.txt"), "Декларация зарегистрирована инспектором Петровым");
    EXPECT_NE(entries.at("statuses.txt").find("Выпуск разрешён"), std::string::npos);
    struct stat info {};
    ASSERT_EQ(::stat(target.c_str(), &info), 0);
    // The mask drops the file type bits; what remains is reading and writing for the owner alone.
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // A document seen only in the journal has no signed document to export.
    filled.archive.recordStatuses({status("300", "", 1, "Принят")});
    // Written to the same path as the zip of seven entries above, so a count of one also shows
    // that an export replaces the old file and does not add to it.
    exportZip(filled.archive.documentFile(filled.archive.document("300")->id), target);
    EXPECT_EQ(zipEntries(target).size(), 1u);
}

// Runs SQL on the archive file behind the archive's back.
void tamper(const std::filesystem::path& file, const std::string& sql) {
    // A connection of its own, opened while the archive has the file open too. SQLite leaves
    // foreign keys unenforced on a new connection by default, which lets a document's row be
    // deleted while others still refer to it.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    char* error = nullptr;
    // A failing statement is recorded without leaving the function, so the message is still freed
    // and the connection closed.
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK)
        << (error ? error : "");
    // The error text is allocated by SQLite and owned by the caller; freeing a null pointer does
    // nothing.
    sqlite3_free(error);
    sqlite3_close(db);
}

TEST(ArchiveCheck, ReportsEachProblem) {
    struct Case {
        const char* name;
        std::string sql;
        std::vector<std::string> problems;
    };
    // The changes leave the recorded sums alone, so altered contents no longer match them.
    // Messages are reported by row and not by message id: 7 and 8 are rows 1 and 3, and row 2
    // stays sound. Deleting document 2 leaves one orphan in each of three tables, and every one
    // has to be named.
    const std::vector<Case> cases = {
        {"a sound archive", "", {}},
        {"a signed document altered",
         "UPDATE signed_documents SET bytes = X'00' WHERE document_id = 2",
         {"Подписанный документ 2: содержимое не совпадает с записанной суммой SHA-256"}},
        {"a notice altered",
         "UPDATE messages SET body = 'x' WHERE message_id IN ('7', '8')",
         {"Сообщение 1: содержимое не совпадает с записанной суммой SHA-256",
          "Сообщение 3: содержимое не совпадает с записанной суммой SHA-256"}},
        {"a document's row lost",
         "DELETE FROM documents WHERE id = 2",
         {"Строка 2 таблицы signed_documents ссылается на отсутствующую строку таблицы "
          "documents",
          "Строка 2 таблицы statuses ссылается на отсутствующую строку таблицы documents",
          "Строка 3 таблицы messages ссылается на отсутствующую строку таблицы documents"}},
    };
    for (const Case& c : cases) {
        // A fresh archive for each case, so that the damage of one does not show up in the next.
        Filled filled;
        if (!c.sql.empty())
            tamper(filled.archive.file(), c.sql);
        EXPECT_EQ(filled.archive.check(), c.problems) << c.name;
    }
    // The text index out of step with the notices.
    Filled filled;
    // This insert is FTS5's delete command: it takes the words of row 1 out of the index and
    // leaves the messages table as it is. FTS5 needs exactly the text that was indexed, which is
    // why the notice is repeated in full.
    tamper(filled.archive.file(),
           "INSERT INTO notice_text(notice_text, rowid, rendered) VALUES('delete', 1, "
           "'Декларация зарегистрирована инспектором Петровым')");
    const std::vector<std::string> problems = filled.archive.check();
    // The notices still match their sums, so the index must be the only complaint.
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_NE(problems[0].find("Указатель текста уведомлений"), std::string::npos) << problems[0];
}

TEST(ArchiveFiles, AreOwnerOnlyInWalModeAndKeepEveryCommit) {
    TemporaryFolder folder;
    ManualClock clock{kStart};
    const std::filesystem::path file = folder.file("state/deeper/a.sqlite");
    {
        // The inner block keeps the archive open during the checks: SQLite normally removes the
        // -wal and -shm files when the last connection closes.
        Archive archive = Archive::open(file, clock);
        // A write comes first so that there is something in the -wal file and a committed row for
        // the second connection to read.
        archive.recordSent(archive.recordSending(outgoing(kGuidA, "1")), "101");
        for (const char* name : {"a.sqlite", "a.sqlite-wal", "a.sqlite-shm"}) {
            // The keyword is needed because stat names both a type and a function.
            struct stat info {};
            ASSERT_EQ(::stat((file.parent_path() / name).c_str(), &info), 0) << name;
            EXPECT_EQ(info.st_mode & 0777, 0600u) << name;
        }
        // Another connection sees the send committed, in WAL mode.
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
        sqlite3_stmt* statement = nullptr;
        // WAL mode is stored in the database file, so a connection that never set it reports it
        // too.
        sqlite3_prepare_v2(db, "PRAGMA journal_mode", -1, &statement, nullptr);
        ASSERT_EQ(sqlite3_step(statement), SQLITE_ROW);
        // The text belongs to the statement and is gone after sqlite3_finalize, so it is compared
        // first.
        EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)), "wal");
        sqlite3_finalize(statement);
        sqlite3_prepare_v2(db, "SELECT request_id FROM documents", -1, &statement, nullptr);
        ASSERT_EQ(sqlite3_step(statement), SQLITE_ROW);
        EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)), "101");
        // Finalized before closing: sqlite3_close refuses to close a connection that still has
        // statements.
        sqlite3_finalize(statement);
        sqlite3_close(db);
    }
    // Opened again, nothing is lost and nothing is reported.
    Archive again = Archive::open(file, clock);
    EXPECT_FALSE(again.damageNotice());
    // The block has closed the first archive, so this row comes from disk.
    EXPECT_EQ(again.find({}).size(), 1u);
}

TEST(ArchiveRemoval, TakesOnlyTheDocumentTheUserNames) {
    Filled filled;
    // The id is looked up by request id first, since removal takes the archive's own row id and
    // not 101.
    ASSERT_TRUE(filled.archive.removeDocument(filled.archive.document("101")->id));
    EXPECT_FALSE(filled.archive.document("101"));
    // The words of A's notices must leave the index with the document, or a search would lead to a
    // row that is gone.
    EXPECT_TRUE(filled.archive.find({.word = "инспектором"}).empty());
    EXPECT_EQ(guidsOf(filled.archive.find({})), (std::vector<std::string>{kGuidC, kGuidB}));
    // An id that no document has gives false and is not an error.
    EXPECT_FALSE(filled.archive.removeDocument(12345));
    // Unlike the bare DELETE in the check's test, a removal leaves no rows behind that refer to
    // the lost document.
    EXPECT_TRUE(filled.archive.check().empty());
}

TEST(ArchiveRecords, ManyEventsInOneTransactionAreKeptAllOrNone) {
    Filled filled;
    // The exception comes after both calls have succeeded, so only undoing the whole transaction
    // can make 201 disappear. It must also reach the caller and not be swallowed.
    EXPECT_THROW(filled.archive.inOneTransaction([&] {
        filled.archive.recordSent(filled.archive.recordSending(outgoing("x1", "1")), "201");
        throw ArchiveError("прервано");
    }),
                 ArchiveError);
    EXPECT_FALSE(filled.archive.document("201"));
    // The same GUID and request id are used again, which works only if the undone attempt left
    // nothing behind and the archive can begin a new transaction.
    filled.archive.inOneTransaction([&] {
        filled.archive.recordSent(filled.archive.recordSending(outgoing("x1", "1")), "201");
        filled.archive.recordSent(filled.archive.recordSending(outgoing("x2", "2")), "202");
    });
    EXPECT_TRUE(filled.archive.document("201"));
    EXPECT_TRUE(filled.archive.document("202"));
    EXPECT_TRUE(filled.archive.check().empty());
}

}  // namespace
}  // namespace kordon::archive
