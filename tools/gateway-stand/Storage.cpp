/*
 * Keeps requests, their messages, status changes and named counters in SQLite over a single
 * connection. A public method takes the mutex, prepares its statements and copies the rows out
 * before the lock is released; writers also open a transaction that rolls back on an exception.
 * addRequest brings a request in, dueRequests tells which ones have a step waiting, and
 * applyChange writes the state that follows. The mutex is not recursive, so no method may call
 * another public one while holding it.
 */
#include "gateway-stand/Storage.h"

#include <sqlite3.h>

#include <utility>

namespace kordon::stand {

namespace {

// One prepared statement; values are only ever bound, never spliced in.
class Statement {
public:
    // Compiles only the first statement of the SQL text. If preparing fails, SQLite leaves stmt_
    // null, so nothing leaks although the destructor does not run.
    Statement(sqlite3* db, const char* sql) : db_(db) {
        if (sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) != SQLITE_OK)
            throw StorageError(std::string("database: ") + sqlite3_errmsg(db));
    }
    ~Statement() { sqlite3_finalize(stmt_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // Parameter indexes start at 1. SQLITE_TRANSIENT makes SQLite copy the bytes, so the string
    // may go away before the statement runs. An empty string is stored as '' and not as NULL,
    // which the NOT NULL columns rely on.
    Statement& bind(int index, const std::string& text) {
        check(sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()),
                                SQLITE_TRANSIENT));
        return *this;
    }
    // Stored as a blob, so a document comes back byte for byte with no text encoding applied.
    Statement& bindBlob(int index, const std::string& bytes) {
        check(sqlite3_bind_blob(stmt_, index, bytes.data(), static_cast<int>(bytes.size()),
                                SQLITE_TRANSIENT));
        return *this;
    }
    Statement& bind(int index, std::int64_t value) {
        check(sqlite3_bind_int64(stmt_, index, value));
        return *this;
    }
    Statement& bindNull(int index) {
        check(sqlite3_bind_null(stmt_, index));
        return *this;
    }
    template <typename T>
    Statement& bindOptional(int index, const std::optional<T>& value) {
        // An empty optional becomes NULL, which stays distinct from a stored 0.
        return value ? bind(index, static_cast<std::int64_t>(*value)) : bindNull(index);
    }
    // true while rows come
    bool step() {
        int rc = sqlite3_step(stmt_);
        if (rc == SQLITE_ROW)
            return true;
        if (rc == SQLITE_DONE)
            return false;
        // Whatever is neither a row nor the end throws, such as a broken constraint or a lock
        // still held after the busy timeout.
        throw StorageError(std::string("database: ") + sqlite3_errmsg(db_));
    }
    // Steps to the end and drops any rows, so the statement is complete afterwards.
    void run() {
        while (step()) {
        }
    }
    std::string text(int column) const {
        // The pointer is fetched before the length, the order SQLite recommends. It is null for
        // NULL and for a zero-length blob, and both become an empty string.
        const auto* p = sqlite3_column_blob(stmt_, column);
        int n = sqlite3_column_bytes(stmt_, column);
        return p ? std::string(static_cast<const char*>(p), static_cast<std::size_t>(n))
                 : std::string();
    }
    // NULL reads as 0 here, so nullable columns need isNull() first.
    std::int64_t integer(int column) const { return sqlite3_column_int64(stmt_, column); }
    bool isNull(int column) const { return sqlite3_column_type(stmt_, column) == SQLITE_NULL; }
    sqlite3_stmt* handle() { return stmt_; }

private:
    void check(int rc) {
        if (rc != SQLITE_OK)
            throw StorageError(std::string("database: ") + sqlite3_errmsg(db_));
    }
    sqlite3* db_;
    sqlite3_stmt* stmt_ = nullptr;
};

// Rolls back unless committed.
class Transaction {
public:
    // IMMEDIATE takes the write lock at once, so what a method reads inside the transaction cannot
    // be changed by another connection before it writes. If BEGIN fails, the constructor throws
    // and no ROLLBACK is sent.
    explicit Transaction(sqlite3* db) : db_(db) { exec("BEGIN IMMEDIATE"); }
    ~Transaction() {
        if (!done_)
            sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    void commit() {
        exec("COMMIT");
        // Set only after COMMIT has succeeded, so a failed commit is still rolled back by the
        // destructor.
        done_ = true;
    }

private:
    void exec(const char* sql) {
        char* error = nullptr;
        if (sqlite3_exec(db_, sql, nullptr, nullptr, &error) != SQLITE_OK) {
            // The text is copied before SQLite's buffer is freed.
            std::string message = error ? error : "unknown error";
            sqlite3_free(error);
            throw StorageError("database: " + message);
        }
    }
    sqlite3* db_;
    bool done_ = false;
};

// Runs at each opening; IF NOT EXISTS leaves existing tables as they are, so a column added here
// does not reach a database that already has the table. UNIQUE(user_id, file_guid) lets two users
// send the same GUID but one user only once. A NULL next_step_at means that no step is pending.
constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS requests(
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  user_id TEXT NOT NULL,
  file_guid TEXT NOT NULL,
  kind INTEGER NOT NULL,
  ed_type TEXT NOT NULL,
  status_id INTEGER NOT NULL,
  reg_no TEXT NOT NULL DEFAULT '',
  app_no TEXT NOT NULL DEFAULT '',
  date_update TEXT NOT NULL,
  date_reg TEXT NOT NULL DEFAULT '',
  date_app TEXT NOT NULL DEFAULT '',
  date_of TEXT NOT NULL,
  remark TEXT NOT NULL DEFAULT '',
  doc_guid TEXT NOT NULL DEFAULT '',
  pto_code TEXT NOT NULL DEFAULT '',
  dt_guid TEXT NOT NULL DEFAULT '',
  g05 INTEGER,
  lnp TEXT NOT NULL DEFAULT '',
  is_cms INTEGER NOT NULL DEFAULT 0,
  prechecked INTEGER NOT NULL DEFAULT 0,
  target_id INTEGER NOT NULL DEFAULT 0,
  stage INTEGER NOT NULL DEFAULT 0,
  next_step_at INTEGER,
  decisions TEXT NOT NULL DEFAULT '',
  UNIQUE(user_id, file_guid)
);
CREATE INDEX IF NOT EXISTS requests_by_user_sent ON requests(user_id, date_of DESC, id DESC);
CREATE INDEX IF NOT EXISTS requests_by_user_update ON requests(user_id, date_update);
CREATE INDEX IF NOT EXISTS requests_due ON requests(next_step_at);
CREATE TABLE IF NOT EXISTS messages(
  ln_id INTEGER PRIMARY KEY AUTOINCREMENT,
  request_id INTEGER NOT NULL REFERENCES requests(id),
  ln_type INTEGER NOT NULL,
  date_of TEXT NOT NULL,
  body BLOB NOT NULL
);
CREATE INDEX IF NOT EXISTS messages_by_request ON messages(request_id, ln_id);
CREATE TABLE IF NOT EXISTS status_history(
  request_id INTEGER NOT NULL,
  status_id INTEGER NOT NULL,
  at TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS counters(name TEXT PRIMARY KEY, value INTEGER NOT NULL);
)sql";

// The order is a contract with readRequest, which reads by position: id is column 0, g05 is 16 and
// decisions is 23. Add new columns at the end and read them there.
constexpr const char* kColumns =
    "id, user_id, file_guid, kind, ed_type, status_id, reg_no, app_no, date_update, date_reg, "
    "date_app, date_of, remark, doc_guid, pto_code, dt_guid, g05, lnp, is_cms, prechecked, "
    "target_id, stage, next_step_at, decisions";

// The tail is joined in as SQL, so it must be fixed text with placeholders for the values.
std::string selectFrom(const char* tail) {
    return std::string("SELECT ") + kColumns + " FROM requests " + tail;
}

}  // namespace

Storage::Storage(const std::filesystem::path& file) {
    int rc = sqlite3_open_v2(file.string().c_str(), &db_,
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                             nullptr);
    if (rc != SQLITE_OK) {
        // SQLite usually hands out a connection even when opening fails; it carries the message
        // and still has to be closed. It is null only when memory ran out.
        std::string message = db_ ? sqlite3_errmsg(db_) : "out of memory";
        sqlite3_close(db_);
        db_ = nullptr;
        throw StorageError("cannot open the database " + file.string() + ": " + message);
    }
    try {
        // Waits up to 5000 ms for a lock held by another connection before a statement fails as
        // busy. It is set first so that it covers the statements below.
        sqlite3_busy_timeout(db_, 5000);
        execute("PRAGMA journal_mode=WAL");
        // An acknowledged document must survive a crash of the process and of the machine.
        execute("PRAGMA synchronous=FULL");
        // SQLite leaves foreign keys unenforced by default, and the setting belongs to the
        // connection, so it is repeated at each opening.
        execute("PRAGMA foreign_keys=ON");
        // Must precede the inserts below: creating the AUTOINCREMENT tables is what makes
        // sqlite_sequence exist.
        execute(kSchema);
        // Identifiers look like the gateway's seven-digit ones.
        execute(
            "INSERT INTO sqlite_sequence(name, seq) SELECT 'requests', 4003500 "
            "WHERE NOT EXISTS (SELECT 1 FROM sqlite_sequence WHERE name = 'requests')");
        // In a new database the first message gets 14137801 and the first request 4003501. Later
        // openings find the rows present and numbering goes on from the last value.
        execute(
            "INSERT INTO sqlite_sequence(name, seq) SELECT 'messages', 14137800 "
            "WHERE NOT EXISTS (SELECT 1 FROM sqlite_sequence WHERE name = 'messages')");
    } catch (...) {
        // The destructor does not run when a constructor throws, so the connection is closed here.
        sqlite3_close(db_);
        db_ = nullptr;
        throw;
    }
}

Storage::~Storage() {
    sqlite3_close(db_);
}

// Unlike Statement, this runs all the statements in the text, which kSchema needs.
void Storage::execute(const char* sql) {
    char* error = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        std::string message = error ? error : "unknown error";
        sqlite3_free(error);
        throw StorageError("database: " + message);
    }
}

