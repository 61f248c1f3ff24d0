/*
 * Keeps a local SQLite record of documents sent or seen, with their signed bytes, status history,
 * messages and packages, and reads it back for searches and listings. Archive::open takes a sound
 * file as it is; a damaged one is moved aside, a new one started and the rows that still read are
 * copied over. The record methods then write inside a Transaction, and documentOfRequest ties
 * incoming statuses and messages to a document row. The search methods share one column list and
 * one row decoder, which have to change together. Messages also sit in a full-text index that has
 * no triggers, so code that writes or deletes a message updates the index in the same transaction.
 */
#include "archive/Archive.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <ctime>
#include <functional>
#include <system_error>
#include <unordered_set>
#include <utility>

#include "archive/Statement.h"
#include "base/Hex.h"
#include "base/InstallDir.h"

namespace kordon::archive {

namespace fs = std::filesystem;
using detail::execute;
using detail::Statement;
using detail::Transaction;

namespace {

// "KRDA": the archive's mark in the file's header (PRAGMA application_id).
constexpr std::int64_t kApplicationId = 0x4B524441;
// Written to user_version when the tables are made. problemOf turns away a file with a higher
// number; a lower one is opened without any conversion.
constexpr int kSchemaVersion = 1;

// GUIDs and document numbers compare without regard to ASCII case, while request_id is
// case-sensitive and not unique. notice_text is an external-content FTS5 table: it stores just the
// index and takes its text from messages by rowid, so the two drift apart unless each change to
// messages.rendered is repeated there.
constexpr const char* kSchema = R"sql(
CREATE TABLE documents(
  id INTEGER PRIMARY KEY,
  request_id TEXT,
  guid TEXT COLLATE NOCASE,
  kind TEXT,
  outgoing_number TEXT COLLATE NOCASE,
  registration_number TEXT COLLATE NOCASE,
  release_number TEXT COLLATE NOCASE,
  customs_post TEXT,
  linked_declaration TEXT COLLATE NOCASE,
  declaration_guid TEXT COLLATE NOCASE,
  file_name TEXT,
  url TEXT,
  answer TEXT,
  state INTEGER NOT NULL,
  recorded_at INTEGER NOT NULL,
  status_id INTEGER,
  status_name TEXT,
  date_of TEXT,
  date_update TEXT,
  date_release TEXT,
  status_at INTEGER);
CREATE INDEX documents_request ON documents(request_id);
CREATE INDEX documents_guid ON documents(guid);
CREATE INDEX documents_outgoing ON documents(outgoing_number);
CREATE INDEX documents_registration ON documents(registration_number);
CREATE INDEX documents_release ON documents(release_number);
CREATE INDEX documents_recorded ON documents(recorded_at);
CREATE TABLE signed_documents(
  document_id INTEGER PRIMARY KEY REFERENCES documents(id),
  bytes BLOB NOT NULL,
  sha256 TEXT NOT NULL);
CREATE TABLE statuses(
  id INTEGER PRIMARY KEY,
  document_id INTEGER NOT NULL REFERENCES documents(id),
  status_id INTEGER,
  status_name TEXT,
  registration_number TEXT,
  release_number TEXT,
  date_update TEXT,
  seen_at INTEGER NOT NULL);
CREATE INDEX statuses_document ON statuses(document_id);
CREATE TABLE messages(
  id INTEGER PRIMARY KEY,
  document_id INTEGER NOT NULL REFERENCES documents(id),
  message_id TEXT NOT NULL,
  type TEXT,
  date TEXT,
  body BLOB,
  sha256 TEXT,
  rendered TEXT,
  fetched_at INTEGER NOT NULL,
  UNIQUE(document_id, message_id));
CREATE VIRTUAL TABLE notice_text USING fts5(rendered, content='messages', content_rowid='id');
CREATE TABLE packages(
  id INTEGER PRIMARY KEY,
  document_id INTEGER REFERENCES documents(id),
  guid TEXT COLLATE NOCASE,
  linked_declaration TEXT COLLATE NOCASE,
  name TEXT,
  event INTEGER NOT NULL,
  bytes BLOB NOT NULL,
  sha256 TEXT NOT NULL,
  at INTEGER NOT NULL);
CREATE INDEX packages_document ON packages(document_id);
CREATE INDEX packages_linked ON packages(linked_declaration);
CREATE TABLE meta(key TEXT PRIMARY KEY, value TEXT);
)sql";

// The tables a damaged file's rows are recovered from, with their columns.
struct TableColumns {
    const char* table;
    // Also serves as the column list of both the SELECT and the INSERT in recoverTable, so the
    // names must exist in the damaged file and in kSchema alike.
    const char* columns;
    // Has to equal the number of names in columns, because the INSERT's placeholders and the
    // copying loop are built from it.
    int count;
};
// documents comes first so that parents are copied before the rows that refer to them. notice_text
// is left out because open rebuilds it from the recovered messages.
constexpr std::array<TableColumns, 6> kTables{{
    {"documents",
     "id, request_id, guid, kind, outgoing_number, registration_number, release_number, "
     "customs_post, linked_declaration, declaration_guid, file_name, url, answer, state, "
     "recorded_at, status_id, status_name, date_of, date_update, date_release, status_at",
     21},
    {"signed_documents", "document_id, bytes, sha256", 3},
    {"statuses",
     "id, document_id, status_id, status_name, registration_number, release_number, "
     "date_update, seen_at",
     8},
    {"messages", "id, document_id, message_id, type, date, body, sha256, rendered, fetched_at", 9},
    {"packages", "id, document_id, guid, linked_declaration, name, event, bytes, sha256, at", 9},
    {"meta", "key, value", 2},
}};

// Times are stored as whole milliseconds since the epoch; anything finer is cut off, so a Moment
// read back may be slightly earlier than the one recorded.
std::int64_t millisecondsOf(Moment moment) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(moment.time_since_epoch()).count();
}

Moment momentOf(std::int64_t milliseconds) {
    return Moment(std::chrono::milliseconds(milliseconds));
}

// Writers and Archive::check both use this, and check compares the results as plain strings, so a
// change in the hex form would make all stored sums mismatch.
std::string sha256Hex(std::string_view bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest, &size, EVP_sha256(), nullptr) != 1)
        throw ArchiveError("Архив: SHA-256 не вычислен");
    return toHex(ByteView(digest, size));
}

