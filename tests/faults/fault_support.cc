/*
 * Makes files, directories and size limits that refuse a program its reads or writes, runs the
 * programs, and checks what they left behind. The makers of files and directories try mode bits
 * first and a kernel path second, and prove the refusal by attempting the operation, since root
 * passes ordinary mode bits; on false they leave the reason in why. Snapshots of a directory from
 * before and after a run go to expectNothingLost. prepareCapture and renamedBy both derive the
 * capture's minute from the run number, so they must be given the same one.
 */
#include "tests/faults/fault_support.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "gtest/gtest.h"
#include "tools/capture_builder.h"

namespace faults {
namespace {

namespace fs = std::filesystem;

// Kernel files whose permission holds for root too: sysctl entries check
// their mode bits themselves.
constexpr char kWriteOnlyKernelFile[] = "/proc/sys/vm/compact_memory";
constexpr char kReadOnlyKernelFile[] = "/proc/sys/kernel/osrelease";
// sysfs makes no files on request, for anybody.
constexpr char kKernelDirectory[] = "/sys";

// True just for a refusal by permission; another failure, such as a missing file, does not count.
// errno is read right after the failed open, before another call can change it.
bool openFails(const std::string& path, int flags) {
  int fd = ::open(path.c_str(), flags | O_CLOEXEC);
  if (fd >= 0) {
    ::close(fd);
    return false;
  }
  return errno == EACCES;
}

// O_EXCL keeps the probe from opening a file that is already there. EEXIST, or EROFS from a
// read-only mount, gives false, since permission alone is being asked about.
bool createFails(const std::string& dir) {
  const std::string probe = dir + "/.fault_probe";
  int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd >= 0) {
    ::close(fd);
    ::unlink(probe.c_str());
    return false;
  }
  return errno == EACCES;
}

bool linkTo(const char* target, const std::string& path) {
  std::error_code ignored;
  fs::remove(path, ignored);
  return ::symlink(target, path.c_str()) == 0;
}

}  // namespace

// The bytes are written before the mode is taken away, which would stop the writing too. When the
// link is used, path no longer holds the bytes but leads to the kernel file.
bool makeUnreadableFile(const std::string& path, std::string_view bytes,
                        std::string* why) {
  test_support::writeFile(path, bytes);
  ::chmod(path.c_str(), 0);
  if (openFails(path, O_RDONLY)) return true;
  if (linkTo(kWriteOnlyKernelFile, path) && openFails(path, O_RDONLY))
    return true;
  *why = "neither mode 000 nor " + std::string(kWriteOnlyKernelFile) +
         " keeps this user from reading";
  return false;
}

bool makeUnwritableFile(const std::string& path, std::string_view bytes,
                        std::string* why) {
  test_support::writeFile(path, bytes);
  ::chmod(path.c_str(), 0444);
  if (openFails(path, O_WRONLY | O_APPEND)) return true;
  if (linkTo(kReadOnlyKernelFile, path) &&
      openFails(path, O_WRONLY | O_APPEND)) {
    return true;
  }
  *why = "neither mode 444 nor " + std::string(kReadOnlyKernelFile) +
         " keeps this user from writing";
  return false;
}

// On success the directory stays in mode 555; on failure it gets mode 755, so that later steps can
// write in it.
bool takeWritePermission(const std::string& path, std::string* why) {
  ::chmod(path.c_str(), 0555);
  if (createFails(path)) return true;
  ::chmod(path.c_str(), 0755);
  *why = "mode 555 does not keep this user (root) from creating files";
  return false;
}

bool makeReadOnlyDirectory(const std::string& path, bool link_allowed,
                           std::string* why) {
  std::error_code ignored;
  fs::create_directory(path, ignored);
  if (takeWritePermission(path, why)) return true;
  // The link takes the directory's place, so a caller that needs files of its own in there must
  // not allow it.
  if (!link_allowed) return false;
  fs::remove(path, ignored);
  if (linkTo(kKernelDirectory, path) && createFails(path)) return true;
  *why += "; nor is " + std::string(kKernelDirectory) + " read-only here";
  return false;
}