// The pointer must be a Statement standing on a row selected with kColumns. It is passed as void*
// because Statement is local to this source and the header cannot name it.
RequestRecord Storage::readRequest(void* statement) {
    auto& s = *static_cast<Statement*>(statement);
    RequestRecord r;
    r.id = s.integer(0);
    r.userId = s.text(1);
    r.fileGuid = s.text(2);
    r.kind = documents::kindFromCode(static_cast<int>(s.integer(3)));
    r.edType = s.text(4);
    r.statusId = static_cast<int>(s.integer(5));
    r.regNo = s.text(6);
    r.appNo = s.text(7);
    r.dateUpdate = s.text(8);
    r.dateReg = s.text(9);
    r.dateApp = s.text(10);
    r.dateOf = s.text(11);
    r.remark = s.text(12);
    r.docGuid = s.text(13);
    r.ptoCode = s.text(14);
    r.dtGuid = s.text(15);
    // A NULL is skipped, so an absent g05 is not mistaken for 0.
    if (!s.isNull(16))
        r.g05 = static_cast<int>(s.integer(16));
    r.lnp = s.text(17);
    r.isCms = s.integer(18) != 0;
    r.precheckedByAdmin = s.integer(19) != 0;
    r.targetId = s.integer(20);
    r.stage = static_cast<LifeStage>(s.integer(21));
    if (!s.isNull(22))
        r.nextStepAt = s.integer(22);
    r.decisionsJson = s.text(23);
    return r;
}

