/*
 * Wraps SQLite's prepare, bind, step and read cycle, and turns error codes into ArchiveError
 * through fail(), except in tryStep(), which hands the code back. A Statement is prepared once,
 * has its values bound from index 1, is stepped, and is read by columns counted from 0; reset()
 * readies it for another round. Transaction brackets such work on the same connection and undoes
 * it when destroyed before commit().
 */
#include "archive/Statement.h"

namespace kordon::archive::detail {

void fail(sqlite3* db, std::string_view what) {
    throw ArchiveError("Архив: " + std::string(what) + ": " +
                       (db ? sqlite3_errmsg(db) : "нет соединения"));
}

Statement::Statement(sqlite3* db, std::string_view sql) : db_(db) {
    if (sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &stmt_, nullptr) !=
        SQLITE_OK)
        fail(db, "запрос не подготовлен");
}

Statement::~Statement() {
    sqlite3_finalize(stmt_);
}

void Statement::check(int rc) {
    if (rc != SQLITE_OK)
        fail(db_, "значение не передано");
}

Statement& Statement::bind(int index, std::string_view text) {
    // SQLITE_TRANSIENT makes SQLite copy the text at once, so the view may die before step().
    check(sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()),
                            SQLITE_TRANSIENT));
    return *this;
}

Statement& Statement::bindBlob(int index, std::string_view bytes) {
    check(sqlite3_bind_blob(stmt_, index, bytes.data(), static_cast<int>(bytes.size()),
                            SQLITE_TRANSIENT));
    return *this;
}

Statement& Statement::bind(int index, std::int64_t value) {
    check(sqlite3_bind_int64(stmt_, index, value));
    return *this;
}

Statement& Statement::bindNull(int index) {
    check(sqlite3_bind_null(stmt_, index));
    return *this;
}

Statement& Statement::bindOptional(int index, std::string_view text) {
    return text.empty() ? bindNull(index) : bind(index, text);
}

Statement& Statement::bindValue(int index, sqlite3_value* value) {
    check(sqlite3_bind_value(stmt_, index, value));
    return *this;
}

bool Statement::step() {
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    fail(db_, "запрос не выполнен");
}

int Statement::tryStep() {
    return sqlite3_step(stmt_);
}

void Statement::reset() {
    sqlite3_reset(stmt_);
    // sqlite3_reset() alone would keep the old values; after this, a parameter not bound again is
    // NULL.
    sqlite3_clear_bindings(stmt_);
}

std::string Statement::text(int column) const {
    const auto* p = sqlite3_column_text(stmt_, column);
    // The length is asked for after the text, since fetching it may convert the value and change
    // its size.
    return p ? std::string(reinterpret_cast<const char*>(p),
                           static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column)))
             : std::string();
}

std::string Statement::blob(int column) const {
    const auto* p = static_cast<const char*>(sqlite3_column_blob(stmt_, column));
    return p ? std::string(p, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column)))
             : std::string();
}

void execute(sqlite3* db, const char* sql) {
    char* error = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        // Copied before the free below, because SQLite allocated the message.
        std::string reason = error ? error : sqlite3_errmsg(db);
        sqlite3_free(error);
        throw ArchiveError("Архив: " + reason);
    }
}

// Autocommit is off exactly while a transaction is open, which is how nesting is recognised.
Transaction::Transaction(sqlite3* db) : db_(db), nested_(sqlite3_get_autocommit(db) == 0) {
    execute(db_, nested_ ? "SAVEPOINT event" : "BEGIN IMMEDIATE");
}

Transaction::~Transaction() {
    if (done_)
        return;
    // ROLLBACK TO undoes the changes but leaves the savepoint open, so RELEASE must follow.
    // sqlite3_exec() is used because execute() could throw from a destructor.
    if (nested_)
        sqlite3_exec(db_, "ROLLBACK TO event; RELEASE event", nullptr, nullptr, nullptr);
    else
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
}

void Transaction::commit() {
    execute(db_, nested_ ? "RELEASE event" : "COMMIT");
    // Set only after success: when COMMIT throws, the destructor still rolls back.
    done_ = true;
}

}  // namespace kordon::archive::detail
