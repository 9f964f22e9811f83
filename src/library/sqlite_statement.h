#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <string>

namespace quire {

// One prepared statement of the library's database, finalized when it goes. A statement that
// does not prepare is not ok(), and every step of it fails.
class SqliteStatement {
  public:
    SqliteStatement(sqlite3* db, const char* sql) {
        if (sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) != SQLITE_OK) {
            stmt_ = nullptr;
        }
    }
    ~SqliteStatement() { sqlite3_finalize(stmt_); }
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;

    bool ok() const { return stmt_ != nullptr; }
    sqlite3_stmt* get() const { return stmt_; }

    // Values are copied: what they were taken from may go before the statement runs.
    SqliteStatement& Bind(int i, std::int64_t value) {
        sqlite3_bind_int64(stmt_, i, value);
        return *this;
    }
    SqliteStatement& Bind(int i, const std::string& text) {
        sqlite3_bind_text(stmt_, i, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
        return *this;
    }
    SqliteStatement& BindBlob(int i, const std::string& bytes) {
        sqlite3_bind_blob(stmt_, i, bytes.data(), static_cast<int>(bytes.size()),
                          SQLITE_TRANSIENT);
        return *this;
    }
    SqliteStatement& BindOptional(int i, const std::optional<int>& value) {
        if (value) {
            sqlite3_bind_int64(stmt_, i, *value);
        } else {
            sqlite3_bind_null(stmt_, i);
        }
        return *this;
    }

    // Another row; false at the end or on an error.
    bool Step() {
        last_ = stmt_ != nullptr ? sqlite3_step(stmt_) : SQLITE_MISUSE;
        return last_ == SQLITE_ROW;
    }
    // Ready to run again, before the rows have come to their end.
    void Reset() { sqlite3_reset(stmt_); }
    // Whether the rows came to their end without an error, once Step gave false.
    bool Done() const { return last_ == SQLITE_DONE; }
    // Runs a statement that gives no rows, ready to run again.
    bool Run() {
        if (stmt_ == nullptr) {
            return false;
        }
        const int rc = sqlite3_step(stmt_);
        sqlite3_reset(stmt_);
        return rc == SQLITE_DONE;
    }

    std::int64_t Int(int column) const { return sqlite3_column_int64(stmt_, column); }
    bool IsNull(int column) const { return sqlite3_column_type(stmt_, column) == SQLITE_NULL; }
    std::optional<int> OptionalInt(int column) const {
        return IsNull(column) ? std::nullopt : std::optional<int>(static_cast<int>(Int(column)));
    }
    std::string Text(int column) const { return Bytes(sqlite3_column_text(stmt_, column), column); }
    std::string Blob(int column) const { return Bytes(sqlite3_column_blob(stmt_, column), column); }

  private:
    std::string Bytes(const void* data, int column) const {
        const int size = sqlite3_column_bytes(stmt_, column);
        return data == nullptr ? std::string()
                               : std::string(static_cast<const char*>(data),
                                             static_cast<std::size_t>(size));
    }

    sqlite3_stmt* stmt_ = nullptr;
    int last_ = SQLITE_OK;  // what the last Step gave
};

}  // namespace quire