void Storage::addRequest(RequestRecord& r, const std::string& body) {
    std::lock_guard lock(mutex_);
    Transaction transaction(db_);
    {
        // Checked inside the write transaction, so no other writer can add the same document in
        // between. Without it a repeat would hit the UNIQUE rule and surface as a plain
        // StorageError instead of DuplicateDocument.
        Statement exists(db_, "SELECT 1 FROM requests WHERE user_id = ?1 AND file_guid = ?2");
        exists.bind(1, r.userId).bind(2, r.fileGuid);
        if (exists.step())
            throw DuplicateDocument("document " + r.fileGuid + " was already sent");
    }
    // The id is left out so that SQLite assigns it. The rest follow the order of kColumns, so
    // parameter n is also column n in readRequest.
    Statement insert(
        db_,
        "INSERT INTO requests(user_id, file_guid, kind, ed_type, status_id, reg_no, "
        "app_no, date_update, date_reg, date_app, date_of, remark, doc_guid, pto_code, "
        "dt_guid, g05, lnp, is_cms, prechecked, target_id, stage, next_step_at, "
        "decisions) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, "
        "?14, ?15, ?16, ?17, ?18, ?19, ?20, ?21, ?22, ?23)");
    insert.bind(1, r.userId)
        .bind(2, r.fileGuid)
        .bind(3, std::int64_t{documents::kindCode(r.kind)})
        .bind(4, r.edType);
    insert.bind(5, std::int64_t{r.statusId}).bind(6, r.regNo).bind(7, r.appNo);
    insert.bind(8, r.dateUpdate).bind(9, r.dateReg).bind(10, r.dateApp).bind(11, r.dateOf);
    insert.bind(12, r.remark).bind(13, r.docGuid).bind(14, r.ptoCode).bind(15, r.dtGuid);
    insert.bindOptional(16, r.g05).bind(17, r.lnp).bind(18, std::int64_t{r.isCms});
    insert.bind(19, std::int64_t{r.precheckedByAdmin}).bind(20, r.targetId);
    insert.bind(21, static_cast<std::int64_t>(r.stage)).bindOptional(22, r.nextStepAt);
    insert.bind(23, r.decisionsJson);
    insert.run();
    // Must be read before the next insert, which would replace it with the message's number.
    r.id = sqlite3_last_insert_rowid(db_);

    Statement message(
        db_, "INSERT INTO messages(request_id, ln_type, date_of, body) VALUES(?1, 0, ?2, ?3)");
    message.bind(1, r.id).bind(2, r.dateOf).bindBlob(3, body);
    message.run();
    // The first history line records the initial status; applyChange adds a line only when the
    // status differs.
    Statement history(db_,
                      "INSERT INTO status_history(request_id, status_id, at) VALUES(?1, ?2, ?3)");
    history.bind(1, r.id).bind(2, std::int64_t{r.statusId}).bind(3, r.dateUpdate);
    history.run();
    // An exception before this point undoes the request, its document and the history line
    // together.
    transaction.commit();
}

