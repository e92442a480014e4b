/*
 * Maps DOS file names onto a file system that tells letter case apart. Opening, creating and plain
 * renaming first send the path through resolveCaseBlind, which swaps a component that does not
 * exist for an entry differing only in case. Wildcard searches read the directory and let
 * isFoundBySearch judge the entries. DirectoryIndex holds the names of one directory in memory to
 * spare repeated reading; it is a snapshot, so later changes must reach it through add and remove.
 */
#include "core/files/dos_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace core {
namespace {

char upper(char c) {
  // Without the inner cast a byte above 0x7F could reach toupper as a negative value, which it
  // does not accept.
  return static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
}

bool equalsCaseBlind(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (upper(a[i]) != upper(b[i])) return false;
  }
  return true;
}

// One side of a DOS name padded to `width` blanks, "*" filling the rest.
std::string padPart(std::string_view part, size_t width) {
  std::string out;
  for (char c : part) {
    if (out.size() == width) break;
    if (c == '*') {
      out.append(width - out.size(), '?');
      break;
    }
    out.push_back(c);
  }
  out.append(width - out.size(), ' ');
  return out;
}

void splitName(std::string_view name, std::string_view* base,
               std::string_view* ext) {
  // The first dot splits, so "A.B.C" has the extension "B.C", which isDosName refuses.
  size_t dot = name.find('.');
  *base = name.substr(0, dot);
  *ext =
      dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
}

std::string joinPath(std::string_view dir, std::string_view name) {
  std::string path(dir);
  // An empty directory adds no slash, or a relative name would turn into one under the root.
  if (!path.empty() && path.back() != '/') path.push_back('/');
  path.append(name);
  return path;
}

// The entry of `dir` whose name equals `name` without regard to case.
bool findEntryCaseBlind(const std::string& dir, std::string_view name,
                        std::string* found) {
  DIR* d = opendir(dir.empty() ? "." : dir.c_str());
  if (d == nullptr) return false;
  bool hit = false;
  while (dirent* e = readdir(d)) {
    // Where several entries differ only in case, the first one readdir delivers wins.
    if (equalsCaseBlind(e->d_name, name)) {
      *found = e->d_name;
      hit = true;
      break;
    }
  }
  closedir(d);
  return hit;
}

}  // namespace

bool isDosName(std::string_view name) {
  if (name.empty() || name.size() > 12) return false;
  std::string_view base, ext;
  splitName(name, &base, &ext);
  if (base.empty() || base.size() > 8) return false;
  // A dot demands an extension: "A" passes, "A." does not.
  if (name.find('.') != std::string_view::npos &&
      (ext.empty() || ext.size() > 3 ||
       ext.find('.') != std::string_view::npos)) {
    return false;
  }
  for (char c : name) {
    if (c == '/' || c == ' ' || static_cast<unsigned char>(c) < 0x21)
      return false;
  }
  return true;
}

bool matchesDosPattern(std::string_view pattern, std::string_view name) {
  std::string_view pattern_base, pattern_ext, name_base, name_ext;
  splitName(pattern, &pattern_base, &pattern_ext);
  splitName(name, &name_base, &name_ext);
  std::string p = padPart(pattern_base, 8) + padPart(pattern_ext, 3);
  std::string n = padPart(name_base, 8) + padPart(name_ext, 3);
  // A name longer than its 8 + 3 places is no DOS name; it never matches.
  if (name_base.size() > 8 || name_ext.size() > 3) return false;
  for (size_t i = 0; i < p.size(); ++i) {
    if (p[i] != '?' && upper(p[i]) != upper(n[i])) return false;
  }
  return true;
}

// The slash stays with the directory, "A/B" giving "A/" and "B", so namePart can cut by length.
std::string_view directoryPart(std::string_view path) {
  size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? std::string_view()
                                         : path.substr(0, slash + 1);
}

std::string_view namePart(std::string_view path) {
  return path.substr(directoryPart(path).size());
}

