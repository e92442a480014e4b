#include "archive/importer.h"

#include <dirent.h>
#include <fcntl.h>
#include <malloc.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <ostream>
#include <thread>
#include <unordered_set>

#include "archive/archive_writer.h"
#include "archive/coefficient_sets.h"
#include "archive/file_frames.h"
#include "archive/progress.h"
#include "archive/store/content_hash.h"
#include "archive/store/stop_signals.h"
#include "core/files/fd_io.h"
#include "core/process/exit_code.h"

namespace archive {
namespace {

// Files up to this size are read whole, once; larger ones are hashed in
// one pass and walked from the file.
constexpr uint64_t kWholeFileLimit = uint64_t{256} << 20;
constexpr size_t kReadBlock = size_t{1} << 20;

struct Item {
  std::string path;
  bool named = false;  // given on the command line (not found by a walk)
  bool standard_input = false;
};

struct ContentIdHash {
  size_t operator()(const ContentId& id) const {
    return static_cast<size_t>(id.hash[0] ^ id.size);
  }
};

enum class Verdict { kFrames, kKnown, kNoFrames, kFailed };

struct Decoded {
  Verdict verdict = Verdict::kFailed;
  std::string message;  // for kFailed
  ContentId content;
  FileFrames frames;
};

std::string errorText(int error) { return std::strerror(error); }

// Reads from an open file no further than the size it had when opened.
class SizedFileSource : public core::ByteSource {
 public:
  SizedFileSource(int fd, uint64_t size) : fd_(fd), size_(size) {}
  size_t read(uint8_t* into, size_t size, core::Status* error) override {
    size_t done = 0;
    while (done < size && position_ < size_) {
      const size_t want = static_cast<size_t>(
          std::min<uint64_t>(size - done, size_ - position_));
      const ssize_t got =
          ::pread(fd_, into + done, want, static_cast<off_t>(position_));
      if (got < 0) {
        if (errno == EINTR) continue;
        *error = core::Status::IoError(errno, "capture");
        break;
      }
      if (got == 0) break;
      done += static_cast<size_t>(got);
      position_ += static_cast<uint64_t>(got);
    }
    return done;
  }
  core::Status rewind() override {
    position_ = 0;
    return core::Status::Ok();
  }
  core::Status close() override { return core::Status::Ok(); }
  uint64_t size() const override { return size_; }

 private:
  int fd_;
  uint64_t size_;
  uint64_t position_ = 0;
};

// Reads all of `fd` up to `limit` bytes into `bytes`; errno on failure,
// else 0.
int readAll(int fd, uint64_t limit, std::string* bytes) {
  bytes->clear();
  bytes->reserve(static_cast<size_t>(limit));
  size_t used = 0;
  while (used < limit) {
    const size_t want =
        static_cast<size_t>(std::min<uint64_t>(kReadBlock, limit - used));
    bytes->resize(used + want);
    const ssize_t got = ::read(fd, bytes->data() + used, want);
    if (got < 0) {
      if (errno == EINTR) continue;
      const int error = errno;
      bytes->resize(used);
      return error;
    }
    if (got == 0) break;
    used += static_cast<size_t>(got);
  }
  bytes->resize(used);
  return 0;
}

// A file without a name in TMPDIR (else /tmp), gone when closed; where
// the file system cannot make one, a named one unlinked at once. -1 and
// errno on failure.
int openScratchFile() {
  const char* tmpdir = std::getenv("TMPDIR");
  const std::string dir =
      tmpdir != nullptr && tmpdir[0] != '\0' ? tmpdir : "/tmp";
  const int fd = ::open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR)) return fd;
  std::string name = dir + "/satdb-stdin-XXXXXX";
  const int named = ::mkostemp(name.data(), O_CLOEXEC);
  if (named >= 0) ::unlink(name.c_str());
  return named;
}