std::vector<RequestRecord> Storage::listRequests(const std::string& userId,
                                                 const ListFilter& filter) {
    using Kind = ListFilter::Kind;
    std::string sql;
    // The placeholders mean the same in each query: ?1 the user, ?2 the limit, ?3 the offset, ?4
    // the value and ?5 the upper end. Ordering by id after the date keeps paging steady when dates
    // are equal; limit 20 with offset 40 gives rows 41 to 60.
    switch (filter.kind) {
        case Kind::BySendingDate:
            sql =
                selectFrom("WHERE user_id = ?1 ORDER BY date_of DESC, id DESC LIMIT ?2 OFFSET ?3");
            break;
        case Kind::GoodsDeclarations:
            // Declarations whose doc_guid is still empty are left out.
            sql = selectFrom(
                "WHERE user_id = ?1 AND kind = 0 AND doc_guid <> '' "
                "ORDER BY date_of DESC, id DESC LIMIT ?2 OFFSET ?3");
            break;
        case Kind::ChangedSince:
            // Dates are compared as text, so the stored and the given moments must share a format
            // that sorts in time order.
            sql = selectFrom(
                "WHERE user_id = ?1 AND date_update >= ?4 ORDER BY date_update DESC, id DESC "
                "LIMIT ?2 OFFSET ?3");
            break;
        case Kind::ChangedBetween:
            sql = selectFrom(
                "WHERE user_id = ?1 AND date_update >= ?4 AND date_update <= ?5 "
                "ORDER BY date_update DESC, id DESC LIMIT ?2 OFFSET ?3");
            break;
        case Kind::RegistrationNumber:
            sql = selectFrom(
                "WHERE user_id = ?1 AND reg_no = ?4 ORDER BY date_of DESC, id DESC LIMIT ?2 OFFSET "
                "?3");
            break;
        case Kind::ReleaseNumber:
            sql = selectFrom(
                "WHERE user_id = ?1 AND app_no = ?4 ORDER BY date_of DESC, id DESC LIMIT ?2 OFFSET "
                "?3");
            break;
        case Kind::FileGuid:
            // NOCASE ignores case for ASCII letters, so "AB12" finds "ab12".
            sql = selectFrom(
                "WHERE user_id = ?1 AND file_guid = ?4 COLLATE NOCASE ORDER BY date_of DESC, id "
                "DESC "
                "LIMIT ?2 OFFSET ?3");
            break;
    }
    std::lock_guard lock(mutex_);
    Statement s(db_, sql.c_str());
    s.bind(1, userId).bind(2, std::int64_t{filter.limit}).bind(3, std::int64_t{filter.offset});
    // Gives the highest placeholder number: 3 for BySendingDate, 4 for ChangedSince, 5 for
    // ChangedBetween. Binding an index the query lacks would be an error and throw.
    int parameters = sqlite3_bind_parameter_count(s.handle());
    if (parameters >= 4)
        s.bind(4, filter.value);
    if (parameters >= 5)
        s.bind(5, filter.to);
    std::vector<RequestRecord> rows;
    while (s.step())
        rows.push_back(readRequest(&s));
    return rows;
}