// The file's owner alone may read it; a file of another owner is left as it is.
void ownerOnly(const fs::path& file) {
    ::chmod(file.c_str(), S_IRUSR | S_IWUSR);
}

// In WAL mode the "-wal" file can hold the same rows as the main file, so it needs the same
// permissions. The side files exist only at times, hence the test before each chmod.
void ownerOnlyAll(const fs::path& file) {
    ownerOnly(file);
    std::error_code ignored;
    for (const char* suffix : {"-wal", "-shm"}) {
        fs::path side = file;
        side += suffix;
        if (fs::exists(side, ignored))
            ownerOnly(side);
    }
}

// Makes an empty file owner only, so that SQLite's own files beside it
// ("-wal", "-shm") are made with the same permissions.
void createOwnerOnly(const fs::path& file) {
    // O_EXCL makes the call fail if the name is already taken, so an existing file is not reused
    // here. Passing the mode at creation leaves no moment when others could open the file.
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd < 0)
        throw ArchiveError("Архив: не удалось создать файл " + file.string() + ": " +
                           std::generic_category().message(errno));
    ::close(fd);
}

// SQLITE_OPEN_NOMUTEX turns off the connection's own locking, so two threads must not use one
// connection at the same time.
sqlite3* openConnection(const fs::path& file, int flags) {
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(file.c_str(), &db, flags | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        // SQLite usually hands back a handle even when opening fails. The message belongs to that
        // handle, so it is copied before the close, which is needed to free it.
        std::string reason = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
        sqlite3_close(db);
        throw ArchiveError("Архив: файл " + file.string() + " не открыт: " + reason);
    }
    sqlite3_extended_result_codes(db, 1);
    // A lock held by another connection is waited for up to 10 seconds before a statement fails as
    // busy.
    sqlite3_busy_timeout(db, 10000);
    return db;
}

// A statement that yields no row counts as 0, which is also the application_id of a database
// nobody has marked.
std::int64_t pragmaInteger(sqlite3* db, const char* sql) {
    Statement statement(db, sql);
    return statement.step() ? statement.integer(0) : 0;
}

// Why an existing file is not a sound archive; nothing when it is one (or an
// empty database the archive can start in).
std::optional<std::string> problemOf(sqlite3* db) {
    try {
        // quick_check skips the comparison of indexes with their tables, which keeps opening fast;
        // Archive::check runs the full one. A sound file yields the single row "ok", otherwise
        // each row is one problem.
        Statement quick(db, "PRAGMA quick_check");
        std::string problems;
        while (quick.step()) {
            const std::string line = quick.text(0);
            if (line != "ok")
                problems += (problems.empty() ? "" : "; ") + line;
        }
        if (!problems.empty())
            return problems;
        // The mark and the table count are judged together. Mark 0 with 0 tables is an empty
        // database and passes, to be filled by createSchemaIfEmpty; mark 0 with 3 tables is
        // somebody else's database and is refused.
        const std::int64_t application = pragmaInteger(db, "PRAGMA application_id");
        const std::int64_t tables = pragmaInteger(db, "SELECT count(*) FROM sqlite_master");
        if (application != kApplicationId && tables > 0)
            return std::string("файл не является архивом программы");
        if (application == kApplicationId &&
            pragmaInteger(db, "PRAGMA user_version") > kSchemaVersion)
            return std::string("архив записан более новой версией программы");
    } catch (const ArchiveError& error) {
        // A file that is not a database at all makes the first statement throw; the text becomes
        // the reason, so the caller handles it like any other unsound file.
        return std::string(error.what());
    }
    return std::nullopt;
}

void configure(sqlite3* db) {
    Statement mode(db, "PRAGMA journal_mode=WAL");
    if (!mode.step() || mode.text(0) != "wal")
        throw ArchiveError("Архив: режим WAL не включён");
    // Every commit reaches the disk before the event is reported.
    execute(db, "PRAGMA synchronous=FULL");
}

// The application_id doubles as the sign that the tables exist. It is written in the same
// transaction as they are, so an interrupted start leaves an empty database that the next opening
// can fill, not half a schema.
void createSchemaIfEmpty(sqlite3* db) {
    if (pragmaInteger(db, "PRAGMA application_id") == kApplicationId)
        return;
    Transaction transaction(db);
    execute(db, kSchema);
    execute(db, ("PRAGMA application_id=" + std::to_string(kApplicationId)).c_str());
    execute(db, ("PRAGMA user_version=" + std::to_string(kSchemaVersion)).c_str());
    transaction.commit();
}

