// The files a stopped run removes: only while their names still name the
// files the run made.
#include "core/files/unfinished_files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>

#include "core/files/text_file.h"
#include "tests/support/test_dirs.h"

namespace {

using test_support::fileExists;
using test_support::readFile;
using test_support::ScopedWorkingDir;
using test_support::writeFile;

// A file made by the run as one of its writers makes it, and how it goes.
class Made {
 public:
  virtual ~Made() = default;
  // Its name in the current directory.
  virtual std::string name() const = 0;
  virtual void remove() = 0;
};

// A table of TextWriter::createNew, ended by a signal or discarded.
class NewTable : public Made {
 public:
  explicit NewTable(bool by_signal) : by_signal_(by_signal) {
    EXPECT_TRUE(writer_.createNew("OUT.TXT").ok());
    writer_.write("partial row");
  }
  std::string name() const override { return "OUT.TXT"; }
  void remove() override {
    if (by_signal_) {
      core::removeUnfinishedFiles();
    } else {
      writer_.discard();
    }
  }

 private:
  bool by_signal_;
  core::TextWriter writer_;
};

// A hidden scratch file (a copy's, a new log's), ended by a signal.
class Scratch : public Made {
 public:
  Scratch() {
    fd_ =
        core::createScratchFile(AT_FDCWD, "ORBSIFT.LOG", &unfinished_, &name_);
    EXPECT_GE(fd_, 0);
  }
  ~Scratch() override { ::close(fd_); }
  std::string name() const override { return name_; }
  void remove() override { core::removeUnfinishedFiles(); }

 private:
  core::UnfinishedFile unfinished_;
  std::string name_;
  int fd_ = -1;
};

const struct {
  const char* what;
  std::unique_ptr<Made> (*make)();
} kMade[] = {
    {"a new table, by a signal",
     [] { return std::unique_ptr<Made>(new NewTable(true)); }},
    {"a new table, discarded",
     [] { return std::unique_ptr<Made>(new NewTable(false)); }},
    {"a scratch file, by a signal",
     [] { return std::unique_ptr<Made>(new Scratch()); }},
};

TEST(UnfinishedFileTest, RemovesTheFileAtItsName) {
  for (const auto& c : kMade) {
    SCOPED_TRACE(c.what);
    ScopedWorkingDir dir;
    std::unique_ptr<Made> made = c.make();
    ASSERT_TRUE(fileExists(made->name()));
    made->remove();
    EXPECT_FALSE(fileExists(made->name()));
    EXPECT_TRUE(test_support::listDir(".").empty());
  }
}

// Someone renames the run's file away and puts another file, or a link to
// the run's file, under its name: neither is removed.
TEST(UnfinishedFileTest, LeavesWhatTakesTheNamesPlace) {
  for (const bool link : {false, true}) {
    for (const auto& c : kMade) {
      SCOPED_TRACE(std::string(c.what) + (link ? ", a link" : ", a file"));
      ScopedWorkingDir dir;
      std::unique_ptr<Made> made = c.make();
      const std::string name = made->name();
      ASSERT_EQ(std::rename(name.c_str(), "MINE.TXT"), 0);
      if (link) {
        ASSERT_EQ(symlink("MINE.TXT", name.c_str()), 0);
      } else {
        writeFile(name, "precious");
      }
      made->remove();
      struct stat st;
      ASSERT_EQ(lstat(name.c_str(), &st), 0);
      EXPECT_EQ(S_ISLNK(st.st_mode), link);
      if (!link) {
        EXPECT_EQ(readFile(name), "precious");
      }
      EXPECT_TRUE(fileExists("MINE.TXT"));
    }
  }
}

}  // namespace