std::optional<RequestRecord> Storage::findRequest(const std::string& userId, std::int64_t id) {
    std::lock_guard lock(mutex_);
    // The user is part of the condition, so another user's request looks the same as one that does
    // not exist.
    Statement s(db_, selectFrom("WHERE id = ?1 AND user_id = ?2").c_str());
    s.bind(1, id).bind(2, userId);
    if (!s.step())
        return std::nullopt;
    return readRequest(&s);
}

bool Storage::hasGoodsDeclaration(const std::string& userId, const std::string& guid) {
    std::lock_guard lock(mutex_);
    Statement s(db_,
                "SELECT 1 FROM requests WHERE user_id = ?1 AND kind = 0 AND "
                "(doc_guid = ?2 COLLATE NOCASE OR file_guid = ?2 COLLATE NOCASE) LIMIT 1");
    s.bind(1, userId).bind(2, guid);
    return s.step();
}

// Looks up by id alone, so the result can belong to any user; the overload with a user id
// restricts it.
std::optional<RequestRecord> Storage::findRequest(std::int64_t id) {
    std::lock_guard lock(mutex_);
    Statement s(db_, selectFrom("WHERE id = ?1").c_str());
    s.bind(1, id);
    if (!s.step())
        return std::nullopt;
    return readRequest(&s);
}