// "KordonArchive.sqlite.damaged-20261216-100005" beside the file; a number
// is added when that name is taken.
fs::path asideName(const fs::path& file, Moment moment) {
    // The stamp is local time to the second, so two files moved within one second would get the
    // same name; the loop below tells them apart.
    const std::time_t seconds = std::chrono::system_clock::to_time_t(moment);
    std::tm local{};
    localtime_r(&seconds, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    fs::path aside = file;
    aside += std::string(".damaged-") + stamp;
    std::error_code ignored;
    // The first name has no number, so the second is "-2", then "-3" and so on. If the existence
    // test itself fails it reads as "not there" and ends the loop.
    for (int n = 2; fs::exists(aside, ignored); ++n) {
        aside = file;
        aside += std::string(".damaged-") + stamp + "-" + std::to_string(n);
    }
    return aside;
}

// The connection to the file must be closed before this is called. Failing to move the main file
// throws, since the new archive needs its name; failing to move a side file is ignored.
fs::path moveAside(const fs::path& file, Moment moment) {
    const fs::path aside = asideName(file, moment);
    std::error_code error;
    // POSIX rename replaces an existing target without a word, which is why asideName looks for a
    // free name first.
    fs::rename(file, aside, error);
    if (error)
        throw ArchiveError("Архив: повреждённый файл " + file.string() +
                           " не перенесён: " + error.message());
    // SQLite finds the log by the database's name plus "-wal". Commits not yet folded into the
    // main file live there, so it must follow under the matching name; left behind, it would lie
    // beside the new archive.
    for (const char* suffix : {"-wal", "-shm"}) {
        fs::path side = file;
        side += suffix;
        fs::path sideAside = aside;
        sideAside += suffix;
        std::error_code ignored;
        if (fs::exists(side, ignored))
            fs::rename(side, sideAside, ignored);
    }
    return aside;
}

// Copies the rows SQLite can read of one table: in rowid order until a
// damaged page stops the scan, backwards from the end likewise, then row by
// row between. Returns the rows copied.
std::size_t recoverTable(sqlite3* from, sqlite3* to, const TableColumns& table) {
    // Worked example: the forward scan reads rowids 1 to 40 and fails, the backward scan reads 100
    // down to 71 and fails, and rowids 41 to 70 are then tried singly.
    const std::string columns = table.columns;
    std::string marks;
    // For a count of 3 this gives "?,?,?".
    for (int i = 0; i < table.count; ++i)
        marks += i ? ",?" : "?";
    // OR IGNORE lets a row that breaks a key or NOT NULL rule be passed over, where a plain INSERT
    // would throw and end the whole recovery.
    Statement insert(to, std::string("INSERT OR IGNORE INTO ") + table.table + "(" + columns +
                             ") VALUES(" + marks + ")");
    std::size_t copied = 0;
    auto copyRow = [&](Statement& row) {
        // Column 0 of the SELECT is the rowid, so table column i sits at i + 1. Bound parameters
        // count from 1, so both sides use the same number.
        for (int i = 0; i < table.count; ++i)
            insert.bindValue(i + 1, row.value(i + 1));
        insert.step();
        insert.reset();
        ++copied;
    };
    const std::string select = std::string("SELECT rowid, ") + columns + " FROM " + table.table;
    // Rowids of the last good row on either side of the damage: firstGap is the last one read
    // going up, lastGap the last one reached going down. The unread stretch lies strictly between
    // them.
    std::optional<std::int64_t> firstGap;
    std::optional<std::int64_t> lastGap;
    bool complete = false;
    try {
        Statement forward(from, select + " ORDER BY rowid");
        std::int64_t last = 0;
        // tryStep hands back the result code, which lets the loop tell a finished table
        // (SQLITE_DONE) from a damaged page (any other code but SQLITE_ROW).
        for (int rc = forward.tryStep();; rc = forward.tryStep()) {
            if (rc == SQLITE_DONE) {
                complete = true;
                break;
            }
            if (rc != SQLITE_ROW)
                break;
            last = forward.integer(0);
            copyRow(forward);
        }
        // Stays 0 if the very first step failed, so the search row by row then starts at rowid 1.
        firstGap = last;
    } catch (const ArchiveError&) {
        return copied;  // the table itself cannot be read
    }
    if (complete)
        return copied;
    try {
        Statement backward(from, select + " ORDER BY rowid DESC");
        for (int rc = backward.tryStep(); rc == SQLITE_ROW; rc = backward.tryStep()) {
            lastGap = backward.integer(0);
            // Reaching a rowid the forward scan already copied means that the scans have met. The
            // test comes before the copy so the row is not taken twice, and the range below is
            // then empty.
            if (*lastGap <= *firstGap)
                break;
            copyRow(backward);
        }
    } catch (const ArchiveError&) {
    }
    // Between the two scans, each row by itself: a damaged page loses only its own rows.
    constexpr std::int64_t kGiveUpAfter = 100000;
    // A lookup by rowid descends from the root of the table's tree, so it can reach good pages
    // that a scan could not get to past a damaged neighbour.
    Statement one(from, select + " WHERE rowid = ?");
    std::int64_t misses = 0;
    // Without a row from the backward scan the upper end is unknown, so at most the next million
    // rowids are considered: with firstGap 40 the last one tried is 1000039.
    const std::int64_t end = lastGap ? *lastGap : *firstGap + 10 * kGiveUpAfter;
    for (std::int64_t rowid = *firstGap + 1; rowid < end && misses < kGiveUpAfter; ++rowid) {
        one.bind(1, rowid);
        if (one.tryStep() == SQLITE_ROW) {
            copyRow(one);
            // The limit is on misses in a row, so a table with scattered survivors is followed
            // further than an empty stretch of 100000 rowids.
            misses = 0;
        } else {
            // A rowid that was never used and one on an unreadable page count alike.
            ++misses;
        }
        // Needed after a failure as well as after a row: SQLite refuses to bind new values to a
        // statement that has not been reset.
        one.reset();
    }
    return copied;
}

// The numbers follow the order of kDocumentColumns, from d.id at 0 to the EXISTS at 21. A column
// added in the middle there shifts every number after it here.
DocumentRow documentRowOf(const Statement& row) {
    DocumentRow document;
    document.id = row.integer(0);
    document.requestId = row.text(1);
    document.guid = row.text(2);
    document.kind = row.text(3);
    document.outgoingNumber = row.text(4);
    document.registrationNumber = row.text(5);
    document.releaseNumber = row.text(6);
    document.customsPost = row.text(7);
    document.linkedDeclaration = row.text(8);
    document.declarationGuid = row.text(9);
    document.fileName = row.text(10);
    document.url = row.text(11);
    document.answer = row.text(12);
    // The file holds the enumerators' integer values, so renumbering DocumentState would change
    // the meaning of existing rows.
    document.state = static_cast<DocumentState>(row.integer(13));
    document.recordedAt = momentOf(row.integer(14));
    // A document with no status recorded yet has NULL here and keeps the field's initial value, so
    // it is not confused with status 0.
    if (!row.isNull(15))
        document.statusId = static_cast<int>(row.integer(15));
    document.statusName = row.text(16);
    document.dateOf = row.text(17);
    document.dateUpdate = row.text(18);
    document.dateRelease = row.text(19);
    document.statusAt = momentOf(row.integer(20));
    document.hasSignedBytes = row.integer(21) != 0;
    return document;
}

// For queries that name documents as "d". The EXISTS tells whether signed bytes are stored without
// reading the blob, which can be large.
constexpr const char* kDocumentColumns =
    "d.id, d.request_id, d.guid, d.kind, d.outgoing_number, d.registration_number, "
    "d.release_number, d.customs_post, d.linked_declaration, d.declaration_guid, d.file_name, "
    "d.url, d.answer, d.state, d.recorded_at, d.status_id, d.status_name, d.date_of, "
    "d.date_update, d.date_release, d.status_at, "
    "EXISTS(SELECT 1 FROM signed_documents s WHERE s.document_id = d.id)";

// A word as one FTS5 phrase: the query language's operators in it mean nothing.
std::string ftsPhrase(std::string_view word) {
    // A quote inside the word is doubled, as FTS5 strings require: a"b becomes "a""b". A word such
    // as OR is then searched for as text.
    std::string phrase = "\"";
    for (char c : word) {
        if (c == '"')
            phrase += '"';
        phrase += c;
    }
    return phrase + "\"";
}

}  // namespace