// Lowers the soft limit alone: the hard one stays, so the destructor can raise the soft one again
// without privileges. Children started meanwhile inherit the limit, and it binds this process's
// own writes as well.
FileSizeLimit::FileSizeLimit(rlim_t bytes) {
  getrlimit(RLIMIT_FSIZE, &saved_);
  rlimit limit = saved_;
  limit.rlim_cur = bytes;
  if (setrlimit(RLIMIT_FSIZE, &limit) != 0) {
    ADD_FAILURE() << "setrlimit: " << std::strerror(errno);
  }
}

FileSizeLimit::~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &saved_); }

Snapshot takeSnapshot(const std::string& dir) {
  Snapshot snapshot;
  std::error_code error;
  for (fs::recursive_directory_iterator it(dir, error), end;
       !error && it != end; it.increment(error)) {
    const std::string path = it->path().string();
    Entry entry;
    struct stat st;
    // Looks at a link itself, not at its target; an entry gone since it was listed is left out.
    if (::lstat(path.c_str(), &st) != 0) continue;
    entry.mode = st.st_mode & 07777;
    entry.size = st.st_size;
    if (S_ISLNK(st.st_mode)) {
      entry.kind = 'l';
      entry.bytes = fs::read_symlink(path, error).string();
    } else if (S_ISDIR(st.st_mode)) {
      entry.kind = 'd';
      // Unreadable directories are not entered.
      if ((st.st_mode & 0500) != 0500) it.disable_recursion_pending();
    } else if (!S_ISREG(st.st_mode)) {
      entry.kind = 'o';  // a FIFO or device: opening it might wait
    } else {
      entry.kind = 'f';
      std::ifstream in(path, std::ios::binary);
      if (in) {
        std::ostringstream bytes;
        bytes << in.rdbuf();
        entry.bytes = bytes.str();
        entry.readable = true;
      }
    }
    // Keys are relative: with dir /tmp/a, the path /tmp/a/sub/X becomes sub/X. A slash at the end
    // of dir would cut one letter too many.
    snapshot[path.substr(dir.size() + 1)] = entry;
  }
  if (error) ADD_FAILURE() << "cannot list " << dir << ": " << error.message();
  return snapshot;
}

void expectNothingLost(const Snapshot& before, const Snapshot& after,
                       const std::set<std::string>& may_grow,
                       const std::map<std::string, std::string>& renamed) {
  for (const auto& entry : after) {
    const std::string& path = entry.first;
    const size_t slash = path.rfind('/');
    EXPECT_NE(path[slash == std::string::npos ? 0 : slash + 1], '.')
        << path << ": a scratch file is left";
  }
  for (const auto& [old_path, was] : before) {
    auto moved = renamed.find(old_path);
    // From here on path is the new name, which is also the one may_grow must list.
    const std::string& path = moved == renamed.end() ? old_path : moved->second;
    if (moved != renamed.end()) {
      EXPECT_EQ(after.count(old_path), 0u) << old_path << " is still there";
    }
    auto found = after.find(path);
    if (found == after.end()) {
      ADD_FAILURE() << path << " is gone";
      continue;
    }
    const Entry& now = found->second;
    EXPECT_EQ(now.kind, was.kind) << path;
    EXPECT_EQ(now.mode, was.mode) << path;
    if (was.kind == 'd' || was.kind == 'o') continue;
    if (may_grow.count(path) != 0 && was.readable) {
      // A file cut short fails here too, as substr then gives fewer bytes than there were before.
      EXPECT_EQ(now.bytes.substr(0, was.bytes.size()), was.bytes)
          << path << ": earlier lines changed";
      continue;
    }
    // For a file that could not be read either time both byte strings are empty, and the size is
    // what shows a change.
    EXPECT_EQ(now.size, was.size) << path;
    EXPECT_TRUE(now.bytes == was.bytes) << path << " changed";
  }
}

