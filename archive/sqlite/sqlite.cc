/*
 * Opens the connection, prepares statements and runs plain SQL; prepare() marks each statement
 * persistent, which tells SQLite that it will be kept and reused.
 */
#include "archive/sqlite/sqlite.h"

namespace archive {

int SqliteDb::open(const std::string& path, int flags) {
  return sqlite3_open_v2(path.c_str(), &db_, flags, nullptr);
}

SqliteStatement SqliteDb::prepare(std::string_view sql) {
  sqlite3_stmt* stmt = nullptr;
  sqlite3_prepare_v3(db_, sql.data(), static_cast<int>(sql.size()),
                     SQLITE_PREPARE_PERSISTENT, &stmt, nullptr);
  return SqliteStatement(stmt);
}

int SqliteDb::exec(const char* sql) {
  return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr);
}

}  // namespace archive