fs::path archiveFileOf(const InstallDir& install) {
    return install.stateFolder() / "KordonArchive.sqlite";
}

// There is no default case, so a compiler can warn of an enumerator left out. Seen shares the last
// return with any number from the file that is not an enumerator.
std::string_view stateText(DocumentState state) {
    switch (state) {
        case DocumentState::Sending:
            return "отправляется";
        case DocumentState::Sent:
            return "отправлен";
        case DocumentState::Failed:
            return "не принят";
        case DocumentState::Seen:
            break;
    }
    return "из журнала";
}

std::string momentText(Moment moment) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(moment);
    std::tm local{};
    localtime_r(&seconds, &local);
    char text[32];
    std::strftime(text, sizeof text, "%d.%m.%Y %H:%M:%S", &local);
    return text;
}

// Only the clock's address is kept, so the clock has to outlive the archive and whatever it is
// moved into.
Archive::Archive(fs::path file, const Clock& clock) : file_(std::move(file)), clock_(&clock) {}

// The source's connection becomes null, so its destructor closes nothing and the handle has a
// single owner.
Archive::Archive(Archive&& other) noexcept
    : file_(std::move(other.file_)),
      clock_(other.clock_),
      db_(std::exchange(other.db_, nullptr)),
      damageNotice_(std::move(other.damageNotice_)),
      damagedFile_(std::move(other.damagedFile_)) {}

Archive& Archive::operator=(Archive&& other) noexcept {
    // Without this test a self-assignment would close the connection and then go on with the
    // closed handle.
    if (this != &other) {
        sqlite3_close(db_);
        file_ = std::move(other.file_);
        clock_ = other.clock_;
        db_ = std::exchange(other.db_, nullptr);
        damageNotice_ = std::move(other.damageNotice_);
        damagedFile_ = std::move(other.damagedFile_);
    }
    return *this;
}

Archive::~Archive() {
    // Closing a null handle does nothing, which covers moved-from objects. sqlite3_close refuses
    // while statements are still alive, so they must be destroyed before the archive.
    sqlite3_close(db_);
}

// Opens or creates the file and recovers from a damaged one. Damage is not reported by an
// exception but through damageNotice_ and damagedFile_; what does throw is a damaged file that
// cannot be moved or a new one that cannot be made.
Archive Archive::open(const fs::path& file, const Clock& clock) {
    Archive archive(file, clock);
    std::error_code error;
    if (file.has_parent_path())
        fs::create_directories(file.parent_path(), error);
    const int readWrite = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
    std::optional<std::string> problem;
    if (fs::exists(file, error)) {
        try {
            archive.db_ = openConnection(file, readWrite);
            problem = problemOf(archive.db_);
            // The file is switched to WAL and given tables only after it has been found sound, so
            // these two steps leave a foreign database alone.
            if (!problem) {
                configure(archive.db_);
                createSchemaIfEmpty(archive.db_);
            }
        } catch (const ArchiveError& failure) {
            // A failure to open, configure or fill the file takes the same path as damage found by
            // problemOf.
            problem = failure.what();
        }
        if (problem) {
            // Closed before the rename, so that no open connection is tied to a name about to be
            // used by another file. The null also sends control into the branch that creates a new
            // archive.
            sqlite3_close(archive.db_);
            archive.db_ = nullptr;
            archive.damagedFile_ = moveAside(file, clock.now());
        }
    }
    // Reached both when there was no file and when it was just moved aside. In either case the
    // name is free, as createOwnerOnly requires.
    if (!archive.db_) {
        createOwnerOnly(file);
        archive.db_ = openConnection(file, readWrite);
        configure(archive.db_);
        createSchemaIfEmpty(archive.db_);
    }
    // Comes after configure, when the WAL side files may already exist, and also narrows the
    // permissions of an archive made earlier.
    ownerOnlyAll(file);
    if (archive.damagedFile_) {
        std::size_t documents = 0;
        std::size_t messages = 0;
        std::size_t rows = 0;
        try {
            sqlite3* damaged = openConnection(*archive.damagedFile_, SQLITE_OPEN_READONLY);
            // Read past what a sound file would refuse (a file shorter than its
            // header says); the connection cannot write.
            sqlite3_exec(damaged, "PRAGMA writable_schema=ON", nullptr, nullptr, nullptr);
            try {
                // All tables are recovered in one transaction, so an error on the way does not
                // leave a partial copy committed.
                Transaction transaction(archive.db_);
                for (const TableColumns& table : kTables) {
                    const std::size_t copied = recoverTable(damaged, archive.db_, table);
                    rows += copied;
                    if (std::string_view(table.table) == "documents")
                        documents = copied;
                    else if (std::string_view(table.table) == "messages")
                        messages = copied;
                }
                // A row whose document was lost keeps a document of its own,
                // known by what is left of it.
                for (const char* table : {"signed_documents", "statuses", "messages", "packages"}) {
                    // Example: messages holds rows with document_id 7 but document 7 was lost, so
                    // a bare document 7 is added. DISTINCT makes it one row however many messages
                    // there are, and the NOT IN sees documents added for the tables before.
                    // Packages may have no document at all, hence the NULL test.
                    Statement orphans(archive.db_,
                                      std::string("INSERT INTO documents(id, state, recorded_at) "
                                                  "SELECT DISTINCT document_id, ?, ? FROM ") +
                                          table +
                                          " WHERE document_id IS NOT NULL AND document_id NOT IN "
                                          "(SELECT id FROM documents)");
                    orphans.bind(1, static_cast<std::int64_t>(DocumentState::Seen))
                        .bind(2, millisecondsOf(clock.now()))
                        .step();
                }
                // Counted again because the loop above may have added documents that were not
                // copied.
                documents = static_cast<std::size_t>(
                    pragmaInteger(archive.db_, "SELECT count(*) FROM documents"));
                // recoverTable fills messages without touching the index, so the index is built
                // anew from the whole table before the commit.
                execute(archive.db_, "INSERT INTO notice_text(notice_text) VALUES('rebuild')");
                transaction.commit();
            } catch (const ArchiveError&) {
                // Nothing was committed, so the notice must not claim any recovered rows.
                documents = messages = rows = 0;
            }
            sqlite3_close(damaged);
        } catch (const ArchiveError&) {
            // Nothing of it can be read.
        }
        ownerOnlyAll(*archive.damagedFile_);
        // problem always has a value here, because damagedFile_ is set only in the branch that
        // tests it. rows covers all tables, so "ничего" appears only if not one row of any table
        // was read.
        archive.damageNotice_ = "Файл архива " + file.string() + " повреждён (" + *problem +
                                ") и перенесён в " + archive.damagedFile_->string() +
                                ". Начат новый архив; из старого восстановлено " +
                                (rows == 0 ? std::string("ничего")
                                           : "документов: " + std::to_string(documents) +
                                                 ", сообщений: " + std::to_string(messages)) +
                                ".";
    }
    return archive;
}

