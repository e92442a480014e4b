// A thin owner of a libpq connection and its results. Every value goes to
// the server as a parameter, never into the statement text; results come
// back in binary, so that bytea arrives as its bytes.
#ifndef ARCHIVE_POSTGRES_PQ_H_
#define ARCHIVE_POSTGRES_PQ_H_

#include <libpq-fe.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace archive {

class PgResult {
 public:
  PgResult() = default;
  explicit PgResult(PGresult* result) : result_(result) {}
  ~PgResult() { PQclear(result_); }
  PgResult(PgResult&& other) noexcept : result_(other.result_) {
    other.result_ = nullptr;
  }
  PgResult& operator=(PgResult&& other) noexcept {
    std::swap(result_, other.result_);
    return *this;
  }
  PgResult(const PgResult&) = delete;
  PgResult& operator=(const PgResult&) = delete;

  PGresult* get() const { return result_; }
  ExecStatusType status() const { return PQresultStatus(result_); }
  // A command or a query that ended well.
  bool ok() const {
    const ExecStatusType s = status();
    return result_ != nullptr &&
           (s == PGRES_COMMAND_OK || s == PGRES_TUPLES_OK ||
            s == PGRES_COPY_IN || s == PGRES_SINGLE_TUPLE);
  }
  int rows() const { return PQntuples(result_); }
  bool isNull(int row, int column) const {
    return PQgetisnull(result_, row, column) != 0;
  }
  // A binary integer column of 2, 4 or 8 bytes (or a bool).
  int64_t integer(int row, int column) const;
  std::string_view bytes(int row, int column) const {
    return std::string_view(PQgetvalue(result_, row, column),
                            PQgetlength(result_, row, column));
  }
  // The five-character SQLSTATE, or empty.
  std::string sqlState() const;

 private:
  PGresult* result_ = nullptr;
};

// The values of one statement, numbered from $1 in the order added.
class PgParams {
 public:
  PgParams& add(int64_t value);
  PgParams& add(std::string_view text);
  // Bytes sent as they are (bytea), without a copy: they must live until
  // the statement has run.
  PgParams& addBytes(std::string_view bytes);
  PgParams& addNull();
  // The values of `other` after these, numbered on.
  PgParams& append(PgParams&& other);
  int count() const { return static_cast<int>(external_.size()); }
  // The same values, every one a copy of its own.
  PgParams owned() const;
  void own();

 private:
  friend class PgConnection;
  // The values as libpq takes them, pointing into owned_ where the value
  // is a copy (rebuilt on each use, so that a copied or moved PgParams
  // never points into another's strings).
  const char* const* pointers() const;

  std::vector<std::string> owned_;
  std::vector<const char*> external_;  // nullptr: owned_[owned_at_[i]]
  std::vector<int> owned_at_;          // -1: external_, or NULL
  std::vector<int> lengths_;
  std::vector<int> formats_;
  std::vector<Oid> types_;
  mutable std::vector<const char*> pointers_;
};

class PgConnection {
 public:
  PgConnection() = default;
  ~PgConnection() { close(); }
  PgConnection(const PgConnection&) = delete;
  PgConnection& operator=(const PgConnection&) = delete;

  // Connects with the user's connection string (URI or key=value pairs),
  // libpq's environment variables filling what it leaves out; `before`
  // holds defaults the string may override, `after` values it may not.
  // False on failure: message() and the status functions tell why.
  bool connect(const std::string& conninfo,
               const std::vector<std::pair<std::string, std::string>>& before,
               const std::vector<std::pair<std::string, std::string>>& after);
  void close();
  PGconn* handle() const { return conn_; }
  bool connected() const {
    return conn_ != nullptr && PQstatus(conn_) == CONNECTION_OK;
  }

  // A statement without values (BEGIN, COMMIT, DDL).
  PgResult exec(const char* sql);
  // A statement with values; results in binary. Prepared on first use
  // and kept. Statements deferred before it go to the server with it, in
  // one round trip (libpq's pipeline mode); the first failure among them
  // is the result.
  PgResult exec(const std::string& sql, const PgParams& params);
  // A statement whose result nobody waits for (a write, a lock): sent
  // with the next exec(). Its failure is that exec()'s; its result goes
  // to *keep, when given, once that exec() has run.
  void defer(const std::string& sql, const PgParams& params,
             PgResult* keep = nullptr);
  void defer(const std::string& sql, PgParams&& params,
             PgResult* keep = nullptr);
  // A statement sent after the next exec()'s, in the same round trip: it
  // runs after that one (a commit), and its failure is not that exec()'s;
  // a failure up to that exec() skips it. Its result, whatever it is, goes
  // to *keep once the exec() has run; trailingOk() then tells whether all
  // of them ended well.
  void deferTrailing(const std::string& sql, const PgParams& params,
                     PgResult* keep);
  bool trailingOk() const { return trailing_ok_; }
  // Forgets deferred statements (a rollback).
  void dropDeferred() {
    deferred_.clear();
    trailing_.clear();
  }
  bool hasDeferred() const { return !deferred_.empty() || !trailing_.empty(); }
  // Starts a statement whose rows arrive one at a time (next()).
  bool sendSingleRow(const std::string& sql, const PgParams& params);
  PgResult next() { return PgResult(PQgetResult(conn_)); }

  // Sends SIGINT's counterpart to the server: the statement running now
  // fails soon. Safe in a signal handler and from another thread.
  void cancel();

  // The first line of the last error, without the password (libpq never
  // puts it there).
  std::string message() const;

 private:
  struct Deferred {
    std::string sql;
    PgParams params;
    PgResult* keep = nullptr;
  };
  // The name of `sql` prepared on this connection; empty when it cannot
  // be (its error in *failed).
  const std::string& prepared(const std::string& sql, const PgParams& params,
                              PgResult* failed);
  PgResult pipeline(const std::string& sql, const PgParams& params);

  PGconn* conn_ = nullptr;
  PGcancel* cancel_ = nullptr;
  std::unordered_map<std::string, std::string> prepared_;
  std::vector<Deferred> deferred_;
  std::vector<Deferred> trailing_;
  bool trailing_ok_ = false;
};

// The first line of a libpq or server message, trimmed.
std::string firstLine(std::string_view text);

// A connection string as it may be shown: any password taken out.
std::string withoutPassword(const std::string& conninfo);

// True when `target` names a PostgreSQL database rather than a file: a
// postgresql:// or postgres:// URI, or libpq key=value pairs.
bool isPostgresTarget(std::string_view target);

}  // namespace archive

#endif  // ARCHIVE_POSTGRES_PQ_H_
