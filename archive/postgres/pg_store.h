// The archive in a PostgreSQL database, shared by any number of importers
// at once. Chunks are keyed by fixed time buckets (satellite, kind,
// bucket) under a unique key; a file's transaction first makes the rows
// of the buckets it will write (INSERT ... ON CONFLICT DO NOTHING), then
// locks them in key order (SELECT ... FOR UPDATE), so that two writers of
// one bucket merge one after the other and none overwrites the other's
// frames. A file whose records span more buckets than is worth locking one
// by one takes its satellite and kind whole (an exclusive advisory lock
// that the bucket lockers hold shared). The schema's version is kept in
// table satdb_schema, checked before anything is written.
#ifndef ARCHIVE_POSTGRES_PG_STORE_H_
#define ARCHIVE_POSTGRES_PG_STORE_H_

#include <cstdint>
#include <memory>
#include <string>

#include "archive/store/store.h"

namespace archive {

inline constexpr int kPgSchemaVersion = 1;
// Seconds of spacecraft time per chunk: shorter than an orbit, so that a
// pass's frames fall into one or two buckets.
inline constexpr int32_t kBucketSeconds = 4096;

Outcome openPgStore(const std::string& conninfo, OpenMode mode,
                    const StoreOptions& options, std::unique_ptr<Store>* store);

}  // namespace archive

#endif  // ARCHIVE_POSTGRES_PG_STORE_H_