// Stores the document in state Sending, without a request id, and returns the id that recordSent
// or recordFailed needs to finish it. If neither is called, documentOfRequest can still find the
// row by its GUID.
std::int64_t Archive::recordSending(const Outgoing& document) {
    const std::int64_t now = millisecondsOf(clock_->now());
    Transaction transaction(db_);
    Statement insert(db_,
                     "INSERT INTO documents(guid, kind, outgoing_number, customs_post, "
                     "linked_declaration, file_name, url, state, recorded_at) "
                     "VALUES(?,?,?,?,?,?,?,?,?)");
    insert.bindOptional(1, document.guid)
        .bindOptional(2, document.kind)
        .bindOptional(3, document.outgoingNumber)
        .bindOptional(4, document.customsPost)
        .bindOptional(5, document.linkedDeclaration)
        .bindOptional(6, document.fileName)
        .bindOptional(7, document.url)
        .bind(8, static_cast<std::int64_t>(DocumentState::Sending))
        .bind(9, now);
    insert.step();
    // Read straight after the insert, because later inserts on this connection replace the value.
    const std::int64_t id = sqlite3_last_insert_rowid(db_);
    // Shares the document's transaction, so a document recorded here is not left without its
    // signed bytes.
    Statement bytes(db_, "INSERT INTO signed_documents(document_id, bytes, sha256) VALUES(?,?,?)");
    bytes.bind(1, id).bindBlob(2, document.signedBytes).bind(3, sha256Hex(document.signedBytes));
    bytes.step();
    // The package row repeats the signed bytes and carries the document's id, which is how
    // documentFile finds it among the document's packages.
    if (document.epdPackage) {
        Statement package(db_,
                          "INSERT INTO packages(document_id, guid, linked_declaration, name, "
                          "event, bytes, sha256, at) VALUES(?,?,?,?,?,?,?,?)");
        package.bind(1, id)
            .bindOptional(2, document.guid)
            .bindOptional(3, document.linkedDeclaration)
            .bindOptional(4, document.fileName)
            .bind(5, static_cast<std::int64_t>(PackageEvent::Sent))
            .bindBlob(6, document.signedBytes)
            .bind(7, sha256Hex(document.signedBytes))
            .bind(8, now);
        package.step();
    }
    transaction.commit();
    return id;
}

// An UPDATE that matches no row is not an error in SQLite, so an unknown id passes silently here
// and in recordFailed.
void Archive::recordSent(std::int64_t document, const std::string& requestId) {
    Transaction transaction(db_);
    Statement update(db_, "UPDATE documents SET request_id = ?, state = ? WHERE id = ?");
    update.bindOptional(1, requestId)
        .bind(2, static_cast<std::int64_t>(DocumentState::Sent))
        .bind(3, document);
    update.step();
    transaction.commit();
}

// The reason goes into the answer column. request_id is left alone, but the state is no longer
// Sending, so documentOfRequest will not tie a later request to this row by GUID.
void Archive::recordFailed(std::int64_t document, const std::string& reason) {
    Transaction transaction(db_);
    Statement update(db_, "UPDATE documents SET answer = ?, state = ? WHERE id = ?");
    update.bindOptional(1, reason)
        .bind(2, static_cast<std::int64_t>(DocumentState::Failed))
        .bind(3, document);
    update.step();
    transaction.commit();
}

namespace {

// The document of a request: by its id, else the document recorded as
// sending under that GUID (which gets the id now), else a new one seen only
// in the journal or the message list.
std::int64_t documentOfRequest(sqlite3* db, const std::string& requestId, const std::string& guid,
                               std::int64_t now) {
    // Must run inside the caller's transaction, since it may write. request_id is not unique in
    // the schema, so the lowest id is taken, the same choice Archive::document makes.
    Statement byId(db, "SELECT id FROM documents WHERE request_id = ? ORDER BY id LIMIT 1");
    byId.bind(1, requestId);
    if (byId.step())
        return byId.integer(0);
    if (!guid.empty()) {
        // Such a row remains when sending began but recordSent did not follow, for example after
        // the program stopped. With several attempts under one GUID the newest is taken.
        Statement pending(db,
                          "SELECT id FROM documents WHERE guid = ? AND request_id IS NULL "
                          "AND state = ? ORDER BY id DESC LIMIT 1");
        pending.bind(1, guid).bind(2, static_cast<std::int64_t>(DocumentState::Sending));
        if (pending.step()) {
            const std::int64_t id = pending.integer(0);
            Statement update(db, "UPDATE documents SET request_id = ?, state = ? WHERE id = ?");
            update.bind(1, requestId).bind(2, static_cast<std::int64_t>(DocumentState::Sent));
            update.bind(3, id).step();
            return id;
        }
    }
    Statement insert(db,
                     "INSERT INTO documents(request_id, guid, state, recorded_at) "
                     "VALUES(?,?,?,?)");
    insert.bind(1, requestId)
        .bindOptional(2, guid)
        .bind(3, static_cast<std::int64_t>(DocumentState::Seen))
        .bind(4, now);
    insert.step();
    return sqlite3_last_insert_rowid(db);
}

}  // namespace

