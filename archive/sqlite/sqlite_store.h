// The archive in one SQLite file: WAL, so that readers never wait for the
// writer and a second importer waits its turn (busy timeout); the schema's
// version in PRAGMA user_version and the file marked as an archive by
// PRAGMA application_id, both checked before anything is written.
#ifndef ARCHIVE_SQLITE_SQLITE_STORE_H_
#define ARCHIVE_SQLITE_SQLITE_STORE_H_

#include <memory>
#include <string>

#include "archive/store/store.h"

namespace archive {

// busy_timeout_ms: how long a writer waits for another.
Outcome openSqliteStore(const std::string& path, OpenMode mode,
                        std::unique_ptr<Store>* store,
                        int64_t busy_timeout_ms = 120000);

}  // namespace archive

#endif  // ARCHIVE_SQLITE_SQLITE_STORE_H_
