/*
 * Gives a test program one throwaway PostgreSQL cluster. The first get() runs init(), which finds
 * the binaries, makes a scratch directory, runs initdb, writes the access rules, picks a port,
 * starts the server and creates the roles. The server's programs run in child processes through
 * runAsOwner(), while SQL goes through libpq over the Unix socket. start() records the
 * postmaster's pid in g_postmaster, which the signal handler reads and kill() clears; a gtest
 * environment destroys the server after the last test.
 */
#include "tests/archive/postgres/pg_server.h"

#include <fcntl.h>
#include <glob.h>
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>

namespace archive_test {
namespace {

// The postmaster's pid, for a signal handler to stop it.
volatile sig_atomic_t g_postmaster = 0;
std::unique_ptr<PgServer> g_server;
std::string g_why;
bool g_tried = false;

// SIGQUIT is PostgreSQL's immediate shutdown. Restoring the default action before raising the
// signal again lets the program end by that same signal, so its parent sees the real cause.
void stopOnSignal(int signal_number) {
  if (g_postmaster > 0) ::kill(static_cast<pid_t>(g_postmaster), SIGQUIT);
  ::signal(signal_number, SIG_DFL);
  ::raise(signal_number);
}

// Runs argv as the postgres account when root, else as this user; its
// output into `log`. The exit status, or -1.
int runAsOwner(const std::vector<std::string>& argv, const std::string& log) {
  uid_t uid = ::geteuid();
  gid_t gid = ::getegid();
  if (uid == 0) {
    const passwd* pw = ::getpwnam("postgres");
    if (pw == nullptr) return -1;
    uid = pw->pw_uid;
    gid = pw->pw_gid;
  }
  const pid_t pid = ::fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (fd >= 0) {
      ::dup2(fd, 1);
      ::dup2(fd, 2);
      ::close(fd);
    }
    const int null = ::open("/dev/null", O_RDONLY);
    if (null >= 0) ::dup2(null, 0);
    if (::geteuid() == 0) {
      // The group goes first: once setuid has given up root, the process may no longer change its
      // group.
      if (::setgid(gid) != 0 || ::setuid(uid) != 0) ::_exit(126);
    }
    std::vector<char*> args;
    for (const std::string& arg : argv) {
      args.push_back(const_cast<char*>(arg.c_str()));
    }
    args.push_back(nullptr);
    ::execv(args[0], args.data());
    ::_exit(127);
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Binding to port 0, left by the zeroed address, makes the kernel choose a free port, which
// getsockname reads back; 0 means a call failed.
int freePort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  int port = 0;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
    port = ntohs(address.sin_port);
  }
  ::close(fd);
  return port;
}

std::string findBin() {
  if (::access("/usr/lib/postgresql/15/bin/initdb", X_OK) == 0) {
    return "/usr/lib/postgresql/15/bin";
  }
  glob_t found{};
  std::string bin;
  // glob sorts by name, so the last match wins: with 13 and 14 installed, the result is
  // /usr/lib/postgresql/14/bin once the file name is cut off.
  if (::glob("/usr/lib/postgresql/*/bin/initdb", 0, nullptr, &found) == 0 &&
      found.gl_pathc > 0) {
    bin = found.gl_pathv[found.gl_pathc - 1];
    bin.erase(bin.rfind('/'));
  }
  ::globfree(&found);
  return bin;
}

class Environment : public ::testing::Environment {
 public:
  void TearDown() override { g_server.reset(); }
};

[[maybe_unused]] const auto* const g_environment =
    ::testing::AddGlobalTestEnvironment(new Environment);

}  // namespace

bool postgresRequired() {
  const char* ci = std::getenv("CI");
  return ci != nullptr && std::strcmp(ci, "true") == 0;
}

PgServer* PgServer::get() {
  if (!g_tried) {
    // Set before init(), so a failed start is not repeated for each test; later calls return null
    // and why() keeps the first reason.
    g_tried = true;
    std::unique_ptr<PgServer> server(new PgServer);
    if (server->init(&g_why)) g_server = std::move(server);
  }
  return g_server.get();
}

const std::string& PgServer::why() { return g_why; }