// Adds a history row only where something changed and copies the newest state into documents, so
// searches need not look into the history.
void Archive::recordStatuses(const std::vector<Status>& rows) {
    const std::int64_t now = millisecondsOf(clock_->now());
    Transaction transaction(db_);
    // The three statements are prepared once and reused for all rows, so each has to be reset
    // before its next round of binding.
    Statement last(db_,
                   "SELECT status_id, status_name, registration_number, release_number, "
                   "date_update FROM statuses WHERE document_id = ? ORDER BY id DESC LIMIT 1");
    Statement insert(db_,
                     "INSERT INTO statuses(document_id, status_id, status_name, "
                     "registration_number, release_number, date_update, seen_at) "
                     "VALUES(?,?,?,?,?,?,?)");
    // The status columns are overwritten with what the row says. declaration_guid changes only
    // when a new value is given, while guid, kind, outgoing_number and customs_post are filled
    // only if still NULL, so what was recorded at sending wins over the incoming list. This relies
    // on absent values being bound as NULL.
    Statement update(
        db_,
        "UPDATE documents SET status_id = ?, status_name = ?, registration_number = ?, "
        "release_number = ?, date_of = ?, date_update = ?, date_release = ?, status_at = ?, "
        "declaration_guid = coalesce(?, declaration_guid), "
        "guid = coalesce(guid, ?), kind = coalesce(kind, ?), "
        "outgoing_number = coalesce(outgoing_number, ?), customs_post = coalesce(customs_post, ?) "
        "WHERE id = ?");
    for (const Status& row : rows) {
        // Without a request id there is nothing reliable to tie the status to a document by.
        if (row.requestId.empty())
            continue;
        const std::int64_t document = documentOfRequest(db_, row.requestId, row.guid, now);
        last.bind(1, document);
        // Compared with the newest history row only. Fetching the same list twice adds nothing,
        // but a status that goes from 1 to 2 and back to 1 gives three rows.
        const bool changed = !last.step() || last.integer(0) != row.statusId ||
                             last.text(1) != row.statusName ||
                             last.text(2) != row.registrationNumber ||
                             last.text(3) != row.releaseNumber || last.text(4) != row.dateUpdate;
        // Done before the early continue, since the next row binds this statement again.
        last.reset();
        if (!changed)
            continue;
        insert.bind(1, document)
            .bind(2, static_cast<std::int64_t>(row.statusId))
            .bind(3, row.statusName)
            .bind(4, row.registrationNumber)
            .bind(5, row.releaseNumber)
            .bind(6, row.dateUpdate)
            .bind(7, now);
        insert.step();
        insert.reset();
        update.bind(1, static_cast<std::int64_t>(row.statusId))
            .bind(2, row.statusName)
            .bindOptional(3, row.registrationNumber)
            .bindOptional(4, row.releaseNumber)
            .bindOptional(5, row.dateOf)
            .bindOptional(6, row.dateUpdate)
            .bindOptional(7, row.dateRelease)
            .bind(8, now)
            .bindOptional(9, row.declarationGuid)
            .bindOptional(10, row.guid)
            .bindOptional(11, row.kind)
            .bindOptional(12, row.outgoingNumber)
            .bindOptional(13, row.customsPost)
            .bind(14, document);
        update.step();
        update.reset();
    }
    // Written even if no row changed or the list was empty, because it marks when the list was
    // last taken. The value is milliseconds as text, which lastRefresh parses.
    Statement refresh(db_, "INSERT OR REPLACE INTO meta(key, value) VALUES('last_refresh', ?)");
    refresh.bind(1, std::to_string(now)).step();
    transaction.commit();
}

// A new message is inserted, one that was listed without a body receives it later, and one that
// already has a body stays as it is.
void Archive::recordMessage(const Message& message) {
    const std::int64_t now = millisecondsOf(clock_->now());
    Transaction transaction(db_);
    // The empty GUID skips the search for a document still in Sending: a message can be tied by
    // request id alone.
    const std::int64_t document = documentOfRequest(db_, message.requestId, "", now);
    Statement existing(db_,
                       "SELECT id, body IS NOT NULL FROM messages WHERE document_id = ? AND "
                       "message_id = ?");
    existing.bind(1, document).bind(2, message.messageId);
    if (existing.step()) {
        const std::int64_t id = existing.integer(0);
        const bool hasBody = existing.integer(1) != 0;
        // A stored body is not replaced, so recording the same message again changes nothing.
        if (!hasBody && message.body) {
            Statement update(db_,
                             "UPDATE messages SET body = ?, sha256 = ?, rendered = ?, "
                             "fetched_at = ? WHERE id = ?");
            update.bindBlob(1, *message.body)
                .bind(2, sha256Hex(*message.body))
                .bind(3, message.renderedText)
                .bind(4, now)
                .bind(5, id);
            update.step();
            // The index holds every row of the messages, the listed one with no text.
            Statement unindex(db_,
                              "INSERT INTO notice_text(notice_text, rowid, rendered) "
                              "VALUES('delete', ?, '')");
            unindex.bind(1, id).step();
            // Comes after the removal of the old entry; both use the message's id as the rowid,
            // which is what lets find join the index to messages.
            Statement index(db_, "INSERT INTO notice_text(rowid, rendered) VALUES(?,?)");
            index.bind(1, id).bind(2, message.renderedText).step();
        }
        transaction.commit();
        return;
    }
    Statement insert(db_,
                     "INSERT INTO messages(document_id, message_id, type, date, body, sha256, "
                     "rendered, fetched_at) VALUES(?,?,?,?,?,?,?,?)");
    insert.bind(1, document).bind(2, message.messageId).bind(3, message.type);
    insert.bind(4, message.date);
    if (message.body)
        insert.bindBlob(5, *message.body).bind(6, sha256Hex(*message.body));
    else
        insert.bindNull(5).bindNull(6);
    // Text given without a body is dropped on purpose for the index: the later update removes the
    // old entry as '', and FTS5 needs exactly the text that was indexed to take an entry out
    // properly.
    const std::string rendered = message.body ? message.renderedText : std::string();
    insert.bind(7, rendered).bind(8, now);
    insert.step();
    Statement index(db_, "INSERT INTO notice_text(rowid, rendered) VALUES(?,?)");
    // Read before this insert runs, so it is still the id of the new messages row.
    index.bind(1, sqlite3_last_insert_rowid(db_)).bind(2, rendered).step();
    transaction.commit();
}