// Only the last line counts, with trailing line ends removed, so prompts before it do not matter.
// On Linux, EFBIG for OUT.TXT expects "I/O error 27 (File too large): OUT.TXT" and exit code 27.
void expectIoError(const test_support::RunResult& result, int error_number,
                   std::string_view name) {
  std::string_view output = result.output;
  while (!output.empty() && (output.back() == '\n' || output.back() == '\r')) {
    output.remove_suffix(1);
  }
  const size_t last = output.rfind('\n');
  const std::string_view last_line =
      last == std::string_view::npos ? output : output.substr(last + 1);
  const std::string expected = "I/O error " + std::to_string(error_number) +
                               " (" + std::strerror(error_number) +
                               "): " + std::string(name);
  EXPECT_EQ(last_line, expected) << result.output;
  EXPECT_EQ(result.exit_code, error_number);
}

const Program kFlagdump = {"flagdump", "FLAGDUMP.LOG", "CAP.RAW", ""};
const Program kOrbtab = {"orbtab", "ORBTAB.LOG", "CAP.RAW", ""};
const Program kValtab = {"valtab", "VALTAB.LOG", "CAP.RAW", "1"};
const Program kOrbsift = {"orbsift", "ORBSIFT.LOG", "04191305.16R", nullptr};
const Program kRetitle = {"retitle", "RETITLE.LOG", "CAP.RAW", nullptr};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// Program.
void PrintTo(const Program& program, std::ostream* os) {
  *os << program.binary;
}

std::string programTestName(const ::testing::TestParamInfo<Program>& info) {
  return info.param.binary;
}

std::string smallCapture(int minute) {
  const int32_t t = capture_builder::utcSeconds(1992, 4, 19, 13, minute, 0);
  capture_builder::CaptureBuilder capture;
  capture.tlm("PACSAT", t, {{0, 100}, {1, 200}})
      .status("PACSAT", t + 1, capture_builder::byteString({0x01, 0xAB}))
      .wodch("PACSAT", {0, 1})
      .wod("PACSAT", {{t + 2, capture_builder::byteString({10, 20})},
                      {t + 3, capture_builder::byteString({11, 21})}})
      .tlm("PACSAT", t + 60, {{0, 101}, {1, 201}});
  return capture.take();
}

namespace {

int minuteOf(const Program& program, int run) {
  // retitle names its file after the capture's time, so run 1 gets minute 6 where run 0 had 5;
  // with one minute for both, the second new name would already be taken.
  return std::string_view(program.binary) == kRetitle.binary ? 5 + run : 5;
}

}  // namespace

void prepareCapture(const Program& program, const std::string& dir, int run) {
  test_support::writeFile(dir + "/" + program.capture,
                          smallCapture(minuteOf(program, run)));
  test_support::writeFile(
      dir + "/PACCOEF",
      test_support::readFile(std::string(TELEMETRY_SOURCE_DIR) +
                             "/examples/PACCOEF"));
}

std::map<std::string, std::string> renamedBy(const Program& program, int run) {
  if (std::string_view(program.binary) != kRetitle.binary) return {};
  // Run 1 gives 04191306.16R: 12 characters and the closing zero fit in 16.
  char name[16];
  std::snprintf(name, sizeof name, "041913%02d.16R", minuteOf(program, run));
  return {{program.capture, name}};
}

// GCC sets the macro, while Clang answers through __has_feature. That is asked in a nested #if,
// because a compiler without it could not parse the call.
bool underSanitizer() {
#if defined(__SANITIZE_ADDRESS__)
  return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
  return true;
#else
  return false;
#endif
#else
  return false;
#endif
}

std::string answers(const Program& program, std::string_view table) {
  if (!program.asks()) return "";
  return std::string(program.capture) + "\n" + std::string(table) + "\n" +
         program.keys;
}

test_support::RunResult runProgram(const Program& program,
                                   const std::string& dir,
                                   std::string_view table) {
  return test_support::runProgram(test_support::binaryPath(program.binary), {},
                                  answers(program, table), dir);
}

}  // namespace faults