// Standard input, read once to its end into a scratch file and hashed on
// the way, so that a stream of any length costs a block of memory. A stop
// is seen while the stream waits for its writer. The scratch file's
// descriptor, or -1 with *message set.
int spoolStandardInput(ContentId* content, std::string* message) {
  const int scratch = openScratchFile();
  if (scratch < 0) {
    *message =
        "-: no scratch file for standard input in TMPDIR: " + errorText(errno);
    return -1;
  }
  auto fail = [&](std::string why) {
    ::close(scratch);
    *message = std::move(why);
    return -1;
  };
  ContentHasher hasher;
  std::string block(kReadBlock, '\0');
  const int wake = StopSignals::wakeDescriptor();
  for (;;) {
    pollfd ready[2] = {{STDIN_FILENO, POLLIN, 0}, {wake, POLLIN, 0}};
    const int n = ::poll(ready, wake >= 0 ? 2 : 1, wake >= 0 ? -1 : 100);
    if (StopSignals::pending() != 0) return fail("-: " + errorText(EINTR));
    // Only a stop wakes the second: read only when the stream is ready.
    if (n < 0 && errno != EINTR) return fail("-: " + errorText(errno));
    if (n <= 0 || ready[0].revents == 0) continue;
    const ssize_t got = ::read(STDIN_FILENO, block.data(), block.size());
    if (got < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      return fail("-: " + errorText(errno));
    }
    if (got == 0) break;
    hasher.add(block.data(), static_cast<size_t>(got));
    if (!core::writeAll(scratch, block.data(), static_cast<size_t>(got))) {
      return fail("-: the scratch file for standard input: " +
                  errorText(errno));
    }
  }
  *content = hasher.finish();
  return scratch;
}

class Decoder {
 public:
  explicit Decoder(const std::unordered_set<ContentId, ContentIdHash>& known)
      : known_(known) {}

  void decode(const Item& item, Decoded* out) {
    out->frames.clear();
    out->message.clear();
    if (item.standard_input) {
      const int fd = spoolStandardInput(&out->content, &out->message);
      if (fd < 0) return fail(out, out->message);
      fromFile(fd, "-", out);
      ::close(fd);
      return;
    }
    const int fd = ::open(item.path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return fail(out, item.path + ": " + errorText(errno));
    struct stat info;
    if (::fstat(fd, &info) != 0) {
      const int error = errno;
      ::close(fd);
      return fail(out, item.path + ": " + errorText(error));
    }
    if (!S_ISREG(info.st_mode)) {
      ::close(fd);
      return fail(out, item.path + (S_ISFIFO(info.st_mode)
                                        ? ": a FIFO, not a capture file"
                                        : ": not a regular file"));
    }
    const uint64_t size = static_cast<uint64_t>(info.st_size);
    if (size <= kWholeFileLimit) {
      const int error = readAll(fd, size, &bytes_);
      ::close(fd);
      if (error != 0) return fail(out, item.path + ": " + errorText(error));
      fromMemory(out);
      return;
    }
    // A large file: hashed in one pass, walked from the file if new.
    ContentHasher hasher;
    SizedFileSource hashing(fd, size);
    std::string block(kReadBlock, '\0');
    core::Status error;
    for (;;) {
      const size_t got = hashing.read(reinterpret_cast<uint8_t*>(block.data()),
                                      block.size(), &error);
      hasher.add(block.data(), got);
      if (got < block.size()) break;
    }
    if (!error.ok()) {
      ::close(fd);
      return fail(out, item.path + ": " + errorText(EIO));
    }
    out->content = hasher.finish();
    fromFile(fd, item.path, out);
    ::close(fd);
  }

 private:
  static void fail(Decoded* out, std::string message) {
    out->verdict = Verdict::kFailed;
    out->message = std::move(message);
  }

  // The frames of `fd`'s first out->content.size bytes, unless known.
  void fromFile(int fd, const std::string& name, Decoded* out) {
    if (known_.count(out->content) != 0) {
      out->verdict = Verdict::kKnown;
      return;
    }
    const uint64_t size = out->content.size;
    std::string read_error;
    readFileFrames([&] { return std::make_unique<SizedFileSource>(fd, size); },
                   &out->frames, &read_error);
    if (!read_error.empty()) return fail(out, name + ": " + read_error);
    out->verdict =
        out->frames.frames_met == 0 ? Verdict::kNoFrames : Verdict::kFrames;
  }

  void fromMemory(Decoded* out) {
    out->content = contentIdOf(bytes_);
    if (known_.count(out->content) != 0) {
      out->verdict = Verdict::kKnown;
      return;
    }
    std::string read_error;
    const std::string_view view = bytes_;
    readFileFrames([&] { return viewSource(view); }, &out->frames, &read_error);
    out->verdict =
        out->frames.frames_met == 0 ? Verdict::kNoFrames : Verdict::kFrames;
  }

  const std::unordered_set<ContentId, ContentIdHash>& known_;
  std::string bytes_;
};

std::string upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

std::string baseName(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Files under a directory in name order, so that a walk is the same on
// every run.
// The archive's own files (the database, its WAL and shared memory), which
// a walk of the directory that holds them passes over.
struct OwnFiles {
  std::vector<std::pair<dev_t, ino_t>> ids;
  bool holds(const struct stat& info) const {
    for (const auto& [dev, ino] : ids) {
      if (dev == info.st_dev && ino == info.st_ino) return true;
    }
    return false;
  }
};

void walkDirectory(const std::string& dir, const OwnFiles& own,
                   std::vector<Item>* items,
                   std::vector<std::string>* coefficient_files,
                   std::vector<std::string>* errors) {
  DIR* stream = ::opendir(dir.c_str());
  if (stream == nullptr) {
    errors->push_back(dir + ": " + errorText(errno));
    return;
  }
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(stream)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    names.push_back(name);
  }
  ::closedir(stream);
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    std::string path = dir;
    path += '/';
    path += name;
    struct stat info;
    if (::lstat(path.c_str(), &info) != 0) continue;
    if (S_ISDIR(info.st_mode)) {
      walkDirectory(path, own, items, coefficient_files, errors);
    } else if (S_ISREG(info.st_mode) && !own.holds(info)) {
      if (!satelliteOfCoefficientFile(upper(name)).empty()) {
        coefficient_files->push_back(path);
      } else {
        items->push_back(Item{path, false, false});
      }
    }
  }
}