// The package is stored without a document_id. documentFile finds it later through its own GUID or
// that of the linked declaration.
void Archive::recordEpdPackage(const EpdPackage& package) {
    const std::int64_t now = millisecondsOf(clock_->now());
    Transaction transaction(db_);
    Statement insert(db_,
                     "INSERT INTO packages(guid, linked_declaration, name, event, bytes, sha256, "
                     "at) VALUES(?,?,?,?,?,?,?)");
    insert.bindOptional(1, package.guid)
        .bindOptional(2, package.linkedDeclaration)
        .bindOptional(3, package.name)
        .bind(4, static_cast<std::int64_t>(package.event))
        .bindBlob(5, package.bytes)
        .bind(6, sha256Hex(package.bytes))
        .bind(7, now);
    insert.step();
    transaction.commit();
}

// Groups several record calls into one commit. They open a Transaction of their own inside this
// one, and SQLite refuses a BEGIN within a transaction, so this depends on Transaction allowing
// for nesting. An exception from events skips the commit.
void Archive::inOneTransaction(const std::function<void()>& events) {
    Transaction transaction(db_);
    events();
    transaction.commit();
}

std::vector<DocumentRow> Archive::find(const Search& search) const {
    // A word of the notices walks the text index from its newest notice, so
    // a word found in every notice stops at the limit instead of gathering
    // every document that has it: its documents come in the order of their
    // newest notice that has the word.
    const bool byWord = !search.word.empty();
    // In SQLite a CROSS JOIN fixes the order of the loops, so the text index stays the outer one.
    // "WHERE 1" lets every criterion start with AND, whether it is the first or not.
    std::string sql = std::string("SELECT ") + kDocumentColumns +
                      (byWord ? " FROM notice_text n CROSS JOIN messages m ON m.id = n.rowid "
                                "CROSS JOIN documents d ON d.id = m.document_id "
                                "WHERE notice_text MATCH ?"
                              : " FROM documents d WHERE 1");
    // Values in the order of their placeholders. A condition and its value must be added together:
    // with a word and a GUID the phrase is parameter 1, the GUID 2, and a start time 3.
    std::vector<std::string> texts;
    if (byWord)
        texts.push_back(ftsPhrase(search.word));
    auto criterion = [&](const std::string& value, const char* condition) {
        if (value.empty())
            return;
        sql += condition;
        texts.push_back(value);
    };
    criterion(search.registrationNumber, " AND d.registration_number = ?");
    criterion(search.releaseNumber, " AND d.release_number = ?");
    criterion(search.outgoingNumber, " AND d.outgoing_number = ?");
    criterion(search.guid, " AND d.guid = ?");
    criterion(search.requestId, " AND d.request_id = ?");
    // The range includes its start and excludes its end, so adjoining periods do not share a
    // document.
    if (search.from)
        sql += " AND d.recorded_at >= ?";
    if (search.to)
        sql += " AND d.recorded_at < ?";
    // With a word there is one row per notice, so a LIMIT in the SQL would count repeats. For
    // limit 2 and notices of documents 5, 5 and 3 it would return only 5, whereas the loop below
    // goes on to 3.
    if (byWord) {
        sql += " ORDER BY n.rowid DESC";
    } else {
        sql += " ORDER BY d.recorded_at DESC, d.id DESC";
        if (search.limit)
            sql += " LIMIT " + std::to_string(search.limit);
    }
    Statement query(db_, sql);
    int index = 1;
    for (const std::string& text : texts)
        query.bind(index++, text);
    if (search.from)
        query.bind(index++, millisecondsOf(*search.from));
    if (search.to)
        query.bind(index++, millisecondsOf(*search.to));
    std::vector<DocumentRow> rows;
    std::unordered_set<std::int64_t> found;
    // A limit of 0 means no limit. The size is tested before the step, so no further row is
    // fetched once enough are found.
    while ((!search.limit || rows.size() < search.limit) && query.step()) {
        DocumentRow row = documentRowOf(query);
        // A document with the word in several notices, once.
        if (found.insert(row.id).second)
            rows.push_back(std::move(row));
    }
    return rows;
}

// A request id takes precedence over a GUID. Several documents may share a GUID, for instance
// after repeated sending, and the latest recorded one is returned.
std::optional<DocumentRow> Archive::document(std::string_view requestIdOrGuid) const {
    if (requestIdOrGuid.empty())
        return std::nullopt;
    Statement byId(db_, std::string("SELECT ") + kDocumentColumns +
                            " FROM documents d WHERE d.request_id = ? ORDER BY d.id LIMIT 1");
    byId.bind(1, requestIdOrGuid);
    if (byId.step())
        return documentRowOf(byId);
    Statement byGuid(db_, std::string("SELECT ") + kDocumentColumns +
                              " FROM documents d WHERE d.guid = ? "
                              "ORDER BY d.recorded_at DESC, d.id DESC LIMIT 1");
    byGuid.bind(1, requestIdOrGuid);
    if (byGuid.step())
        return documentRowOf(byGuid);
    return std::nullopt;
}

