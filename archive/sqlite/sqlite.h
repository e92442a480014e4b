// A thin owner of an SQLite connection and its prepared statements. A
// statement is prepared once and run many times: reset, rebind, step.
// Every value goes in through a bind, never into the statement text.
#ifndef ARCHIVE_SQLITE_SQLITE_H_
#define ARCHIVE_SQLITE_SQLITE_H_

#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace archive {

class SqliteStatement {
 public:
  SqliteStatement() = default;
  explicit SqliteStatement(sqlite3_stmt* stmt) : stmt_(stmt) {}
  ~SqliteStatement() { sqlite3_finalize(stmt_); }
  SqliteStatement(SqliteStatement&& other) noexcept : stmt_(other.stmt_) {
    other.stmt_ = nullptr;
  }
  SqliteStatement& operator=(SqliteStatement&& other) noexcept {
    std::swap(stmt_, other.stmt_);
    return *this;
  }
  SqliteStatement(const SqliteStatement&) = delete;
  SqliteStatement& operator=(const SqliteStatement&) = delete;

  // Back to its start with no values bound; returns *this for binding.
  SqliteStatement& reset() {
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
    return *this;
  }
  // Parameters are numbered from 1.
  SqliteStatement& bind(int i, int64_t value) {
    sqlite3_bind_int64(stmt_, i, value);
    return *this;
  }
  SqliteStatement& bind(int i, std::string_view text) {
    sqlite3_bind_text(stmt_, i, text.data(), static_cast<int>(text.size()),
                      SQLITE_TRANSIENT);
    return *this;
  }
  // Bytes bound without a copy: they must live until the statement is
  // stepped to its end or reset.
  SqliteStatement& bindBlob(int i, const void* data, size_t size) {
    sqlite3_bind_blob64(stmt_, i, data, size, SQLITE_STATIC);
    return *this;
  }
  SqliteStatement& bindNull(int i) {
    sqlite3_bind_null(stmt_, i);
    return *this;
  }
  // SQLITE_ROW, SQLITE_DONE or an error code.
  int step() { return sqlite3_step(stmt_); }

  int64_t integer(int column) const {
    return sqlite3_column_int64(stmt_, column);
  }
  bool isNull(int column) const {
    return sqlite3_column_type(stmt_, column) == SQLITE_NULL;
  }
  std::string_view text(int column) const {
    const auto* p =
        reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
    return p == nullptr
               ? std::string_view()
               : std::string_view(p, sqlite3_column_bytes(stmt_, column));
  }
  // Valid until the next step or reset.
  std::string_view blob(int column) const {
    const auto* p =
        static_cast<const char*>(sqlite3_column_blob(stmt_, column));
    return p == nullptr
               ? std::string_view()
               : std::string_view(p, sqlite3_column_bytes(stmt_, column));
  }
  bool valid() const { return stmt_ != nullptr; }

 private:
  sqlite3_stmt* stmt_ = nullptr;
};

class SqliteDb {
 public:
  SqliteDb() = default;
  ~SqliteDb() { sqlite3_close_v2(db_); }
  SqliteDb(const SqliteDb&) = delete;
  SqliteDb& operator=(const SqliteDb&) = delete;

  // SQLITE_OK or the error code; `flags` as for sqlite3_open_v2.
  int open(const std::string& path, int flags);
  sqlite3* handle() const { return db_; }
  // The statement, or an invalid one (error in message()).
  SqliteStatement prepare(std::string_view sql);
  // Runs statements that take no values. SQLITE_OK or the error code.
  int exec(const char* sql);
  std::string message() const {
    return db_ == nullptr ? "out of memory" : sqlite3_errmsg(db_);
  }

 private:
  sqlite3* db_ = nullptr;
};

}  // namespace archive

#endif  // ARCHIVE_SQLITE_SQLITE_H_
