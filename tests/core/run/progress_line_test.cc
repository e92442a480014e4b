/*
 * Drives a progress line with a clock the test moves by hand and a screen that records the texts
 * it is given, so wording and timing are checked exactly without waiting. A work opens with begin,
 * which sets the moment its first second is counted from. After that blockRead and rowsWritten
 * report how far it is, announce replaces the text, and end clears it.
 */
#include "core/run/progress_line.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/console/console.h"

namespace {

using Doing = core::ProgressLine::Doing;

// A clock the test sets; it counts how often it is read.
struct FakeClock {
  // The returned function keeps a pointer to this object, so the FakeClock must stay where it is
  // for as long as a ProgressLine uses it.
  core::ProgressLine::Clock clock() {
    return [this] {
      ++reads;
      return now;
    };
  }
  int64_t now = 0;
  int reads = 0;
};

// Counts the calls that serve the terminal's events.
class PollCountingScreen : public core::MemoryScreen {
 public:
  explicit PollCountingScreen(bool shows_progress) {
    if (shows_progress) enableProgress();
  }
  void pollTerminalEvents() override { ++polls; }
  int polls = 0;
};

// A progress line on a screen, timed by the test.
struct Line {
  explicit Line(bool shows_progress = true) : screen(shows_progress) {}
  PollCountingScreen screen;
  FakeClock time;
  // Must stay last: members are built in the order declared, and this one takes the two above.
  core::ProgressLine progress{screen, time.clock()};
};

TEST(ProgressLineTest, WhatItSays) {
  // The numbers are cut, not rounded: 209,715,200 of 419,430,459 bytes is a hair under a half and
  // gives 49%, and 650,000 bytes gives 0.6 MB. A count past the size is held at 100%, and with a
  // size of 0 neither share nor total is shown.
  const struct {
    Doing doing;
    const char* name;
    uint64_t consumed;
    uint64_t size;
    const char* text;
  } kCases[] = {
      {Doing::kReading, "PA920419.RAW", 180000000, 400000000,
       "Reading PA920419.RAW  45%  180 of 400 MB"},
      {Doing::kReading, "MIX400.RAW", 209715200, 419430459,
       "Reading MIX400.RAW  49%  209 of 419 MB"},
      {Doing::kReading, "SMALL.RAW", 650000, 1300000,
       "Reading SMALL.RAW  50%  0.6 of 1.3 MB"},
      {Doing::kReading, "GROWN.RAW", 2000000, 1000000,
       "Reading GROWN.RAW  100%  2.0 of 1.0 MB"},
      {Doing::kReading, "PIPE.RAW", 180500000, 0, "Reading PIPE.RAW  180 MB"},
      {Doing::kWriting, "PA920419.CSV", 248000000, 400000000,
       "Writing PA920419.CSV  62%"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text);
    Line line;
    line.progress.begin(c.doing, c.name);
    line.time.now = 1000;
    line.progress.blockRead(c.consumed, c.size);
    EXPECT_EQ(line.screen.progressText(), c.text);
  }

  Line line;
  auto& [screen, time, progress] = line;
  progress.begin(Doing::kWriting, "PA920419.TXT");
  time.now = 1000;
  progress.rowsWritten(62, 100);
  EXPECT_EQ(screen.progressText(), "Writing PA920419.TXT  62%");
  progress.announce("Sorting " + core::groupedNumber(12000000) + " WOD records",
                    false);
  EXPECT_EQ(screen.progressText(), "Sorting 12,000,000 WOD records");
  const struct {
    uint64_t n;
    const char* text;
  } kNumbers[] = {{0, "0"},
                  {999, "999"},
                  {1000, "1,000"},
                  {123456, "123,456"},
                  {1234567, "1,234,567"}};
  for (const auto& c : kNumbers) EXPECT_EQ(core::groupedNumber(c.n), c.text);
}

TEST(ProgressLineTest, NothingForASecondThenTenUpdatesASecondAtMost) {
  Line line;
  auto& [screen, time, progress] = line;
  progress.begin(Doing::kReading, "PA920419.RAW");
  std::vector<int64_t> shown_at;
  int blocks = 0;
  // Blocks come at 0, 30, 60 and so on. The first multiple of 30 not below 1000 is 1020; after
  // that 90 ms is too soon and 120 ms is enough, so a gap is at least 100 ms and less than one
  // block more.
  for (time.now = 0; time.now <= 3000; time.now += 30) {
    const size_t before = screen.progressShown().size();
    progress.blockRead(static_cast<uint64_t>(time.now), 3000);
    ++blocks;
    if (screen.progressShown().size() != before) shown_at.push_back(time.now);
  }
  // Serving the terminal does not wait for a text to be due: one poll for each block, shown or
  // not.
  EXPECT_EQ(screen.polls, blocks);
  ASSERT_FALSE(shown_at.empty());
  EXPECT_EQ(shown_at.front(), 1020);  // the first block past the second
  for (size_t i = 1; i < shown_at.size(); ++i) {
    EXPECT_GE(shown_at[i] - shown_at[i - 1], 100) << shown_at[i];
    EXPECT_LT(shown_at[i] - shown_at[i - 1], 130) << shown_at[i];
  }

  progress.end();
  progress.end();
  EXPECT_EQ(screen.progressText(), "");
  EXPECT_EQ(screen.progressShown().size(), shown_at.size() + 1);
  EXPECT_EQ(screen.progressShown().back(), "");
}

TEST(ProgressLineTest, WorkOfLessThanASecondShowsNothing) {
  PollCountingScreen screen(true);
  FakeClock time;
  {
    // The inner block destroys the progress line before the check, so its destructor is covered
    // too.
    core::ProgressLine progress(screen, time.clock());
    progress.begin(Doing::kReading, "PA920419.RAW");
    for (int64_t t = 0; t < 1000; t += 30) {
      time.now = t;
      progress.blockRead(1, 2);
      progress.rowsWritten(1, 2);
    }
    progress.announce("Sorting 10 WOD records", false);
    progress.begin(Doing::kWriting, "OUT.TXT");
    progress.end();
    // The next work has its own second.
    progress.begin(Doing::kWriting, "OUT.TXT");
    // The clock stands at 1980 here, well past a second since the first begin but just 990 ms into
    // this work.
    time.now += 990;
    progress.blockRead(1, 2);
  }
  EXPECT_TRUE(screen.progressShown().empty());
}

TEST(ProgressLineTest, ANewStepShowsAtOnce) {
  Line line;
  auto& [screen, time, progress] = line;
  progress.begin(Doing::kReading, "PA920419.RAW");
  time.now = 1500;
  progress.blockRead(50, 100);
  time.now += 10;
  // Only 10 ms after the last text: a new step does not wait out the 100 ms between updates.
  progress.begin(Doing::kWriting, "OUT.TXT");
  EXPECT_EQ(screen.progressText(), "Writing OUT.TXT  0%");
  time.now += 10;
  progress.announce("Sorting 10 WOD records", false);
  EXPECT_EQ(screen.progressText(), "Sorting 10 WOD records");
  progress.end();

  // Before a second, only what is to be shown at once.
  for (bool at_once : {false, true}) {
    progress.begin(Doing::kReading, "PA920419.RAW");
    time.now += 500;
    progress.announce("Sorting 20,000,000 WOD records", at_once);
    EXPECT_EQ(screen.progressText(),
              at_once ? "Sorting 20,000,000 WOD records" : "");
    progress.end();
  }
}

TEST(ProgressLineTest, OnlyAScreenThatShowsProgressIsShownAny) {
  Line line(false);
  auto& [screen, time, progress] = line;
  progress.begin(Doing::kReading, "PA920419.RAW");
  int blocks = 0;
  for (time.now = 0; time.now <= 3000; time.now += 30) {
    progress.blockRead(1, 2);
    progress.rowsWritten(1, 2);
    ++blocks;
  }
  progress.announce("Sorting 20,000,000 WOD records", true);
  progress.end();
  EXPECT_TRUE(screen.progressShown().empty());
  // With nothing to show, the time is not needed and the clock is left unread.
  EXPECT_EQ(time.reads, 0);
  // The terminal's events are served all the same.
  EXPECT_EQ(screen.polls, 2 * blocks);
}

}  // namespace