// Collects everything kept about one document. An unknown id throws, but missing signed bytes do
// not: a document known only from the journal has none.
DocumentFile Archive::documentFile(std::int64_t document) const {
    DocumentFile file;
    Statement row(db_,
                  std::string("SELECT ") + kDocumentColumns + " FROM documents d WHERE d.id = ?");
    row.bind(1, document);
    if (!row.step())
        throw ArchiveError("Архив: документа " + std::to_string(document) + " нет");
    file.document = documentRowOf(row);
    Statement bytes(db_, "SELECT bytes FROM signed_documents WHERE document_id = ?");
    bytes.bind(1, document);
    if (bytes.step())
        file.signedBytes = bytes.blob(0);
    Statement statuses(db_,
                       "SELECT status_id, status_name, registration_number, release_number, "
                       "date_update, seen_at FROM statuses WHERE document_id = ? ORDER BY id");
    statuses.bind(1, document);
    while (statuses.step())
        file.statuses.push_back({.statusId = static_cast<int>(statuses.integer(0)),
                                 .statusName = statuses.text(1),
                                 .registrationNumber = statuses.text(2),
                                 .releaseNumber = statuses.text(3),
                                 .dateUpdate = statuses.text(4),
                                 .seenAt = momentOf(statuses.integer(5))});
    // Message ids are text, so within one date they are compared as numbers: 9 comes before 10,
    // which text order would reverse. The row id settles what is still equal.
    Statement messages(db_,
                       "SELECT message_id, type, date, body, rendered, fetched_at FROM messages "
                       "WHERE document_id = ? ORDER BY date, CAST(message_id AS INTEGER), id");
    messages.bind(1, document);
    while (messages.step()) {
        MessageRow message{.messageId = messages.text(0),
                           .type = messages.text(1),
                           .date = messages.text(2),
                           .body = std::nullopt,
                           .renderedText = messages.text(4),
                           .fetchedAt = momentOf(messages.integer(5))};
        // NULL means the message was listed but its body not fetched, which differs from a body of
        // zero bytes.
        if (!messages.isNull(3))
            message.body = messages.blob(3);
        file.messages.push_back(std::move(message));
    }
    // The bare ? is parameter 1 and the GUID is bound once as ?2. The test for '' keeps a document
    // without a GUID from matching packages whose own value is empty. A package found by its own
    // GUID must have no document_id, so one sent as another document is not listed here.
    Statement packages(db_,
                       "SELECT guid, name, bytes, event, at FROM packages WHERE document_id = ? "
                       "OR (?2 <> '' AND (linked_declaration = ?2 OR "
                       "(document_id IS NULL AND guid = ?2))) ORDER BY at, id");
    // Its own, those sent for it, and the package it is as the builder built it.
    const std::string guid = file.document.guid;
    packages.bind(1, document).bind(2, guid);
    while (packages.step())
        file.packages.push_back({.guid = packages.text(0),
                                 .name = packages.text(1),
                                 .bytes = packages.blob(2),
                                 .event = static_cast<PackageEvent>(packages.integer(3)),
                                 .at = momentOf(packages.integer(4))});
    return file;
}

// document() also accepts a GUID, so the row found is checked to carry this very request id;
// otherwise the result is empty.
std::vector<MessageRow> Archive::messagesOf(const std::string& requestId) const {
    std::optional<DocumentRow> row = document(requestId);
    if (!row || row->requestId != requestId)
        return {};
    return documentFile(row->id).messages;
}

std::optional<Moment> Archive::lastRefresh() const {
    Statement query(db_, "SELECT value FROM meta WHERE key = 'last_refresh'");
    if (!query.step())
        return std::nullopt;
    // stoll throws on text that is not a number or does not fit; such a value is treated as if no
    // refresh had been recorded.
    try {
        return momentOf(std::stoll(query.text(0)));
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// Returns the problems found, and an empty list when there are none.
std::vector<std::string> Archive::check() const {
    std::vector<std::string> problems;
    // Turns an ArchiveError into one more entry, so a check that cannot finish does not keep the
    // others from running.
    auto guarded = [&problems](const char* what, const std::function<void()>& step) {
        try {
            step();
        } catch (const ArchiveError& error) {
            problems.push_back(std::string(what) + ": " + error.what());
        }
    };
    guarded("Проверка целостности SQLite", [&] {
        Statement integrity(db_, "PRAGMA integrity_check");
        while (integrity.step())
            if (integrity.text(0) != "ok")
                problems.push_back("SQLite: " + integrity.text(0));
    });
    guarded("Проверка связей", [&] {
        Statement keys(db_, "PRAGMA foreign_key_check");
        while (keys.step())
            problems.push_back("Строка " + keys.text(1) + " таблицы " + keys.text(0) +
                               " ссылается на отсутствующую строку таблицы " + keys.text(2));
    });
    guarded("Указатель текста уведомлений", [&] {
        // An FTS5 command in the form of an INSERT; it adds no row. The 1 asks for the index to be
        // compared with the text in messages as well as with itself, and a mismatch comes back as
        // an error.
        execute(db_, "INSERT INTO notice_text(notice_text, rank) VALUES('integrity-check', 1)");
    });
    struct Digested {
        const char* sql;
        const char* what;
    };
    // Each query gives an id, the bytes and the stored sum in columns 0, 1 and 2, the order the
    // loop relies on. Messages without a body are left out because they have no sum.
    for (const Digested& digested :
         {Digested{"SELECT document_id, bytes, sha256 FROM signed_documents",
                   "Подписанный документ"},
          Digested{"SELECT id, body, sha256 FROM messages WHERE body IS NOT NULL", "Сообщение"},
          Digested{"SELECT id, bytes, sha256 FROM packages", "Пакет ЭПД"}}) {
        guarded(digested.what, [&] {
            Statement rows(db_, digested.sql);
            while (rows.step())
                if (sha256Hex(rows.blob(1)) != rows.text(2))
                    problems.push_back(std::string(digested.what) + " " + rows.text(0) +
                                       ": содержимое не совпадает с записанной суммой SHA-256");
        });
    }
    return problems;
}

// Deletes the document with all rows that carry its id and returns false if there is no such
// document. Packages stored by recordEpdPackage have no document_id and so remain.
bool Archive::removeDocument(std::int64_t document) {
    Transaction transaction(db_);
    Statement exists(db_, "SELECT 1 FROM documents WHERE id = ?");
    exists.bind(1, document);
    if (!exists.step())
        return false;
    // Must run before the messages are deleted, because FTS5 needs the indexed text to remove an
    // entry and that text is stored only there. A NULL text is taken as empty.
    Statement indexed(db_, "SELECT id, coalesce(rendered, '') FROM messages WHERE document_id = ?");
    indexed.bind(1, document);
    while (indexed.step()) {
        Statement unindex(db_,
                          "INSERT INTO notice_text(notice_text, rowid, rendered) "
                          "VALUES('delete', ?, ?)");
        unindex.bind(1, indexed.integer(0)).bind(2, indexed.text(1)).step();
    }
    // Rows that refer to the document go first and the document last, so no step leaves a
    // reference to a missing row.
    for (const char* sql : {"DELETE FROM messages WHERE document_id = ?",
                            "DELETE FROM statuses WHERE document_id = ?",
                            "DELETE FROM packages WHERE document_id = ?",
                            "DELETE FROM signed_documents WHERE document_id = ?",
                            "DELETE FROM documents WHERE id = ?"}) {
        Statement remove(db_, sql);
        remove.bind(1, document).step();
    }
    transaction.commit();
    return true;
}

}  // namespace kordon::archive