// Works from left to right, looking up each component in the directory resolved so far. An exact
// spelling wins over one in other case, and a component with no match stays as typed, so the path
// of a file yet to be created comes out usable.
std::string resolveCaseBlind(std::string_view path) {
  std::string resolved;
  size_t start = 0;
  if (!path.empty() && path[0] == '/') {
    resolved = "/";
    start = 1;
  }
  // After a final slash start equals the size; the last part is then empty and the loop ends.
  while (start <= path.size()) {
    size_t slash = path.find('/', start);
    std::string_view part = path.substr(start, slash == std::string_view::npos
                                                   ? std::string_view::npos
                                                   : slash - start);
    if (!part.empty()) {
      std::string candidate = joinPath(resolved, part);
      struct stat st;
      std::string found;
      // lstat rather than stat, so that a link whose target is gone still counts as an exact
      // match.
      if (part != "." && part != ".." && lstat(candidate.c_str(), &st) != 0 &&
          findEntryCaseBlind(resolved, part, &found)) {
        candidate = joinPath(resolved, found);
      }
      resolved = candidate;
    }
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  // Joining drops a final slash. resolved cannot be empty here: such a path either begins with a
  // slash or has a component before one.
  if (!path.empty() && path.back() == '/' && resolved.back() != '/') {
    resolved.push_back('/');
  }
  return resolved;
}

// O_NONBLOCK keeps the open from waiting for the other end of a FIFO. The type is then read from
// the open descriptor, so it belongs to the file actually opened even if the name changes
// meanwhile. On failure *fd is -1.
Status openRegularFile(std::string_view path, int flags, int* fd) {
  *fd = ::open(resolveCaseBlind(path).c_str(), flags | O_NONBLOCK | O_CLOEXEC);
  if (*fd < 0) return Status::IoError(errno, path);
  struct stat st;
  int error = 0;
  if (fstat(*fd, &st) != 0) {
    error = errno;
  } else if (S_ISDIR(st.st_mode)) {
    error = EISDIR;
  } else if (!S_ISREG(st.st_mode)) {
    error = ENXIO;
  }
  if (error == 0) return Status::Ok();
  ::close(*fd);
  *fd = -1;
  return Status::IoError(error, path);
}

namespace {

std::string upperCase(std::string_view name) {
  std::string key(name);
  for (char& c : key) c = upper(c);
  return key;
}

}  // namespace

DirectoryIndex::DirectoryIndex(std::string directory)
    : directory_(std::move(directory)) {
  DIR* d = opendir(directory_.empty() ? "." : directory_.c_str());
  // An unreadable directory gives an empty index, not an error.
  if (d == nullptr) return;
  while (dirent* e = readdir(d)) {
    // This list keeps the order of reading; add and remove change by_key_ alone.
    names_as_read_.emplace_back(e->d_name);
    by_key_[upperCase(e->d_name)].emplace_back(e->d_name);
  }
  closedir(d);
}

bool DirectoryIndex::contains(std::string_view name) const {
  return by_key_.count(upperCase(name)) != 0;
}

// The exact spelling is preferred, then the first one recorded; an unknown name comes back
// unchanged.
std::string DirectoryIndex::spelling(std::string_view name) const {
  auto found = by_key_.find(upperCase(name));
  if (found == by_key_.end()) return std::string(name);
  for (const std::string& spelt : found->second) {
    if (spelt == name) return spelt;
  }
  return found->second.front();
}

// Spellings that differ in case stand side by side under one key; only an identical one is not
// added again.
void DirectoryIndex::add(std::string_view name) {
  std::vector<std::string>& spellings = by_key_[upperCase(name)];
  for (const std::string& spelt : spellings) {
    if (spelt == name) return;
  }
  spellings.emplace_back(name);
}

void DirectoryIndex::remove(std::string_view name) {
  auto found = by_key_.find(upperCase(name));
  if (found == by_key_.end()) return;
  std::vector<std::string>& spellings = found->second;
  for (auto it = spellings.begin(); it != spellings.end(); ++it) {
    if (*it == name) {
      spellings.erase(it);
      break;
    }
  }
  // contains asks just for the key, and spelling takes the front of its list, so an empty list
  // must not stay behind.
  if (spellings.empty()) by_key_.erase(found);
}

DirectorySearch::DirectorySearch(std::string_view pattern)
    : directory_(resolveCaseBlind(directoryPart(pattern))),
      pattern_(namePart(pattern)) {
  // If this fails, dir_ is null and next reports no match.
  dir_ = opendir(directory_.empty() ? "." : directory_.c_str());
}

DirectorySearch::~DirectorySearch() {
  if (dir_ != nullptr) closedir(dir_);
}

bool isFoundBySearch(std::string_view directory, std::string_view pattern,
                     std::string_view entry) {
  if (entry.empty() || entry[0] == '.' || !isDosName(entry)) return false;
  // The name tests come before stat, which then runs only for entries that match.
  if (!matchesDosPattern(pattern, entry)) return false;
  // stat follows links: a link to a regular file counts, one to a
  // directory does not.
  struct stat st;
  return stat(joinPath(directory, entry).c_str(), &st) == 0 &&
         S_ISREG(st.st_mode);
}

// Each call goes on behind the last hit, in the unsorted order of readdir.
bool DirectorySearch::next(std::string* name) {
  if (dir_ == nullptr) return false;
  while (dirent* e = readdir(dir_)) {
    if (isFoundBySearch(directory_, pattern_, e->d_name)) {
      *name = e->d_name;
      return true;
    }
  }
  return false;
}

bool findFirstFile(std::string_view pattern, std::string* found_name) {
  DirectorySearch search(pattern);
  return search.next(found_name);
}

// Unlike a search, this also counts directories and names that are not DOS names.
bool existsCaseBlind(std::string_view path) {
  std::string found;
  return findEntryCaseBlind(resolveCaseBlind(directoryPart(path)),
                            namePart(path), &found);
}

Status createNewFile(std::string_view path, int* fd) {
  // Resolving first makes O_EXCL work across letter case: with NEW.TXT present, creating new.txt
  // fails with EEXIST.
  std::string resolved = resolveCaseBlind(path);
  *fd = ::open(resolved.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (*fd < 0) return Status::IoError(errno, path);
  return Status::Ok();
}

bool makeDirectory(std::string_view path) {
  return ::mkdir(resolveCaseBlind(path).c_str(), 0777) == 0;
}

namespace {

// 0, or the errno of a rename that never replaces `target`.
int renameWithoutReplacing(const std::string& source,
                           const std::string& target) {
  if (::renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(),
                  RENAME_NOREPLACE) == 0) {
    return 0;
  }
  // These two errors lead to the fallback; others are the result.
  if (errno != EINVAL && errno != ENOSYS) return errno;
  // File systems without RENAME_NOREPLACE: a hard link fails on an
  // existing name just as well.
  if (::link(source.c_str(), target.c_str()) != 0) return errno;
  // If this fails, the file keeps both names and the error is returned.
  if (::unlink(source.c_str()) != 0) return errno;
  return 0;
}

}  // namespace

Status renameNoReplace(std::string_view from, std::string_view to) {
  // The rename itself compares exact names, so other spellings are looked for here. Changing
  // nothing but the case of a name is therefore refused too.
  if (existsCaseBlind(to)) return Status::IoError(EEXIST, to);
  const int error = renameWithoutReplacing(
      resolveCaseBlind(from),
      joinPath(resolveCaseBlind(directoryPart(to)), namePart(to)));
  return error == 0 ? Status::Ok() : Status::IoError(error, from);
}

Status renameNoReplace(DirectoryIndex& index, std::string_view from,
                       std::string_view to) {
  if (index.contains(to)) return Status::IoError(EEXIST, to);
  const std::string source = index.spelling(from);
  const int error = renameWithoutReplacing(joinPath(index.directory(), source),
                                           joinPath(index.directory(), to));
  if (error != 0) return Status::IoError(error, from);
  // The index follows only after the rename has succeeded, which keeps it in step with the
  // directory.
  index.remove(source);
  index.add(to);
  return Status::Ok();
}

std::string programBaseName(const char* argv0) {
  std::string path;
  char exe[4096];
  // The link names the running file itself, whatever argv0 says; argv0 serves when it cannot be
  // read. readlink adds no terminating zero, hence the explicit length.
  ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n > 0) {
    path.assign(exe, static_cast<size_t>(n));
  } else if (argv0 != nullptr) {
    path = argv0;
  }
  std::string base(namePart(path));
  base = base.substr(0, base.find('.'));
  for (char& c : base) c = upper(c);
  return base;
}

}  // namespace core
