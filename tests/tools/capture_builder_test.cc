/*
 * Tests generated captures at three levels: single fields against exact bytes, whole frames
 * against fixed offsets, and full captures against the counts their generators report. For the
 * last, walk splits a capture into frames, Unescaper decodes their bodies, and expectCountsMatch
 * compares the tally with the reported counts. This reader is written separately in the test. The
 * closing test runs the make_capture program and compares its files with what the library calls
 * return.
 */
#include "tools/capture_builder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tests/support/test_dirs.h"

namespace capture_builder {
namespace {

std::string hex(std::string_view bytes) {
  static const char* digits = "0123456789ABCDEF";
  std::string s;
  // The loop variable is unsigned so that bytes from 80 up still index the table with 0 to 15; a
  // negative char would shift to a negative index.
  for (unsigned char c : bytes) {
    if (!s.empty()) s += ' ';
    s += digits[c >> 4];
    s += digits[c & 15];
  }
  return s;
}

// An address is six characters shifted left one bit, padded with spaces (20 becomes 40), then a
// byte made of 60, the shifted SSID and a low bit for the last address. SSID 11 as last gives 60 +
// 16 + 01 = 77 in hex.
TEST(CaptureBuilderTest, AddressBytes) {
  struct Case {
    const char* call;
    int ssid;
    bool last;
    const char* bytes;
  } cases[] = {
      {"TLM", 0, false, "A8 98 9A 40 40 40 60"},
      {"PACSAT", 11, true, "A0 82 86 A6 82 A8 77"},
      {"WODCH", 15, false, "AE 9E 88 86 90 40 7E"},
      {"LONGCALL", 0, true, "98 9E 9C 8E 86 82 61"},  // cut to 6
      {"", 0, true, "40 40 40 40 40 40 61"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(hex(ax25Address(c.call, c.ssid, c.last)), c.bytes) << c.call;
}

// DC and DD pass unchanged because they mean something only after DB. Times go out low byte first,
// and negative ones keep their two's complement bits.
TEST(CaptureBuilderTest, EscapesAndTimeFields) {
  struct Case {
    std::string in, out;
  } escapes[] = {
      {"", ""},
      {byteString({0xC0}), "DB DC"},
      {byteString({0xDB}), "DB DD"},
      {byteString({0xDC, 0xDD, 0x00}), "DC DD 00"},
      {byteString({0xDB, 0xC0, 0x41}), "DB DD DB DC 41"},
  };
  for (const Case& c : escapes) EXPECT_EQ(hex(kissEscape(c.in)), c.out);

  EXPECT_EQ(hex(timeField(0x76543210)), "10 32 54 76");
  EXPECT_EQ(hex(timeField(INT32_MIN)), "00 00 00 80");
  EXPECT_EQ(hex(timeField(-1)), "FF FF FF FF");

  // The rows take in the zero point, a leap day and the largest signed 32-bit count. 1992-02-29 is
  // 8094 days after 1970-01-01, and 8094 * 86400 = 699321600.
  struct Date {
    int y, mo, d, h, mi, s;
    int32_t seconds;
  } dates[] = {
      {1970, 1, 1, 0, 0, 0, 0},
      {1992, 2, 29, 0, 0, 0, 699321600},
      {1992, 12, 31, 23, 59, 59, 725846399},
      {2038, 1, 19, 3, 14, 7, INT32_MAX},
  };
  for (const Date& d : dates)
    EXPECT_EQ(utcSeconds(d.y, d.mo, d.d, d.h, d.mi, d.s), d.seconds);
}

TEST(CaptureBuilderTest, TlmFrameLeavesChannelBytesRaw) {
  // 1992-02-29 12:00:00 has C0 as its low time byte.
  int32_t t = utcSeconds(1992, 2, 29, 12, 0, 0);
  CaptureBuilder b;
  // In each pair the first byte goes out raw and only the second is escaped: {DB, 10} stays DB 10,
  // while {17, DB} becomes 17 DB DD.
  b.tlm("PACSAT", t, {{0x0A, 0xC0}, {0xDB, 0x10}, {0x17, 0xDB}});
  EXPECT_EQ(hex(b.bytes()),
            "C0 00 "
            "A8 98 9A 40 40 40 60 A0 82 86 A6 82 A8 77 03 F0 "
            "DB DC 75 AF 29 "
            "0A DB DC DB 10 17 DB DD C0");
}

// The given fill pads the first id only; later one-digit ids get a space. So 3, 0C, FF with '0'
// reads "03  C FF" and a carriage return.
TEST(CaptureBuilderTest, WodchIdText) {
  struct Case {
    std::vector<int> ids;
    HexDigits digits;
    char first_fill;
    const char* text;
  } cases[] = {
      {{0x0C, 0x1F, 0x3}, HexDigits::kUpper, '0', "30 43 20 31 46 20 20 33 0D"},
      {{0x7, 0x1F}, HexDigits::kLower, ' ', "20 37 20 31 66 0D"},
      {{0x3, 0x0C, 0xFF}, HexDigits::kUpper, '0', "30 33 20 20 43 20 46 46 0D"},
  };
  for (const Case& c : cases) {
    std::string info = wodchInfo(c.ids, 0x01020304, c.digits, c.first_fill);
    EXPECT_EQ(hex(info.substr(0, 4)), "04 03 02 01");
    EXPECT_EQ(hex(info.substr(4)), c.text);
  }
}

TEST(CaptureBuilderTest, OversizedFrameHasTheAskedLength) {
  const int32_t plain = utcSeconds(1992, 4, 19, 13, 5, 9);
  const int32_t escaped = utcSeconds(1992, 2, 29, 12, 0, 0);
  for (int32_t t : {plain, escaped}) {
    for (size_t len : {20, 254, 255, 300}) {
      std::string f =
          CaptureBuilder().oversized("STATUS", "PACSAT", len, t).bytes();
      ASSERT_GE(f.size(), 3u);
      EXPECT_EQ(f.substr(0, 2), byteString({0xC0, 0x00}));
      EXPECT_EQ(f.back(), '\xC0');
      std::string inner = f.substr(2, f.size() - 3);
      EXPECT_EQ(inner.size(), len) << t;
      EXPECT_EQ(inner.find('\xC0'), std::string::npos);
      // The time follows 14 address bytes and 03 F0. Escaped it can take five bytes, DB DC 75 AF
      // 29, but a length of 20 leaves room for four, so only four are compared.
      EXPECT_EQ(inner.substr(16, 4), kissEscape(timeField(t)).substr(0, 4));
    }
  }
}

TEST(CaptureBuilderTest, DamagedAndOddFrames) {
  CaptureBuilder b;
  b.illegalCallSign("TLM", "PACSAT", "x").illegalCallSign("TLM", "DOVE", "x");
  // Source calls: "PACSA{" and "DOVE{ ".
  const size_t second = 20;  // FEND 00, 14 address bytes, 03 F0, x, FEND
  // '{' is 7B, one above the highest character walk accepts. It replaces the sixth letter of
  // PACSAT but follows the four letters of DOVE, where a space still fills the last place.
  EXPECT_EQ(b.bytes()[2 + 7 + 5], static_cast<char>('{' << 1));
  EXPECT_EQ(b.bytes()[second + 2 + 7 + 4], static_cast<char>('{' << 1));
  EXPECT_EQ(b.bytes()[second + 2 + 7 + 5], static_cast<char>(' ' << 1));

  std::string other =
      CaptureBuilder().otherCommand(0x10, "TLM", "DOVE", "").bytes();
  EXPECT_EQ(hex(other.substr(0, 2)), "C0 10");

  CaptureBuilder cut;
  // A cut beyond the current end changes nothing: cutAt(50) neither pads nor brings bytes back.
  cut.tlm("DOVE", 5, {{1, 2}}).cutAt(10).cutAt(50);
  EXPECT_EQ(cut.size(), 10u);
}

// Goes through a capture as the suite's frame walk does: a frame starts at
// FEND 00 and runs to the next FEND; anything else is passed over up to
// and including a FEND.
struct Seen {
  std::map<std::string, int> frames;  // by destination call
  int oversized = 0, illegal = 0, corrupt_pairs = 0;
  int records = 0;
  std::vector<int32_t> record_times;
  size_t longest = 0;  // of the frames that are not oversized
};

// Reads a body front to back through one index, so calls must follow the order of the fields. raw
// does not test for the end, so callers check done first. The viewed bytes must outlive the
// object.
class Unescaper {
 public:
  explicit Unescaper(std::string_view s) : s_(s) {}
  bool done() const { return i_ >= s_.size(); }
  uint8_t raw() { return static_cast<uint8_t>(s_[i_++]); }
  uint8_t data() {
    uint8_t c = raw();
    // DB is an escape only before DC or DD; otherwise it stands for itself and the next byte is
    // left for the next call. Testing done keeps a final DB from looking past the view.
    if (c == 0xDB && !done()) {
      uint8_t n = static_cast<uint8_t>(s_[i_]);
      if (n == 0xDC || n == 0xDD) {
        ++i_;
        return n == 0xDC ? 0xC0 : 0xDB;
      }
    }
    return c;
  }
  int32_t time() {
    uint32_t t = 0;
    for (int k = 0; k < 4; ++k) t |= static_cast<uint32_t>(data()) << (8 * k);
    return static_cast<int32_t>(t);
  }

 private:
  std::string_view s_;
  size_t i_ = 0;
};

std::string call(std::string_view address) {
  std::string c;
  for (int k = 0; k < 6; ++k)
    c += static_cast<char>(static_cast<uint8_t>(address[k]) >> 1);
  while (!c.empty() && c.back() == ' ') c.pop_back();
  return c;
}

Seen walk(std::string_view capture) {
  Seen seen;
  // Kept across frames, because the width of a WOD record comes from the WODCH frame before it.
  size_t channels = 0;
  size_t i = 0;
  while (i < capture.size()) {
    size_t end = capture.find('\xC0', i + 1);
    // A FEND without 00 after it, or without a later FEND, starts no frame. The search begins at
    // i, so only that one FEND is passed over: in C0 C0 00 the frame starts at the second C0.
    if (capture[i] != '\xC0' || i + 1 >= capture.size() ||
        capture[i + 1] != 0 || end == std::string_view::npos) {
      i = capture.find('\xC0', i);
      if (i == std::string_view::npos) break;
      ++i;
      continue;
    }
    std::string_view f = capture.substr(i + 2, end - i - 2);
    i = end + 1;
    std::string src = call(f.substr(7));
    bool legal = true;
    for (char c : src) legal = legal && c >= 0x20 && c <= 0x7A;
    // Legality is tested before length, so a frame that fails both counts once, as illegal.
    if (!legal) {
      ++seen.illegal;
      continue;
    }
    if (f.size() > 254) {
      ++seen.oversized;
      continue;
    }
    seen.longest = std::max(seen.longest, f.size());
    std::string dest = call(f);
    ++seen.frames[dest];
    Unescaper body(f.substr(16));
    if (dest == "WODCH") {
      std::string text;
      while (!body.done()) text += static_cast<char>(body.data());
      // With n ids the text has 4 + 3n bytes. Three ids give 13, and (13 - 4) / 3 = 3.
      channels = (text.size() - 4) / 3;  // "XX" + n-1 times " XX" + CR
    } else if (dest == "WOD") {
      while (!body.done()) {
        seen.record_times.push_back(body.time());
        for (size_t k = 0; k < channels; ++k) body.data();
        ++seen.records;
      }
    } else if (dest == "TLM") {
      body.time();
      while (!body.done()) {
        // The channel byte is read raw, as the builder writes it. Reading it with data would turn
        // a channel byte DB and a value starting with DC into one byte.
        if (body.raw() > 70) ++seen.corrupt_pairs;
        body.data();
      }
    }
  }
  return seen;
}

void expectCountsMatch(std::string_view capture, const CaptureCounts& c) {
  Seen seen = walk(capture);
  EXPECT_EQ(c.bytes, capture.size());
  EXPECT_EQ(seen.frames["TLM"], static_cast<int>(c.tlm_frames));
  EXPECT_EQ(seen.frames["STATUS"], static_cast<int>(c.status_frames));
  EXPECT_EQ(seen.frames["WODCH"], static_cast<int>(c.wodch_frames));
  EXPECT_EQ(seen.frames["WOD"], static_cast<int>(c.wod_frames));
  EXPECT_EQ(seen.records, static_cast<int>(c.wod_records));
  EXPECT_EQ(seen.corrupt_pairs, static_cast<int>(c.corrupt_pairs));
  EXPECT_EQ(seen.illegal, static_cast<int>(c.illegal_call_frames));
  EXPECT_EQ(seen.oversized, static_cast<int>(c.oversized_frames));
  std::set<int32_t> distinct(seen.record_times.begin(),
                             seen.record_times.end());
  // Each record beyond the first with its time is a repeat: times 5, 5, 5, 9 are four records, two
  // distinct times and two repeats.
  EXPECT_EQ(seen.records - distinct.size(), c.wod_repeated_times);
  EXPECT_LE(seen.longest, 254u);
}

TEST(CaptureBuilderTest, GeneratorsPutInWhatTheyCount) {
  CaptureCounts counts;
  std::string mixed = mixedCapture(42, 300000, &counts);
  expectCountsMatch(mixed, counts);
  // Every kind shows up in a capture of this size.
  for (uint64_t n : {counts.tlm_frames, counts.status_frames, counts.wod_frames,
                     counts.wod_repeated_times, counts.corrupt_pairs,
                     counts.illegal_call_frames, counts.oversized_frames,
                     counts.ignored_pieces})
    EXPECT_GT(n, 0u);
  size_t escapes = 0;
  for (size_t p = 0; (p = mixed.find('\xDB', p)) != std::string::npos; ++p)
    ++escapes;
  EXPECT_GT(escapes, mixed.size() / 100);

  for (int channels : {1, 6}) {
    // counts still holds the mixed capture's numbers here, so the exact comparison also needs the
    // generator to replace them, not add to them.
    std::string wod = wodCapture({1000, channels, 3}, &counts);
    expectCountsMatch(wod, counts);
    EXPECT_EQ(counts.wod_records, 1000u);
    EXPECT_GT(counts.wod_repeated_times, 0u);
  }
  std::string tlm = tlmCapture(50, 1, &counts);
  expectCountsMatch(tlm, counts);
  EXPECT_EQ(counts.tlm_frames, 50u);
}

TEST(CaptureBuilderTest, SameSeedSameBytesAlsoInChunks) {
  const std::string a = mixedCapture(7, 200000);
  EXPECT_EQ(a, mixedCapture(7, 200000));
  EXPECT_NE(a, mixedCapture(8, 200000));
  // Generation may pass the asked size by less than 400 bytes, but may not stop short of it.
  EXPECT_GE(a.size(), 200000u);
  EXPECT_LT(a.size(), 200000u + 400);

  std::string joined;
  size_t largest = 0;
  generateMixed(7, 200000, [&](std::string_view chunk) {
    joined += chunk;
    largest = std::max(largest, chunk.size());
    return true;
  });
  EXPECT_EQ(joined, a);
  EXPECT_LT(largest, 65536u + 400);
}

TEST(MakeCaptureTest, RefusesBadArgumentsAndWritesGoodOnes) {
  test_support::ScopedTempDir dir;
  const std::string tool = test_support::binaryPath("make_capture");
  // The rows cover missing options, values that are not numbers or out of range, a missing output
  // name, an unknown option and an unknown mode.
  const std::vector<std::vector<std::string>> bad = {
      {},
      {"mixed", "--seed", "1", "OUT"},
      {"mixed", "--seed", "x", "--megabytes", "1", "OUT"},
      {"mixed", "--seed", "1", "--megabytes", "0", "OUT"},
      {"wod", "--records", "-3", "OUT"},
      {"wod", "--records", "3", "--channels", "7", "OUT"},
      {"tlm", "--frames", "3"},
      {"tlm", "--frames", "3", "--colour", "red", "OUT"},
      {"bogus", "OUT"},
      {"passes", "--files", "two", "OUT"},
  };
  for (const auto& args : bad) {
    test_support::RunResult r =
        test_support::runProgram(tool, args, "", dir.path());
    EXPECT_EQ(r.exit_code, 2) << (args.empty() ? "" : args[0]);
    EXPECT_NE(r.output.find("usage: make_capture"), std::string::npos);
    EXPECT_FALSE(test_support::fileExists(dir.file("OUT")));
  }

  test_support::RunResult r = test_support::runProgram(
      tool, {"tlm", "--frames", "12", "--seed", "5", "T.RAW"}, "", dir.path());
  EXPECT_EQ(r.exit_code, 0) << r.output;
  EXPECT_EQ(test_support::readFile(dir.file("T.RAW")), tlmCapture(12, 5));
  r = test_support::runProgram(
      tool, {"wod", "--records", "40", "--channels", "2", "W.RAW"}, "",
      dir.path());
  EXPECT_EQ(r.exit_code, 0) << r.output;
  // No seed is passed, so the program's default must match the last value here, 1.
  EXPECT_EQ(test_support::readFile(dir.file("W.RAW")), wodCapture({40, 2, 1}));

  // Captures of a minute each, for the directory benchmarks.
  ASSERT_EQ(mkdir(dir.file("P").c_str(), 0755), 0);
  r = test_support::runProgram(tool, {"passes", "--files", "2", "P"}, "",
                               dir.path());
  EXPECT_EQ(r.exit_code, 0) << r.output;
  EXPECT_EQ(test_support::listDir(dir.file("P")),
            (std::vector<std::string>{"P0000000.RAW", "P0000001.RAW"}));
  // The time starts at byte 18, after FEND 00, 14 address bytes and 03 F0. One minute into 1992 is
  // BC 04 61 29, which needs no escaping, so four bytes compare directly.
  const std::string second = test_support::readFile(dir.file("P/P0000001.RAW"));
  EXPECT_EQ(second.substr(18, 4),
            capture_builder::timeField(utcSeconds(1992, 1, 1, 0, 1, 0)));
}

}  // namespace
}  // namespace capture_builder
