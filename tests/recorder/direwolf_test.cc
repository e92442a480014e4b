// End to end with a real software TNC: Debian's direwolf decodes audio that
// gen_packets made from TLM frames, serves them as KISS over TCP, kissrec
// records the pass, and VALTAB tabulates it.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "tests/archive/archive_support.h"
#include "tests/recorder/recorder_fixture.h"
#include "tests/support/test_dirs.h"

namespace recorder_test {
namespace {

using test_support::binaryPath;
using test_support::listDir;
using test_support::readFile;
using test_support::ScopedTempDir;
using test_support::writeFile;

bool installed(const char* program) {
  return access((std::string("/usr/bin/") + program).c_str(), X_OK) == 0;
}

// direwolf takes KISS ports up to 49151 only, below the kernel's range of
// ephemeral ports: one that binds now, from a start that differs per run.
int freeLoopbackPort() {
  for (int tries = 0, port = 20000 + getpid() % 20000; tries < 1000;
       ++tries, port = port == 49151 ? 20000 : port + 1) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    address.sin_port = htons(static_cast<uint16_t>(port));
    const bool free =
        bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    if (free) return port;
  }
  ADD_FAILURE() << "no free port for direwolf";
  return 0;
}

// One TLM frame: its time and its (channel, value) pairs; the last value
// is the newline that gen_packets ends each frame with.
struct TlmFrame {
  uint32_t time;
  std::vector<std::pair<int, int>> pairs;
};

std::string hex(int byte) {
  char text[8];
  std::snprintf(text, sizeof text, "<0x%02x>", byte);
  return text;
}

// The frame in direwolf's monitor format, for gen_packets.
std::string monitorLine(const TlmFrame& frame) {
  std::string line = "PACSAT-11>TLM:";
  for (int i = 0; i < 4; ++i)
    line += hex(static_cast<int>((frame.time >> (8 * i)) & 0xFF));
  for (size_t i = 0; i < frame.pairs.size(); ++i) {
    line += hex(frame.pairs[i].first);
    if (i + 1 < frame.pairs.size()) line += hex(frame.pairs[i].second);
  }
  return line + "\n";
}

// The information field as KISS carries it.
std::string kissInformation(const TlmFrame& frame) {
  std::string raw;
  for (int i = 0; i < 4; ++i) raw += static_cast<char>(frame.time >> (8 * i));
  for (const auto& [channel, value] : frame.pairs) {
    raw += static_cast<char>(channel);
    raw += static_cast<char>(value);
  }
  std::string escaped;
  for (const char c : raw) {
    if (c == '\xC0') {
      escaped += "\xDB\xDC";
    } else if (c == '\xDB') {
      escaped += "\xDB\xDD";
    } else {
      escaped += c;
    }
  }
  return escaped;
}

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find("\r\n", at);
    if (end == std::string::npos) end = text.size();
    out.push_back(text.substr(at, end - at));
    at = end + 2;
  }
  return out;
}