std::optional<std::vector<MessageRecord>> Storage::listMessages(const std::string& userId,
                                                                std::int64_t requestId) {
    std::lock_guard lock(mutex_);
    {
        // Checked separately so that nullopt, not the user's request, differs from an empty list.
        Statement owner(db_, "SELECT 1 FROM requests WHERE id = ?1 AND user_id = ?2");
        owner.bind(1, requestId).bind(2, userId);
        if (!owner.step())
            return std::nullopt;
    }
    // Newest first, as the gateway lists them.
    Statement s(db_,
                "SELECT ln_id, request_id, ln_type, date_of FROM messages WHERE request_id = ?1 "
                "ORDER BY ln_id DESC");
    s.bind(1, requestId);
    std::vector<MessageRecord> rows;
    while (s.step()) {
        // The body is not selected, so a listing does not load the documents; findMessage fetches
        // a single one with its body.
        MessageRecord m;
        m.lnId = s.integer(0);
        m.requestId = s.integer(1);
        m.lnType = static_cast<int>(s.integer(2));
        m.dateOf = s.text(3);
        rows.push_back(std::move(m));
    }
    return rows;
}

std::optional<MessageRecord> Storage::findMessage(const std::string& userId, std::int64_t lnId) {
    std::lock_guard lock(mutex_);
    // Messages carry no user of their own, so ownership is checked through the request they belong
    // to.
    Statement s(db_,
                "SELECT m.ln_id, m.request_id, m.ln_type, m.date_of, m.body FROM messages m "
                "JOIN requests r ON r.id = m.request_id WHERE m.ln_id = ?1 AND r.user_id = ?2");
    s.bind(1, lnId).bind(2, userId);
    if (!s.step())
        return std::nullopt;
    MessageRecord m;
    m.lnId = s.integer(0);
    m.requestId = s.integer(1);
    m.lnType = static_cast<int>(s.integer(2));
    m.dateOf = s.text(3);
    m.body = s.text(4);
    return m;
}

std::optional<std::string> Storage::sourceDocument(std::int64_t requestId) {
    std::lock_guard lock(mutex_);
    // A Notice has type 0 unless set otherwise, so the type alone need not be unique. The lowest
    // ln_id picks the message that addRequest stored with the request.
    Statement s(db_,
                "SELECT body FROM messages WHERE request_id = ?1 AND ln_type = 0 ORDER BY ln_id "
                "LIMIT 1");
    s.bind(1, requestId);
    if (!s.step())
        return std::nullopt;
    return s.text(0);
}

// The limit is inclusive and the longest overdue come first: with steps at 90, 100 and 110, a now
// of 100 gives the first two. Only ids are returned, and the rows may change once the lock is
// released.
std::vector<std::int64_t> Storage::dueRequests(std::int64_t now) {
    std::lock_guard lock(mutex_);
    Statement s(db_,
                "SELECT id FROM requests WHERE next_step_at IS NOT NULL AND next_step_at <= ?1 "
                "ORDER BY next_step_at, id");
    s.bind(1, now);
    std::vector<std::int64_t> ids;
    while (s.step())
        ids.push_back(s.integer(0));
    return ids;
}

std::optional<std::int64_t> Storage::earliestStep() {
    std::lock_guard lock(mutex_);
    Statement s(db_, "SELECT MIN(next_step_at) FROM requests WHERE next_step_at IS NOT NULL");
    // MIN over no rows still yields one row holding NULL, so the NULL test is what detects that
    // nothing is pending.
    if (!s.step() || s.isNull(0))
        return std::nullopt;
    return s.integer(0);
}