bool PgServer::init(std::string* why) {
  bin_ = findBin();
  if (bin_.empty()) {
    *why = "no initdb under /usr/lib/postgresql (Debian's postgresql)";
    return false;
  }
  char pattern[] = "/tmp/satdb-pg-XXXXXX";
  if (::mkdtemp(pattern) == nullptr) {
    *why = std::string("mkdtemp: ") + std::strerror(errno);
    return false;
  }
  dir_ = pattern;
  data_ = dir_ + "/data";
  // mkdtemp makes the directory for its caller alone (mode 0700), so under root the postgres
  // account needs to own it before initdb can write there.
  if (::geteuid() == 0) {
    const passwd* pw = ::getpwnam("postgres");
    if (pw == nullptr || ::chown(dir_.c_str(), pw->pw_uid, pw->pw_gid) != 0) {
      *why = "running as root without a postgres account to own the server";
      return false;
    }
  }
  const std::string log = dir_ + "/initdb.log";
  if (runAsOwner({bin_ + "/initdb", "-D", data_, "-U", "admin", "-A", "trust",
                  "-E", "UTF8", "--locale=C", "--no-sync"},
                 log) != 0) {
    *why = "initdb failed (see " + log + ")";
    return false;
  }
  {
    // PostgreSQL takes the first matching line, so the one for guarded has to precede the general
    // trust line, or its password would not be asked for.
    std::ofstream hba(data_ + "/pg_hba.conf", std::ios::trunc);
    hba << "local all all trust\n"
           "host all guarded 127.0.0.1/32 scram-sha-256\n"
           "host all all 127.0.0.1/32 trust\n";
  }
  port_ = freePort();
  if (!start()) {
    *why = "pg_ctl start failed (see " + dir_ + "/server.log)";
    return false;
  }
  const std::string made = query(
      "postgres",
      "CREATE ROLE satdb LOGIN CREATEDB; CREATE ROLE guarded LOGIN PASSWORD '" +
          std::string(kGuardedPassword) + "'");
  if (made.rfind("ERROR", 0) == 0) {
    *why = made;
    return false;
  }
  ::signal(SIGINT, stopOnSignal);
  ::signal(SIGTERM, stopOnSignal);
  ::signal(SIGABRT, stopOnSignal);
  ::signal(SIGSEGV, stopOnSignal);
  return true;
}

bool PgServer::start() {
  // port_ and dir_ stay as init() set them, so a restart after kill() serves the same data and
  // URIs handed out earlier still work.
  const std::string options = "-p " + std::to_string(port_) + " -k " + dir_ +
                              " -c listen_addresses=127.0.0.1 -c fsync=off "
                              "-c max_connections=60";
  if (runAsOwner({bin_ + "/pg_ctl", "-D", data_, "-l", dir_ + "/server.log",
                  "-w", "-t", "60", "-o", options, "start"},
                 dir_ + "/pg_ctl.log") != 0) {
    return false;
  }
  std::ifstream pid_file(data_ + "/postmaster.pid");
  long pid = 0;
  pid_file >> pid;
  g_postmaster = static_cast<sig_atomic_t>(pid);
  return pid > 0;
}

void PgServer::kill() {
  runAsOwner({bin_ + "/pg_ctl", "-D", data_, "-m", "immediate", "-w", "stop"},
             dir_ + "/pg_ctl.log");
  // Cleared so the handler can't signal a later process that got the same pid.
  g_postmaster = 0;
}

PgServer::~PgServer() {
  kill();
  std::system(("rm -rf '" + dir_ + "'").c_str());
}

std::string PgServer::uri(const std::string& database,
                          const std::string& user) const {
  return "postgresql://" + user + "@127.0.0.1:" + std::to_string(port_) + "/" +
         database;
}

std::string PgServer::createDatabase() {
  const std::string name = "archive_" + std::to_string(++databases_);
  // A failure is recorded against the current test, and the name is still returned.
  const std::string made =
      query("postgres", "CREATE DATABASE " + name + " OWNER satdb");
  EXPECT_EQ(made.rfind("ERROR", 0), std::string::npos) << made;
  return name;
}

std::string PgServer::query(const std::string& database,
                            const std::string& sql) const {
  // A host that begins with a slash is a socket directory for libpq, so admin comes in by the
  // `local` rule without a password.
  const std::string conninfo = "host=" + dir_ +
                               " port=" + std::to_string(port_) +
                               " user=admin dbname=" + database;
  PGconn* conn = PQconnectdb(conninfo.c_str());
  std::string out;
  if (PQstatus(conn) != CONNECTION_OK) {
    out = std::string("ERROR: ") + PQerrorMessage(conn);
    PQfinish(conn);
    return out;
  }
  PGresult* result = PQexec(conn, sql.c_str());
  const ExecStatusType status = PQresultStatus(result);
  if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK) {
    out = std::string("ERROR: ") + PQresultErrorMessage(result);
  } else {
    // A row (1, x) becomes "1|x" and a newline; a NULL reads as empty text, and a command without
    // rows returns an empty string.
    for (int r = 0; r < PQntuples(result); ++r) {
      for (int c = 0; c < PQnfields(result); ++c) {
        if (c != 0) out += '|';
        out += PQgetvalue(result, r, c);
      }
      out += '\n';
    }
  }
  PQclear(result);
  PQfinish(conn);
  return out;
}

}  // namespace archive_test
