#pragma once
// The archive's thin layer over SQLite's C API: a prepared statement that
// binds every value (no SQL is ever built from input), and a transaction that
// rolls back unless committed. Every failure throws ArchiveError naming what
// was being done and SQLite's reason.

#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "archive/Archive.h"

namespace kordon::archive::detail {

[[noreturn]] void fail(sqlite3* db, std::string_view what);

class Statement {
public:
    Statement(sqlite3* db, std::string_view sql);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    Statement& bind(int index, std::string_view text);
    Statement& bindBlob(int index, std::string_view bytes);
    Statement& bind(int index, std::int64_t value);
    Statement& bindNull(int index);
    // Text, or NULL when empty.
    Statement& bindOptional(int index, std::string_view text);
    Statement& bindValue(int index, sqlite3_value* value);

    // True while there is a row; throws on an error.
    bool step();
    // The result code of one step, without throwing (SQLITE_ROW, SQLITE_DONE,
    // or the error): for reading a damaged file row by row.
    int tryStep();
    void reset();

    std::string text(int column) const;
    std::string blob(int column) const;
    std::int64_t integer(int column) const { return sqlite3_column_int64(stmt_, column); }
    bool isNull(int column) const { return sqlite3_column_type(stmt_, column) == SQLITE_NULL; }
    sqlite3_value* value(int column) const { return sqlite3_column_value(stmt_, column); }
    int columns() const { return sqlite3_column_count(stmt_); }

private:
    void check(int rc);

    sqlite3* db_;
    sqlite3_stmt* stmt_ = nullptr;
};

// Runs SQL that takes no values.
void execute(sqlite3* db, const char* sql);

// BEGIN IMMEDIATE on construction; ROLLBACK unless commit() was called.
// Inside another transaction it is a savepoint of that one.
class Transaction {
public:
    explicit Transaction(sqlite3* db);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void commit();

private:
    sqlite3* db_;
    bool nested_;
    bool done_ = false;
};

}  // namespace kordon::archive::detail
