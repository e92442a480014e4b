// DOS file services on a POSIX file system: 8.3 names matched without
// regard to letter case, DOS wildcards, directory search for ordinary
// files, exclusive creation and renames that never replace a file.
#ifndef CORE_FILES_DOS_FILES_H_
#define CORE_FILES_DOS_FILES_H_

#include <dirent.h>

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/files/status.h"

namespace core {

// True for names of DOS form: 1 to 8 characters, optionally a dot and 1 to
// 3 characters, no second dot, no "/" and no blank.
bool isDosName(std::string_view name);

// DOS wildcard match of a bare name against a bare pattern: both split into
// 8 + 3 parts padded with blanks, "*" fills the rest of its part with "?",
// "?" matches any character including the blank fill, all other characters
// match without regard to case.
bool matchesDosPattern(std::string_view pattern, std::string_view name);

// The directory part of a typed name ("" for the current directory, else
// everything up to and including the last "/") and its bare last part.
std::string_view directoryPart(std::string_view path);
std::string_view namePart(std::string_view path);

// The path of an existing file or directory, each part of `path` matched
// without regard to case when the exact spelling does not exist; parts that
// match nothing are kept as given (so the result can be created).
std::string resolveCaseBlind(std::string_view path);

// Opens an existing file by name (resolved as above) without ever waiting
// on it: with O_NONBLOCK, and kept only when fstat finds a regular file. A
// directory fails with EISDIR, a FIFO, device or socket with ENXIO; every
// error is named `path`.
Status openRegularFile(std::string_view path, int flags, int* fd);

// The names of one directory, read once, so that lookups without regard
// to letter case need not read it again. The run keeps it up to date with
// its own renames and new files; what other processes do meanwhile is not
// seen, except that a rename still never replaces a file of exactly the
// new name (the kernel refuses it).
class DirectoryIndex {
 public:
  // Reads `directory` ("" for the current one); one that cannot be read
  // holds no names.
  explicit DirectoryIndex(std::string directory);

  const std::string& directory() const { return directory_; }
  // Every entry as read, in the order readdir yielded them.
  const std::vector<std::string>& namesAsRead() const { return names_as_read_; }
  // True when an entry of any kind matches `name` without regard to case.
  bool contains(std::string_view name) const;
  // The entry's name for `name`: `name` itself when the directory holds
  // it, else the first entry that matches it without regard to case, else
  // `name` (so that it can be created).
  std::string spelling(std::string_view name) const;
  void add(std::string_view name);
  void remove(std::string_view name);

 private:
  std::string directory_;
  std::vector<std::string> names_as_read_;
  // By the name in upper case: every spelling, in directory order.
  std::unordered_map<std::string, std::vector<std::string>> by_key_;
};

// Search of one directory for ordinary files matching a DOS pattern, in the
// order readdir yields them. Finds regular files (and links to them) of DOS
// form that do not start with a dot; never directories or devices.
class DirectorySearch {
 public:
  // `pattern` may hold a directory part ("data/*.RAW").
  explicit DirectorySearch(std::string_view pattern);
  ~DirectorySearch();
  DirectorySearch(const DirectorySearch&) = delete;
  DirectorySearch& operator=(const DirectorySearch&) = delete;

  // The next matching bare name as the directory holds it; false when there
  // is no further one (also when the directory cannot be read).
  bool next(std::string* name);

 private:
  std::string directory_;
  std::string pattern_;
  DIR* dir_ = nullptr;
};

// Whether the search of `directory` for `pattern` finds its entry `entry`.
bool isFoundBySearch(std::string_view directory, std::string_view pattern,
                     std::string_view entry);

// The first ordinary file matching `pattern` (a typed name, which may hold
// a directory and wildcards); false when there is none.
bool findFirstFile(std::string_view pattern, std::string* found_name);

// True when some directory entry of any kind matches `path`'s last part
// without regard to case (what "exists" means for creating and renaming).
bool existsCaseBlind(std::string_view path);

// Creates `path` as a new empty file for writing; never replaces a file,
// also not one that appears meanwhile (O_EXCL). Returns the descriptor.
Status createNewFile(std::string_view path, int* fd);

// Makes a directory; false (and errno set) when it exists or cannot be made.
bool makeDirectory(std::string_view path);

// Renames `from` to `to` within a directory; fails with EEXIST when any
// entry matching `to` without regard to case exists (the file itself
// included), and never replaces a file. Reads the directory of `to`.
Status renameNoReplace(std::string_view from, std::string_view to);
// The same for two bare names of the index's directory, looked up in the
// index, which then holds `to` in place of `from`.
Status renameNoReplace(DirectoryIndex& index, std::string_view from,
                       std::string_view to);

// The bare base name of the running program, upper case, without extension
// ("FLAGDUMP" for build/bin/flagdump).
std::string programBaseName(const char* argv0);

}  // namespace core

#endif  // CORE_FILES_DOS_FILES_H_