TEST(DirewolfTest, APassFromARealSoftwareTncIsRecordedAndTabulated) {
  const bool ci =
      std::getenv("CI") != nullptr && std::string(std::getenv("CI")) == "true";
  for (const char* program : {"direwolf", "gen_packets", "sox"}) {
    if (!installed(program)) {
      if (ci)
        FAIL() << program << " is not installed (apt-get install "
               << "direwolf sox)";
      GTEST_SKIP() << program << " is not installed: the end-to-end test "
                   << "with a real TNC is left out";
    }
  }
  ScopedTempDir dir;
  const std::string passes = dir.file("passes");
  mkdir(passes.c_str(), 0755);

  // 1992-07-10 22:32:32 and on, a minute apart; values that KISS escapes
  // (0xC0, 0xDB) among them.
  std::vector<TlmFrame> frames;
  for (int k = 0; k < 6; ++k) {
    const int values[] = {0xC0, 0xDB, 17, 85, 200, 255};
    frames.push_back({710807552u + 60u * static_cast<uint32_t>(k),
                      {{0, 100 + k}, {1, values[k]}, {3, 2 * k}, {2, '\n'}}});
  }
  std::string monitor;
  for (const TlmFrame& frame : frames) monitor += monitorLine(frame);
  writeFile(dir.file("frames.txt"), monitor);
  const std::string wav = dir.file("pass.wav");
  const std::string raw = dir.file("pass.raw");
  const std::string make_audio = "gen_packets -r 48000 -o '" + wav + "' '" +
                                 dir.file("frames.txt") +
                                 "' >/dev/null 2>&1 && sox '" + wav +
                                 "' -t raw -r 48000 -e signed -b 16 "
                                 "-c 1 '" +
                                 raw + "'";
  ASSERT_EQ(std::system(make_audio.c_str()), 0) << make_audio;

  const int port = freeLoopbackPort();
  writeFile(dir.file("direwolf.conf"),
            "ADEVICE stdin null\nARATE 48000\nKISSPORT " +
                std::to_string(port) + "\nAGWPORT 0\n");
  Started direwolf(
      {"-c", dir.file("direwolf.conf"), "-r", "48000", "-t", "0", "-"}, {},
      "/usr/bin/direwolf", /*input=*/true);
  // kissrec tries again until direwolf listens.
  Started kissrec({"--tcp", "127.0.0.1:" + std::to_string(port), "--dir",
                   passes, "--gap", "0.05"});
  ASSERT_TRUE(kissrec.waitForError("connected to")) << kissrec.errors();
  // Only now the audio: direwolf decodes as fast as it comes.
  ASSERT_TRUE(direwolf.write(readFile(raw)));
  // direwolf ends at the end of its input, with what it has not sent yet
  // lost: a second of silence, and the input stays open until the pass is
  // in.
  ASSERT_TRUE(direwolf.write(std::string(48000 * 2, '\0')));
  ASSERT_TRUE(waitFor(
      [&] {
        const std::vector<std::string> names = listDir(passes);
        return names.size() == 1 &&
               archive_test::kissFrames(readFile(passes + "/" + names[0]))
                       .size() == frames.size();
      },
      std::chrono::seconds(30)));
  direwolf.closeInput();
  EXPECT_EQ(direwolf.finish(), 0);
  // The TNC has gone; three seconds later the pass ends.
  ASSERT_TRUE(kissrec.waitForError("closed after gap: 6 frames"))
      << kissrec.errors();
  kissrec.signal(SIGTERM);
  EXPECT_EQ(kissrec.finish(), 0) << kissrec.errors();

  const std::vector<std::string> names = listDir(passes);
  ASSERT_EQ(names.size(), 1u);
  ASSERT_EQ(names[0].substr(8), ".KSS");
  const std::string capture = readFile(passes + "/" + names[0]);
  const std::vector<std::string> recorded = archive_test::kissFrames(capture);
  ASSERT_EQ(recorded.size(), frames.size());
  std::string reference;
  for (size_t k = 0; k < frames.size(); ++k) {
    // KISS data frame on port 0, TLM-0 from PACSAT-11, UI without layer 3.
    EXPECT_EQ(recorded[k].substr(0, 7),
              std::string("\x00\xA8\x98\x9A\x40\x40\x40", 7));
    EXPECT_EQ(recorded[k].substr(8, 6), "\xA0\x82\x86\xA6\x82\xA8");
    EXPECT_EQ(recorded[k].substr(15), "\x03\xF0" + kissInformation(frames[k]))
        << k;
    reference += "\xC0" + recorded[k].substr(0, 15) + "\x03\xF0" +
                 kissInformation(frames[k]) + "\xC0";
  }

  // VALTAB on the pass: one row per frame with its time and its values.
  auto tabulate = [&](const std::string& name, const std::string& bytes) {
    const std::string work = dir.file("tab_" + name);
    mkdir(work.c_str(), 0755);
    writeFile(work + "/" + name, bytes);
    writeFile(work + "/PACCOEF", test_support::readExample("PACCOEF"));
    const test_support::RunResult run = test_support::runProgram(
        binaryPath("valtab"), {"/c"}, name + "\nOUT.TXT\n1", work);
    EXPECT_EQ(run.exit_code, 0) << run.output;
    return readFile(work + "/OUT.TXT");
  };
  const std::string table = tabulate(names[0], capture);
  EXPECT_EQ(table, tabulate("REF.KSS", reference));
  std::vector<std::string> rows;
  for (const std::string& line : lines(table)) {
    if (line.size() > 8 && line[2] == ':' && line[5] == ':')
      rows.push_back(line);
  }
  ASSERT_EQ(rows.size(), frames.size()) << table;
  const int values[] = {0xC0, 0xDB, 17, 85, 200, 255};
  for (size_t k = 0; k < rows.size(); ++k) {
    char time[16];
    std::snprintf(time, sizeof time, "22:%02zu:32,", 32 + k);
    EXPECT_TRUE(rows[k].starts_with(time)) << rows[k];
    // Channel 1 (Rx D S meter) is its raw value: 0 + 1 x.
    char value[32];
    std::snprintf(value, sizeof value, ",%d.0000,", values[k]);
    EXPECT_NE(rows[k].find(value), std::string::npos) << rows[k];
  }
}

}  // namespace
}  // namespace recorder_test
