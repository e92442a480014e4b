/*
 * Runs the recorder on its own thread against a fake TNC or a pseudo-terminal and compares the
 * capture files byte for byte with the frames sent. The tests follow one pattern: connect, send,
 * wait until the open .KSP file has the expected size, then cause a drop, a signal or a time step
 * and check the log and the finished .KSS file. Waiting for the size first matters, because it
 * proves that the recorder has handled the frames before the next event arrives. With FakeClock
 * the file names are known in advance; with RealClock they are found by listing the directory.
 */
#include "recorder/recorder.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "recorder/capture_file.h"
#include "tests/recorder/recorder_fixture.h"
#include "tests/support/test_dirs.h"

namespace recorder_test {
namespace {

using test_support::fileExists;
using test_support::listDir;
using test_support::readFile;
using test_support::ScopedTempDir;

// The index is the number of failures in a row. The first two tries cost nothing, then the pause
// doubles from 1 s, and the seventh failure gives the 30 s cap where doubling would give 32 s.
TEST(RecorderTest, PassDelaysAndReconnectPauses) {
  const int64_t expected[] = {0,    0,     1000,  2000, 4000,
                              8000, 16000, 30000, 30000};
  for (int failures = 0; failures < 9; ++failures) {
    EXPECT_EQ(recorder::reconnectPauseMs(failures), expected[failures])
        << failures;
  }
}

TEST(RecorderTest, ATncThatDropsEveryConnectionAtOnceIsNotHammered) {
  ScopedTempDir dir;
  FakeTnc tnc;
  FakeClock clock;
  RecorderRun run(loopbackTarget(tnc.port()), dir.path(), &clock);
  // Dropped at once, with nothing sent: tried again at once, then after
  // 1 s, then 2 s, as the driven clock counts from the drop.
  int drops = 0;
  // Returns only when the recorder has logged this drop, so the clock stands still until then and
  // the pause counts from a known time. `drops` rises because waitForLine counts from the start of
  // the log.
  auto hangUp = [&] {
    tnc.hangUp();
    return run.waitForLine("lost: closed by the TNC", ++drops);
  };
  ASSERT_TRUE(tnc.accept());
  ASSERT_TRUE(hangUp());
  ASSERT_TRUE(tnc.accept());
  ASSERT_TRUE(hangUp());
  for (const int64_t pause : {1000, 2000}) {
    SCOPED_TRACE(pause);
    clock.advance(pause - 1);
    // The 50 ms are real time in which a premature connection would show; the driven clock is
    // still 1 ms short of the pause.
    EXPECT_FALSE(tnc.accept(std::chrono::milliseconds(50)));
    clock.advance(1);
    ASSERT_TRUE(tnc.accept());
    ASSERT_TRUE(hangUp());
  }
  // A connection that brings a frame ends the growing pauses.
  clock.advance(4000);
  ASSERT_TRUE(tnc.accept());
  ASSERT_TRUE(tnc.send(frames(0, 1)));
  ASSERT_TRUE(waitFor(
      [&] { return sizeOf(dir.file("12311600.KSP")) == frames(0, 1).size(); }));
  ASSERT_TRUE(hangUp());
  // No clock step comes before this accept: after a connection that brought a frame, the retry is
  // immediate again.
  ASSERT_TRUE(tnc.accept());
  EXPECT_EQ(run.stop(), 0);
}

TEST(RecorderTest, AHundredThousandFramesArriveByteForByte) {
  ScopedTempDir dir;
  FakeTnc tnc;
  recorder::RealClock clock;
  RecorderRun run(loopbackTarget(tnc.port()), dir.path(), &clock);
  ASSERT_TRUE(tnc.accept());
  // Every hundredth pair of frames shares its FEND, as some TNCs send them;
  // the capture gives each frame its own.
  std::string sent;
  for (uint32_t n = 0; n < 100000; ++n) {
    // A frame with n % 100 == 1 goes without its opening FEND and uses the closing one of the
    // frame before it. That happens 1000 times, so `sent` is 1000 bytes shorter than `expected`.
    sent += n % 100 == 1 ? frameBody(n) + "\xC0" : framed(frameBody(n));
  }
  const std::string expected = frames(0, 100000);
  ASSERT_TRUE(tnc.send(sent));
  const std::string open = dir.file("12311600.KSP");
  // The real clock names the file, so the test looks for whichever single file appears.
  ASSERT_TRUE(waitFor([&] {
    const auto names = listDir(dir.path());
    return names.size() == 1 && sizeOf(dir.file(names[0])) == expected.size();
  })) << sizeOf(open);
  EXPECT_EQ(run.stop(), 0);
  const auto names = listDir(dir.path());
  ASSERT_EQ(names.size(), 1u);
  // The stem is eight digits; the stop changes the extension from .KSP to .KSS.
  EXPECT_EQ(names[0].substr(8), ".KSS");
  EXPECT_TRUE(readFile(dir.file(names[0])) == expected);
  EXPECT_EQ(run.linesWith("closed after the stop: 100000 frames, " +
                          std::to_string(expected.size()) +
                          " bytes; dropped 0 bytes outside frames, 0 frames "
                          "cut, 0 frames over 1024 bytes, 0 empty frames"),
            1);
}

TEST(RecorderTest, ATncBackWithinTheGapContinuesTheCapture) {
  ScopedTempDir dir;
  auto tnc = std::make_unique<FakeTnc>();
  const int port = tnc->port();
  recorder::RealClock clock;
  RecorderRun run(loopbackTarget(port), dir.path(), &clock);
  ASSERT_TRUE(tnc->accept());
  ASSERT_TRUE(tnc->send(frames(0, 500)));
  // The TNC dies in the middle of a frame.
  ASSERT_TRUE(tnc->send("\xC0" + frameBody(500).substr(0, 9)));
  const std::string before = frames(0, 500);
  // The size stops at frame 499: the nine bytes of the cut frame must not reach the file.
  ASSERT_TRUE(waitFor([&] {
    const auto names = listDir(dir.path());
    return names.size() == 1 && sizeOf(dir.file(names[0])) == before.size();
  }));
  tnc->kill();
  const auto killed = std::chrono::steady_clock::now();
  ASSERT_TRUE(run.waitForLine("lost: closed by the TNC; the pass stays open"));
  std::this_thread::sleep_for(std::chrono::milliseconds(700));
  // The new TNC is built before the assignment destroys the old one, so the port is free only
  // because kill() has already closed the old listener.
  tnc = std::make_unique<FakeTnc>(port);
  ASSERT_TRUE(tnc->accept(std::chrono::milliseconds(5000)));
  ASSERT_TRUE(run.waitForLine("connected to", 2));
  EXPECT_LT(std::chrono::steady_clock::now() - killed, std::chrono::seconds(5));
  // Frame 500 is sent again in full. The capture equals frames(0, 1000) only if the fragment from
  // before the break is not joined to it.
  ASSERT_TRUE(tnc->send(frames(500, 1000)));
  const std::string all = frames(0, 1000);
  ASSERT_TRUE(waitFor([&] {
    const auto names = listDir(dir.path());
    return names.size() == 1 && sizeOf(dir.file(names[0])) == all.size();
  }));
  EXPECT_EQ(run.stop(), 0);
  const auto names = listDir(dir.path());
  ASSERT_EQ(names.size(), 1u);
  EXPECT_EQ(names[0].substr(8), ".KSS");
  EXPECT_TRUE(readFile(dir.file(names[0])) == all);
  EXPECT_EQ(run.linesWith("1000 frames"), 1);
  EXPECT_EQ(run.linesWith("1 frames cut"), 1);
}

TEST(RecorderTest, PassesSplitExactlyAtTheGap) {
  ScopedTempDir dir;
  FakeTnc tnc;
  FakeClock clock;
  const int64_t gap = 180000;
  RecorderRun run(loopbackTarget(tnc.port()), dir.path(), &clock, gap);
  ASSERT_TRUE(tnc.accept());
  const std::string first = dir.file("12311600.KSP");
  ASSERT_TRUE(tnc.send(frames(0, 1)));
  // The frame must be on disk before the clock moves; otherwise it could be taken at the later
  // time and the gap would count from there.
  ASSERT_TRUE(waitFor([&] { return sizeOf(first) == frames(0, 1).size(); }));
  // A millisecond short of the gap the pass goes on.
  clock.advance(gap - 1);
  ASSERT_TRUE(tnc.send(frames(1, 2)));
  ASSERT_TRUE(waitFor([&] { return sizeOf(first) == frames(0, 2).size(); }));
  clock.advance(gap - 1);
  ASSERT_TRUE(tnc.send(frames(2, 3)));
  ASSERT_TRUE(waitFor([&] { return sizeOf(first) == frames(0, 3).size(); }));
  // With no frame, it ends at the gap exactly.
  clock.advance(gap - 1);
  // Real time in which a pass ended too early would show up in the log.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(run.linesWith("closed"), 0);
  clock.advance(1);
  ASSERT_TRUE(run.waitForLine("closed after gap: 3 frames"));
  EXPECT_EQ(readFile(dir.file("12311600.KSS")), frames(0, 3));
  EXPECT_FALSE(fileExists(first));
  clock.advance(gap - 1);
  // The clock starts at 1000 ms and has moved 4 * 179999 + 1 = 719997 ms, in all 720997 ms. That
  // is 720 whole seconds, or 12 minutes after 16:00, hence 12311612. The silence since the close
  // has created no file.
  const std::string stem = recorder::minuteName(clock.utcSeconds());
  ASSERT_TRUE(tnc.send(frames(3, 5)));
  const std::string second = dir.file(stem + ".KSP");
  ASSERT_TRUE(waitFor([&] { return sizeOf(second) == frames(3, 5).size(); }));
  EXPECT_EQ(run.stop(), 0);
  EXPECT_EQ(stem, "12311612");
  EXPECT_EQ(listDir(dir.path()),
            (std::vector<std::string>{"12311600.KSS", stem + ".KSS"}));
  EXPECT_EQ(readFile(dir.file(stem + ".KSS")), frames(3, 5));
}

TEST(RecorderTest, SighupEndsThePassAndTheNextFrameBeginsANewFile) {
  ScopedTempDir dir;
  FakeTnc tnc;
  FakeClock clock;
  RecorderRun run(loopbackTarget(tnc.port()), dir.path(), &clock);
  ASSERT_TRUE(tnc.accept());
  ASSERT_TRUE(tnc.send(frames(0, 2)));
  ASSERT_TRUE(waitFor(
      [&] { return sizeOf(dir.file("12311600.KSP")) == frames(0, 2).size(); }));
  run.signal(SIGHUP);
  // Waits for the close, since a frame sent earlier could still join the first pass. The
  // connection stays up, so no second accept is needed.
  ASSERT_TRUE(run.waitForLine("closed after SIGHUP: 2 frames"));
  // The same minute: its name is taken, so the next one.
  ASSERT_TRUE(tnc.send(frames(2, 3)));
  ASSERT_TRUE(waitFor(
      [&] { return sizeOf(dir.file("12311601.KSP")) == frames(2, 3).size(); }));
  EXPECT_EQ(run.stop(), 0);
  EXPECT_EQ(readFile(dir.file("12311600.KSS")), frames(0, 2));
  EXPECT_EQ(readFile(dir.file("12311601.KSS")), frames(2, 3));
}

TEST(RecorderTest, GarbageEndlessAndEmptyFramesAreCountedAtThePassEnd) {
  ScopedTempDir dir;
  FakeTnc tnc;
  FakeClock clock;
  RecorderRun run(loopbackTarget(tnc.port()), dir.path(), &clock);
  ASSERT_TRUE(tnc.accept());
  std::string stream = "noise before";  // 12 outside
  stream += frames(0, 1);
  // The literals are split because b and e are hex digits: joined, \xC0be would be read as one
  // escape.
  stream +=
      "\xC0"
      "between"
      "\xC0";                                            // 7 outside
  stream += std::string("\xC0\x00\xC0\xC0\x00\xC0", 6);  // 2 empty
  stream += frames(1, 2);
  stream += std::string("\xC0\x00", 2) + std::string(1 << 20, 'e');  // endless
  // The FEND that opens frame 2 also ends the endless frame, and frame 2 itself must survive.
  stream += frames(2, 3);
  ASSERT_TRUE(tnc.send(stream));
  ASSERT_TRUE(waitFor(
      [&] { return sizeOf(dir.file("12311600.KSP")) == frames(0, 3).size(); }));
  EXPECT_EQ(run.stop(), 0);
  EXPECT_EQ(readFile(dir.file("12311600.KSS")), frames(0, 3));
  // 12 + 7 = 19 bytes outside frames. The endless frame counts once, however long it is.
  EXPECT_EQ(
      run.linesWith("3 frames, " + std::to_string(frames(0, 3).size()) +
                    " bytes; dropped 19 bytes outside frames, 0 frames cut, 1 "
                    "frames over 1024 bytes, 2 empty frames"),
      1)
      << run.lines().back();
}

TEST(RecorderTest, SerialTncThroughAPseudoTerminal) {
  ScopedTempDir dir;
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  recorder::TncTarget target;
  target.serial = true;
  target.device = ptsname(master);
  target.name = target.device;
  target.speed = B38400;
  FakeClock clock;
  RecorderRun run(target, dir.path(), &clock);
  // The test writes only after this line, because until the recorder has opened and set up the
  // terminal it could still treat control bytes as a cooked line does.
  ASSERT_TRUE(run.waitForLine("connected to " + target.device));
  // Bytes a cooked line would change or act on: CR, LF, ^C, ^S, ^Q, ^D,
  // DEL, and a byte with the top bit set.
  std::string body("\x00\r\n\x03\x13\x11\x04\x7F\xFF\x0D", 10);
  std::string stream;
  for (uint32_t n = 0; n < 50; ++n) stream += framed(frameBody(n) + body);
  // A terminal's buffer is small, so one write may take only part of the stream.
  for (size_t at = 0; at < stream.size();) {
    const ssize_t done = write(master, stream.data() + at, stream.size() - at);
    ASSERT_GT(done, 0);
    at += static_cast<size_t>(done);
  }
  ASSERT_TRUE(waitFor(
      [&] { return sizeOf(dir.file("12311600.KSP")) == stream.size(); }));
  // The other end goes away: the line is lost, the pass stays open.
  close(master);
  ASSERT_TRUE(run.waitForLine("lost"));
  EXPECT_EQ(run.stop(), 0);
  // None of the ten extra bytes is a FEND or FESC, so the capture must equal the stream exactly.
  EXPECT_EQ(readFile(dir.file("12311600.KSS")), stream);
}

}  // namespace
}  // namespace recorder_test
