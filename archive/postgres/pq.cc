/*
 * Runs SQL through libpq, alone or as a batch in one round trip. PgParams collects a statement's
 * values in parallel vectors, PgConnection prepares each statement text once and executes it, and
 * PgResult decodes the binary answer. Deferred statements stay in memory until the next exec(),
 * which then goes through pipeline(): the deferred ones first, the exec()'s own next, the trailing
 * ones last. The helpers at the end recognise connection strings and make them and libpq's
 * messages fit to show.
 */
#include "archive/postgres/pq.h"

#include <cstring>
#include <memory>

namespace archive {
namespace {

constexpr Oid kByteaOid = 17;

uint64_t bigEndian(const char* p, int length) {
  uint64_t value = 0;
  for (int i = 0; i < length; ++i) {
    value = value << 8 | static_cast<uint8_t>(p[i]);
  }
  return value;
}

}  // namespace

// The length the server sent picks the width, and the signed casts carry the sign: bytes FF FE
// give 65534, which as int16_t is -2. A NULL has length 0 and comes out as 0, so a caller that
// must tell them apart asks isNull().
int64_t PgResult::integer(int row, int column) const {
  const char* p = PQgetvalue(result_, row, column);
  switch (PQgetlength(result_, row, column)) {
    case 1:
      return static_cast<uint8_t>(p[0]);
    case 2:
      return static_cast<int16_t>(bigEndian(p, 2));
    case 4:
      return static_cast<int32_t>(bigEndian(p, 4));
    case 8:
      return static_cast<int64_t>(bigEndian(p, 8));
    default:
      return 0;
  }
}

std::string PgResult::sqlState() const {
  const char* state = PQresultErrorField(result_, PG_DIAG_SQLSTATE);
  return state == nullptr ? std::string() : std::string(state);
}

PgParams& PgParams::add(int64_t value) { return add(std::to_string(value)); }

// The string's index is stored, not its address, because owned_ may move its strings as it grows.
// Format 0 is text, for which libpq ignores the length and reads up to the terminating zero; type
// 0 leaves the server to infer the type.
PgParams& PgParams::add(std::string_view text) {
  owned_.emplace_back(text);
  external_.push_back(nullptr);
  owned_at_.push_back(static_cast<int>(owned_.size() - 1));
  lengths_.push_back(0);
  formats_.push_back(0);
  types_.push_back(0);
  return *this;
}

PgParams& PgParams::addBytes(std::string_view bytes) {
  // A bytea of no bytes is still a value, not NULL.
  external_.push_back(bytes.empty() ? "" : bytes.data());
  owned_at_.push_back(-1);
  lengths_.push_back(static_cast<int>(bytes.size()));
  formats_.push_back(1);
  types_.push_back(kByteaOid);
  return *this;
}

// libpq takes a null pointer as SQL NULL. A text value also has a null external_ entry, so it is
// the -1 in owned_at_ that marks this one as NULL.
PgParams& PgParams::addNull() {
  external_.push_back(nullptr);
  owned_at_.push_back(-1);
  lengths_.push_back(0);
  formats_.push_back(0);
  types_.push_back(0);
  return *this;
}

// The array is valid until the next call or change of this object, so it is fetched right where
// the statement is sent.
const char* const* PgParams::pointers() const {
  pointers_.resize(external_.size());
  for (size_t i = 0; i < external_.size(); ++i) {
    pointers_[i] = owned_at_[i] >= 0
                       ? owned_[static_cast<size_t>(owned_at_[i])].c_str()
                       : external_[i];
  }
  return pointers_.data();
}

// Copied strings move to the end of owned_ and get new indexes: with two strings here already, the
// other's string 0 becomes 2. Values from addBytes() still point at the caller's memory, which
// must outlive the statement as before.
PgParams& PgParams::append(PgParams&& other) {
  for (size_t i = 0; i < other.external_.size(); ++i) {
    int at = -1;
    if (other.owned_at_[i] >= 0) {
      owned_.push_back(
          std::move(other.owned_[static_cast<size_t>(other.owned_at_[i])]));
      at = static_cast<int>(owned_.size() - 1);
    }
    external_.push_back(other.external_[i]);
    owned_at_.push_back(at);
    lengths_.push_back(other.lengths_[i]);
    formats_.push_back(other.formats_[i]);
    types_.push_back(other.types_[i]);
  }
  other = PgParams();
  return *this;
}

PgParams PgParams::owned() const {
  PgParams copy = *this;
  copy.own();
  return copy;
}

void PgParams::own() {
  for (size_t i = 0; i < external_.size(); ++i) {
    // Values already copied and NULLs stay as they are. Empty bytes have a non-null pointer, so
    // they are copied as an empty string and do not turn into NULL.
    if (owned_at_[i] >= 0 || external_[i] == nullptr) continue;
    owned_.emplace_back(external_[i], static_cast<size_t>(lengths_[i]));
    owned_at_[i] = static_cast<int>(owned_.size() - 1);
    external_[i] = nullptr;
  }
}

bool PgConnection::connect(
    const std::string& conninfo,
    const std::vector<std::pair<std::string, std::string>>& before,
    const std::vector<std::pair<std::string, std::string>>& after) {
  // Prepared names belong to one server session, so the old connection and its names go before a
  // new one is made.
  close();
  // Later keywords win: the user's string overrides `before`, `after`
  // overrides the user's string.
  std::vector<const char*> keys;
  std::vector<const char*> values;
  for (const auto& [key, value] : before) {
    keys.push_back(key.c_str());
    values.push_back(value.c_str());
  }
  // The whole connection string travels as dbname; the final argument 1 of PQconnectdbParams makes
  // libpq expand it into its separate settings at this place in the order.
  keys.push_back("dbname");
  values.push_back(conninfo.c_str());
  for (const auto& [key, value] : after) {
    keys.push_back(key.c_str());
    values.push_back(value.c_str());
  }
  keys.push_back(nullptr);
  values.push_back(nullptr);
  conn_ = PQconnectdbParams(keys.data(), values.data(), 1);
  if (!connected()) return false;
  // Notices (a shutdown's warning among them) would be a second line on
  // stderr; the error that follows says what matters.
  PQsetNoticeProcessor(
      conn_, [](void*, const char*) {}, nullptr);
  // Getting the handle allocates memory, which a signal handler must not do, so it is made here
  // and cancel() only uses it.
  cancel_ = PQgetCancel(conn_);
  return true;
}

void PgConnection::close() {
  prepared_.clear();
  deferred_.clear();
  if (cancel_ != nullptr) PQfreeCancel(cancel_);
  cancel_ = nullptr;
  if (conn_ != nullptr) PQfinish(conn_);
  conn_ = nullptr;
}

PgResult PgConnection::exec(const char* sql) {
  // With statements waiting, this one must go through the pipeline too; a COMMIT sent directly
  // would overtake the writes deferred before it.
  if (hasDeferred()) return pipeline(sql, PgParams());
  return PgResult(PQexec(conn_, sql));
}

// Names are s1, s2 and so on, keyed by the exact SQL text, and the types of the first use hold for
// later ones. The returned reference stays valid while the map grows, which pipeline() relies on
// when it collects pointers to several names.
const std::string& PgConnection::prepared(const std::string& sql,
                                          const PgParams& params,
                                          PgResult* failed) {
  static const std::string kNone;
  auto found = prepared_.find(sql);
  if (found != prepared_.end()) return found->second;
  const std::string name = "s" + std::to_string(prepared_.size() + 1);
  PgResult made(PQprepare(conn_, name.c_str(), sql.c_str(), params.count(),
                          params.types_.data()));
  if (!made.ok()) {
    *failed = std::move(made);
    return kNone;
  }
  return prepared_.emplace(sql, name).first->second;
}

PgResult PgConnection::exec(const std::string& sql, const PgParams& params) {
  if (hasDeferred()) return pipeline(sql, params);
  PgResult failed;
  const std::string& name = prepared(sql, params, &failed);
  if (name.empty()) return failed;
  return PgResult(PQexecPrepared(conn_, name.c_str(), params.count(),
                                 params.pointers(), params.lengths_.data(),
                                 params.formats_.data(), 1));
}

// The statement runs only at a later exec(), when the caller's bytes may be gone, so the values
// are copied now. The same holds for *keep, which must still exist at that time.
void PgConnection::defer(const std::string& sql, const PgParams& params,
                         PgResult* keep) {
  deferred_.push_back(Deferred{sql, params.owned(), keep});
}

void PgConnection::defer(const std::string& sql, PgParams&& params,
                         PgResult* keep) {
  params.own();
  deferred_.push_back(Deferred{sql, std::move(params), keep});
}

namespace {

// The result of a sync, after the statements before it.
void readSync(PGconn* conn) {
  // A lost connection delivers no sync result, so its status is checked before each read to end
  // the loop.
  while (PQstatus(conn) != CONNECTION_BAD) {
    PgResult result(PQgetResult(conn));
    if (result.get() == nullptr || result.status() == PGRES_PIPELINE_SYNC) {
      break;
    }
  }
}

}  // namespace

// With A and B deferred, C executed and D trailing, the order sent is A, B, C, D and then one
// sync. The batch is A to C, its last entry being the exec()'s own statement. The queues are
// emptied first, so whatever fails here, nothing is sent again by the next exec().
PgResult PgConnection::pipeline(const std::string& sql,
                                const PgParams& params) {
  std::vector<Deferred> batch = std::move(deferred_);
  deferred_.clear();
  batch.push_back(Deferred{sql, params});
  std::vector<Deferred> trailing = std::move(trailing_);
  trailing_.clear();
  trailing_ok_ = false;
  // Statements with values are prepared first (once per connection);
  // those without (BEGIN, COMMIT) go as they are.
  std::vector<const std::string*> names;
  // This happens before pipeline mode is entered because PQprepare waits for its answer, which
  // libpq refuses inside a pipeline. If one cannot be prepared, none of the batch is sent.
  for (const std::vector<Deferred>* part : {&batch, &trailing}) {
    for (const Deferred& item : *part) {
      if (item.params.count() == 0) {
        names.push_back(nullptr);
        continue;
      }
      PgResult failed;
      const std::string& name = prepared(item.sql, item.params, &failed);
      if (name.empty()) return failed;
      names.push_back(&name);
    }
  }
  if (PQenterPipelineMode(conn_) == 0) return PgResult();
  // The index runs on over both calls of send, since names holds the batch's entries followed by
  // the trailing ones.
  size_t at = 0;
  auto send = [&](const std::vector<Deferred>& part) {
    bool sent = true;
    for (size_t i = 0; i < part.size() && sent; ++i, ++at) {
      const PgParams& p = part[i].params;
      sent = names[at] == nullptr
                 ? PQsendQueryParams(conn_, part[i].sql.c_str(), 0, nullptr,
                                     nullptr, nullptr, nullptr, 1) != 0
                 : PQsendQueryPrepared(conn_, names[at]->c_str(), p.count(),
                                       p.pointers(), p.lengths_.data(),
                                       p.formats_.data(), 1) != 0;
    }
    return sent;
  };
  PgResult first_error;
  PgResult last;
  // One sync for both: a failure before the commit skips the statements
  // after it, and the server sends all results in one go.
  const bool sent = send(batch) && send(trailing) && PQpipelineSync(conn_) != 0;
  const bool sent_trailing = sent && !trailing.empty();
  if (sent) {
    for (size_t i = 0; i < batch.size(); ++i) {
      // Each statement's results end with a null.
      for (;;) {
        PgResult result(PQgetResult(conn_));
        if (result.get() == nullptr) break;
        // After a failure the server reports the following statements as aborted. These are not
        // failures of their own, so first_error keeps the real cause: if A fails, B and C come
        // back aborted and A's error is returned.
        const bool failed =
            !result.ok() && result.status() != PGRES_PIPELINE_ABORTED;
        if (failed && first_error.get() == nullptr) {
          first_error = std::move(result);
        } else if (i + 1 == batch.size()) {
          last = std::move(result);
        } else if (batch[i].keep != nullptr && result.ok()) {
          *batch[i].keep = std::move(result);
        }
      }
      if (PQstatus(conn_) == CONNECTION_BAD) break;
    }
  }
  if (sent_trailing) {
    trailing_ok_ = true;
    for (Deferred& item : trailing) {
      PgResult kept;
      // Results are read up to the null even though only the first is kept; otherwise the next
      // statement would be given leftovers of this one.
      for (;;) {
        PgResult result(PQgetResult(conn_));
        if (result.get() == nullptr) break;
        if (kept.get() == nullptr) kept = std::move(result);
      }
      // A trailing statement skipped by an earlier failure arrives as aborted, which ok() rejects,
      // so trailingOk() is false then as well.
      trailing_ok_ = trailing_ok_ && kept.ok();
      if (item.keep != nullptr) *item.keep = std::move(kept);
      if (PQstatus(conn_) == CONNECTION_BAD) break;
    }
    trailing_ok_ = trailing_ok_ && PQstatus(conn_) != CONNECTION_BAD;
  }
  // The sync result has to be consumed first: libpq does not leave pipeline mode while results are
  // outstanding.
  if (sent) readSync(conn_);
  PQexitPipelineMode(conn_);
  if (first_error.get() != nullptr) return first_error;
  return last;
}

void PgConnection::deferTrailing(const std::string& sql, const PgParams& params,
                                 PgResult* keep) {
  trailing_.push_back(Deferred{sql, params.owned(), keep});
}

bool PgConnection::sendSingleRow(const std::string& sql,
                                 const PgParams& params) {
  if (PQsendQueryParams(conn_, sql.c_str(), params.count(),
                        params.types_.data(), params.pointers(),
                        params.lengths_.data(), params.formats_.data(),
                        1) == 0) {
    return false;
  }
  // Single-row mode can be chosen only right after sending, before any result is fetched. The
  // caller then calls next() until it gets an empty result, before the connection can take another
  // statement.
  return PQsetSingleRowMode(conn_) != 0;
}

// PQcancel contacts the server over a connection of its own. The running statement ends through
// its normal result, so the error text here is dropped.
void PgConnection::cancel() {
  if (cancel_ == nullptr) return;
  char error[256];
  PQcancel(cancel_, error, sizeof error);
}

std::string PgConnection::message() const {
  if (conn_ == nullptr) return "out of memory";
  return firstLine(PQerrorMessage(conn_));
}

std::string firstLine(std::string_view text) {
  // Without a newline, find gives npos and substr takes the whole text.
  const size_t end = text.find('\n');
  std::string line(text.substr(0, end));
  while (!line.empty() && (line.back() == ' ' || line.back() == '\r')) {
    line.pop_back();
  }
  return line;
}

std::string withoutPassword(const std::string& conninfo) {
  const size_t scheme = conninfo.find("://");
  if (isPostgresTarget(conninfo) && scheme != std::string::npos) {
    std::string uri = conninfo;
    const size_t start = scheme + 3;
    const size_t end = uri.find_first_of("/?", start);
    // The last '@' before the path or query ends the user part, so a password may itself contain
    // one: u:a@b@h becomes u@h. A colon after that '@' belongs to the port and is left alone.
    const size_t at =
        uri.rfind('@', end == std::string::npos ? uri.size() : end);
    if (at != std::string::npos && at >= start) {
      const size_t colon = uri.find(':', start);
      if (colon != std::string::npos && colon < at) {
        uri.erase(colon, at - colon);
      }
    }
    // password=... among the query's parameters.
    const size_t query = uri.find('?');
    if (query != std::string::npos) {
      std::string kept;
      size_t p = query + 1;
      // The query is rebuilt without password items and empty ones: ?a=1&password=x becomes ?a=1.
      // If nothing is kept, the question mark goes too.
      while (p <= uri.size()) {
        size_t amp = uri.find('&', p);
        if (amp == std::string::npos) amp = uri.size();
        const std::string item = uri.substr(p, amp - p);
        if (item.rfind("password=", 0) != 0 && !item.empty()) {
          kept += (kept.empty() ? "" : "&") + item;
        }
        p = amp + 1;
      }
      uri.erase(query);
      if (!kept.empty()) uri += "?" + kept;
    }
    return uri;
  }
  // key=value pairs: rebuilt from libpq's own reading of them.
  char* error = nullptr;
  PQconninfoOption* options = PQconninfoParse(conninfo.c_str(), &error);
  // The text is not echoed when it cannot be parsed, since there is then no telling which part is
  // the password.
  if (options == nullptr) {
    PQfreemem(error);
    return "(a connection string libpq cannot read)";
  }
  std::string shown;
  for (const PQconninfoOption* o = options; o->keyword != nullptr; ++o) {
    if (o->val == nullptr || std::strcmp(o->keyword, "password") == 0) {
      continue;
    }
    std::string value = o->val;
    // Values are quoted where key=value syntax needs it: my db becomes 'my db', and a quote or
    // backslash inside gets a backslash before it. An empty value must be quoted to be visible as
    // one.
    const bool quote =
        value.empty() || value.find_first_of(" '\\\t") != std::string::npos;
    if (quote) {
      std::string escaped = "'";
      for (char c : value) {
        if (c == '\'' || c == '\\') escaped += '\\';
        escaped += c;
      }
      value = escaped + "'";
    }
    if (!shown.empty()) shown += ' ';
    shown += std::string(o->keyword) + "=" + value;
  }
  PQconninfoFree(options);
  return shown;
}

// Any '=' makes the target a connection string: dbname=sat goes to the server, sat.db is a file.
bool isPostgresTarget(std::string_view target) {
  return target.rfind("postgresql://", 0) == 0 ||
         target.rfind("postgres://", 0) == 0 ||
         target.find('=') != std::string_view::npos;
}

}  // namespace archive