int64_t nowSeconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

}  // namespace

std::string satelliteOfCoefficientFile(std::string_view base_name) {
  if (base_name == "PACCOEF") return "PACSAT";
  if (base_name == "LUCOEF") return "LUSAT";
  if (base_name == "WEBCOEF") return "WEBER";
  return std::string();
}

Outcome runImport(Store& store, const std::vector<std::string>& paths,
                  const ImportOptions& options, std::ostream& messages,
                  ImportTotals* totals) {
  *totals = ImportTotals();
  // Each file's buffers are freed by another thread than made them; with
  // glibc's default thresholds every such free gave pages back to the
  // kernel (a madvise that stops every core for a TLB flush) and the next
  // file faulted them in again: a fifth of the writer's time.
  mallopt(M_MMAP_THRESHOLD, 64 << 20);
  mallopt(M_TRIM_THRESHOLD, 256 << 20);
  StopSignals signals(&store);
  std::vector<Item> items;
  std::vector<std::string> coefficient_files;
  std::vector<std::string> errors;
  OwnFiles own;
  for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
    struct stat info;
    if (::stat((store.name() + suffix).c_str(), &info) == 0) {
      own.ids.emplace_back(info.st_dev, info.st_ino);
    }
  }
  for (const std::string& path : paths) {
    if (path == "-") {
      items.push_back(Item{"-", true, true});
      continue;
    }
    struct stat info;
    if (::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
      walkDirectory(path, own, &items, &coefficient_files, &errors);
    } else {
      items.push_back(Item{path, true, false});
    }
  }
  for (const std::string& error : errors) {
    messages << "satdb: " << error << '\n';
    ++totals->failed;
  }

  std::unordered_set<ContentId, ContentIdHash> known;
  {
    std::vector<ContentId> ids;
    Outcome outcome = store.allContentIds(&ids);
    if (!outcome.ok()) return outcome;
    known.insert(ids.begin(), ids.end());
  }

  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  const size_t jobs = std::min<size_t>(
      items.size(),
      options.jobs > 0 ? static_cast<size_t>(options.jobs) : cores);
  // Decoders stay at most this far ahead of the writer.
  const size_t window = std::max<size_t>(4, 4 * jobs);

  std::vector<std::unique_ptr<Decoded>> results(items.size());
  std::mutex mutex;
  std::condition_variable ready;     // a result is in
  std::condition_variable advanced;  // the writer took one
  size_t next_item = 0;
  size_t written = 0;
  bool stopping = false;
  // Who waits, so that nobody is woken for nothing.
  size_t workers_waiting = 0;
  // The writer made room for a round of decoders; each one that takes a
  // file wakes the next, so that the writer wakes one, not all.
  bool round_open = false;
  size_t writer_waits_for = SIZE_MAX;

  auto work = [&] {
    Decoder decoder(known);
    for (;;) {
      size_t index;
      bool pass_on = false;
      {
        std::unique_lock<std::mutex> lock(mutex);
        ++workers_waiting;
        // Once the window is full, a decoder waits until it has room for
        // a round of all of them: one wake-up a round, not one a file.
        if (next_item >= written + window) {
          advanced.wait(lock, [&] {
            return stopping || next_item >= items.size() ||
                   (round_open && next_item < written + window);
          });
        }
        --workers_waiting;
        if (stopping || next_item >= items.size()) return;
        index = next_item++;
        if (next_item >= written + window) round_open = false;
        pass_on = round_open && workers_waiting != 0;
      }
      if (pass_on) advanced.notify_one();
      auto decoded = std::make_unique<Decoded>();
      decoder.decode(items[index], decoded.get());
      bool wake = false;
      {
        std::lock_guard<std::mutex> lock(mutex);
        results[index] = std::move(decoded);
        wake = writer_waits_for == index;
      }
      if (wake) ready.notify_one();
    }
  };

  std::vector<std::thread> threads;
  for (size_t t = 0; t < jobs; ++t) threads.emplace_back(work);
  auto stopWorkers = [&] {
    {
      std::lock_guard<std::mutex> lock(mutex);
      stopping = true;
    }
    advanced.notify_all();
    for (std::thread& thread : threads) thread.join();
    threads.clear();
  };

  ProgressLine progress(options.progress && !options.quiet, messages,
                        items.size());
  ArchiveWriter writer(store);
  Outcome failure;
  std::vector<std::string> named_like_satellite;
  for (size_t index = 0; index < items.size(); ++index) {
    std::unique_ptr<Decoded> decoded;
    bool wake_worker = false;
    {
      std::unique_lock<std::mutex> lock(mutex);
      writer_waits_for = index;
      // A signal handler cannot wake the wait: it looks now and then.
      while (!ready.wait_for(lock, std::chrono::milliseconds(100),
                             [&] { return results[index] != nullptr; })) {
        if (StopSignals::pending() != 0) break;
      }
      writer_waits_for = SIZE_MAX;
      if (StopSignals::pending() != 0) break;
      decoded = std::move(results[index]);
      written = index + 1;
      // The file after it, when decoded already: its transaction may
      // begin with this one's commit.
      const Decoded* after =
          index + 1 < items.size() ? results[index + 1].get() : nullptr;
      if (after != nullptr && after->verdict == Verdict::kFrames) {
        writer.setNextFile(
            ArchiveWriter::nextFileOf(after->content, after->frames));
      } else {
        writer.setNextFile(std::nullopt);
      }
      if (next_item + jobs == written + window) {
        round_open = true;
        wake_worker = workers_waiting != 0;
      }
    }
    if (wake_worker) advanced.notify_one();
    if (StopSignals::pending() != 0) break;
    const Item& item = items[index];
    totals->bytes += decoded->content.size;
    switch (decoded->verdict) {
      case Verdict::kFailed:
        progress.clear();
        messages << "satdb: " << decoded->message << '\n';
        ++totals->failed;
        break;
      case Verdict::kKnown:
        ++totals->known;
        break;
      case Verdict::kNoFrames:
        if (item.named) {
          progress.clear();
          messages << "satdb: " << item.path
                   << ": not a capture (no frame in it)\n";
          ++totals->failed;
        } else {
          ++totals->no_frames;
          // A file named like a satellite, without extension, may be its
          // coefficient file.
          const std::string name = baseName(item.path);
          if (name.find('.') == std::string::npos && name.size() <= 6) {
            named_like_satellite.push_back(item.path);
          }
        }
        break;
      case Verdict::kFrames: {
        ReceptionRow row;
        row.content = decoded->content;
        row.station = options.station;
        row.name = item.standard_input ? "-" : item.path;
        row.imported = nowSeconds();
        bool already = false;
        WriteCounts counts;
        Outcome outcome =
            writer.writeFile(row, decoded->frames, &already, &counts);
        if (!outcome.ok()) {
          failure = Outcome::Fail(outcome.exitCode(),
                                  outcome.message() + "; " + row.name +
                                      " rolled back, the files before it stay");
          break;
        }
        if (already) {
          ++totals->known;
        } else {
          ++totals->files;
          totals->frames += counts.frames;
          totals->new_frames += counts.new_frames;
          totals->conflicts += counts.conflicts;
          totals->raw_wod += counts.raw_wod;
        }
        break;
      }
    }
    if (!failure.ok()) break;
    progress.update(index + 1, totals->bytes, totals->frames);
  }
  stopWorkers();
  progress.clear();

  const int signal_number = StopSignals::pending();
  if (signal_number != 0) {
    messages << "satdb: stopped by signal " << signal_number
             << "; the file in progress was rolled back\n";
    return Outcome::Fail(core::exit_code::signalled(signal_number),
                         std::string());
  }
  if (!failure.ok()) {
    return failure;
  }
  // Coefficient files found beside the captures, once the satellites of
  // the captures are known.
  std::vector<std::pair<std::string, std::string>> sets;
  sets.reserve(coefficient_files.size() + named_like_satellite.size());
  for (const std::string& path : coefficient_files) {
    sets.emplace_back(satelliteOfCoefficientFile(upper(baseName(path))), path);
  }
  if (!named_like_satellite.empty()) {
    std::vector<std::pair<int64_t, std::string>> satellites;
    Outcome outcome = store.satelliteNames(&satellites);
    if (!outcome.ok()) return outcome;
    for (const std::string& path : named_like_satellite) {
      const std::string name = upper(baseName(path));
      for (const auto& entry : satellites) {
        if (entry.second == name) {
          sets.emplace_back(name, path);
          --totals->no_frames;
        }
      }
    }
  }
  for (const auto& [satellite, path] : sets) {
    std::string note;
    Outcome outcome = adoptCoefficientFile(store, satellite, path, &note);
    if (!outcome.ok()) {
      if (outcome.exitCode() == core::exit_code::kDataError ||
          outcome.exitCode() == core::exit_code::kNoInput) {
        messages << "satdb: " << outcome.message() << '\n';
        ++totals->failed;
        continue;
      }
      return outcome;
    }
    if (!note.empty()) {
      ++totals->coefficient_sets;
      if (!options.quiet) messages << "satdb: " << note << '\n';
    }
  }
  if (!options.quiet || totals->failed != 0) {
    messages << "satdb: " << totals->files << " files imported ("
             << totals->frames << " frames, " << totals->new_frames << " new, "
             << totals->conflicts << " conflicts), " << totals->known
             << " already in the archive, " << totals->no_frames
             << " without frames, " << totals->failed << " not taken\n";
  }
  if (totals->failed != 0) {
    return Outcome::Fail(core::exit_code::kNoInput, std::string());
  }
  return Outcome::Ok();
}

}  // namespace archive
