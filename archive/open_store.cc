// The one place that knows both backends: a connection string or URI of
// PostgreSQL goes to the server, anything else is an SQLite file.
#include <algorithm>
#include <climits>
#include <memory>
#include <string>

#include "archive/postgres/pg_store.h"
#include "archive/postgres/pq.h"
#include "archive/sqlite/sqlite_store.h"
#include "archive/store/store.h"

namespace archive {

Outcome openStore(const std::string& target, OpenMode mode,
                  std::unique_ptr<Store>* store, const StoreOptions& options) {
  if (isPostgresTarget(target)) {
    return openPgStore(target, mode, options, store);
  }
  return openSqliteStore(target, mode, store,
                         options.timeout_ms > 0
                             ? std::min<int64_t>(options.timeout_ms, INT_MAX)
                             : 120000);
}

}  // namespace archive
