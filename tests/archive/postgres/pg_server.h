// A PostgreSQL server of the tests' own: initdb into a scratch directory
// (owned by the postgres account when the tests run as root), started on a
// free loopback port with its socket in that directory, stopped at the end
// of the test program, also when a test fails or a signal ends it.
//
// Roles: "admin" (superuser, over the socket), "satdb" (no password over
// 127.0.0.1) and "guarded" (password kGuardedPassword, scram-sha-256).
#ifndef TESTS_ARCHIVE_POSTGRES_PG_SERVER_H_
#define TESTS_ARCHIVE_POSTGRES_PG_SERVER_H_

#include <string>
#include <vector>

namespace archive_test {

inline constexpr const char* kGuardedPassword = "right-horse-battery";

class PgServer {
 public:
  // The one server of this test program, started on first use; nullptr
  // when none can be started (why()).
  static PgServer* get();
  static const std::string& why();

  ~PgServer();
  PgServer(const PgServer&) = delete;
  PgServer& operator=(const PgServer&) = delete;

  int port() const { return port_; }
  const std::string& socketDir() const { return dir_; }
  // A URI for `database` as `user` over 127.0.0.1.
  std::string uri(const std::string& database,
                  const std::string& user = "satdb") const;
  // A new empty database owned by "satdb"; its name.
  std::string createDatabase();
  // Runs SQL as admin in `database`; the rows as "a|b" lines, or
  // "ERROR: ..." when it failed.
  std::string query(const std::string& database, const std::string& sql) const;

  // The server stopped at once (as a crash would) and started again.
  void kill();
  bool start();

 private:
  PgServer() = default;
  bool init(std::string* why);

  std::string bin_;
  std::string dir_;
  std::string data_;
  int port_ = 0;
  int databases_ = 0;
};

// True when the PostgreSQL tests must run (CI=true): a missing server is
// then a failure, not a skip.
bool postgresRequired();

}  // namespace archive_test

// For a test body: the server, or a skip (a failure under CI).
#define ARCHIVE_TEST_NEED_PG(server)                                         \
  ::archive_test::PgServer* server = ::archive_test::PgServer::get();        \
  if (server == nullptr) {                                                   \
    if (::archive_test::postgresRequired()) {                                \
      FAIL() << "no PostgreSQL server: " << ::archive_test::PgServer::why(); \
    }                                                                        \
    GTEST_SKIP() << "no PostgreSQL server: "                                 \
                 << ::archive_test::PgServer::why();                         \
  }

#endif  // TESTS_ARCHIVE_POSTGRES_PG_SERVER_H_