void Storage::applyChange(const RequestRecord& r, const std::optional<Notice>& notice,
                          std::int64_t* lnId) {
    std::lock_guard lock(mutex_);
    Transaction transaction(db_);
    int previousStatus = -1;
    {
        Statement current(db_, "SELECT status_id FROM requests WHERE id = ?1");
        current.bind(1, r.id);
        // An UPDATE that matches no row succeeds silently, so a missing request is caught here.
        if (!current.step())
            throw StorageError("request " + std::to_string(r.id) + " does not exist");
        previousStatus = static_cast<int>(current.integer(0));
    }
    // The sender, file GUID, sending date, remark, pto_code, dt_guid, is_cms, prechecked and
    // target_id are not written; differences in those fields of r are not saved.
    Statement update(
        db_,
        "UPDATE requests SET status_id = ?2, reg_no = ?3, app_no = ?4, date_update = ?5, "
        "date_reg = ?6, date_app = ?7, doc_guid = ?8, g05 = ?9, lnp = ?10, stage = ?11, "
        "next_step_at = ?12, decisions = ?13, ed_type = ?14, kind = ?15 WHERE id = ?1");
    update.bind(1, r.id).bind(2, std::int64_t{r.statusId}).bind(3, r.regNo).bind(4, r.appNo);
    update.bind(5, r.dateUpdate).bind(6, r.dateReg).bind(7, r.dateApp).bind(8, r.docGuid);
    update.bindOptional(9, r.g05).bind(10, r.lnp).bind(11, static_cast<std::int64_t>(r.stage));
    // An empty nextStepAt writes NULL, which takes the request out of dueRequests and
    // earliestStep.
    update.bindOptional(12, r.nextStepAt).bind(13, r.decisionsJson).bind(14, r.edType);
    update.bind(15, std::int64_t{documents::kindCode(r.kind)});
    update.run();
    if (notice) {
        Statement message(db_,
                          "INSERT INTO messages(request_id, ln_type, date_of, body) VALUES(?1, ?2, "
                          "?3, ?4)");
        message.bind(1, r.id).bind(2, std::int64_t{notice->lnType}).bind(3, r.dateUpdate);
        message.bindBlob(4, notice->body);
        message.run();
        // Read before the history insert, which would change the last row id. Without a notice,
        // lnId is left untouched.
        if (lnId)
            *lnId = sqlite3_last_insert_rowid(db_);
    }
    // A change that keeps the status, say a notice alone, adds a message but no history line.
    if (previousStatus != r.statusId) {
        Statement history(
            db_, "INSERT INTO status_history(request_id, status_id, at) VALUES(?1, ?2, ?3)");
        history.bind(1, r.id).bind(2, std::int64_t{r.statusId}).bind(3, r.dateUpdate);
        history.run();
    }
    transaction.commit();
}

std::int64_t Storage::nextNumber(const std::string& counter) {
    std::lock_guard lock(mutex_);
    Transaction transaction(db_);
    // The first use of a name inserts 1 and later ones add 1, giving 1, 2, 3. The number is
    // committed on its own, so a caller that fails afterwards leaves a gap.
    Statement upsert(db_,
                     "INSERT INTO counters(name, value) VALUES(?1, 1) ON CONFLICT(name) DO UPDATE "
                     "SET value = value + 1 RETURNING value");
    upsert.bind(1, counter);
    if (!upsert.step())
        throw StorageError("database: counter " + counter + " gave no value");
    std::int64_t value = upsert.integer(0);
    // The value is read first, since stepping on leaves the row. SQLite refuses to commit while a
    // writing statement is unfinished, so it is run to its end.
    upsert.run();
    transaction.commit();
    return value;
}

std::int64_t Storage::countRequests() {
    std::lock_guard lock(mutex_);
    Statement s(db_, "SELECT COUNT(*) FROM requests");
    // COUNT yields exactly one row even for an empty table, so the result of step() needs no test.
    s.step();
    return s.integer(0);
}

std::vector<std::pair<int, std::string>> Storage::statusHistory(std::int64_t requestId) {
    std::lock_guard lock(mutex_);
    // Ordering by rowid gives the order of insertion, even for changes with equal times.
    Statement s(db_,
                "SELECT status_id, at FROM status_history WHERE request_id = ?1 ORDER BY rowid");
    s.bind(1, requestId);
    std::vector<std::pair<int, std::string>> rows;
    while (s.step())
        rows.emplace_back(static_cast<int>(s.integer(0)), s.text(1));
    return rows;
}

}  // namespace kordon::stand
