// make_seeds DIR: writes the seed corpus of the fuzz targets into
// DIR/walk, DIR/program_tables, DIR/coefficients, DIR/dos_names and
// DIR/table (the directories must exist). The captures come from the
// capture builder; the first byte of a walk seed picks the walk
// (fuzz/targets.h), and program_tables takes the walk seeds as they are.
#include <cstdio>
#include <string>
#include <vector>

#include "tools/capture_builder.h"

namespace {

using capture_builder::byteString;
using capture_builder::CaptureBuilder;
using capture_builder::utcSeconds;

// fclose comes before ok in the condition, so the file is closed even after a short write, and its
// own failure counts because buffered bytes may reach the file only then.
bool writeSeed(const std::string& path, const std::string& bytes) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  return std::fclose(file) == 0 && ok;
}

// Walk selectors.
constexpr char kStatusWalk = 0;
constexpr char kTlmWalk = 1;
constexpr char kWodWalk = 2;
constexpr char kAddressWalk = 3;
// RETITLE's and ORBSIFT's walks to the first frame of their kind.
constexpr char kFirstOnly = 0x08;
constexpr char kAcrossBlocks = 0x10;

}  // namespace

// Collects all seeds in memory as pairs of relative path and bytes, then writes them. Returns 2
// for wrong usage and 1 at the first file that fails, leaving those already written.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_seeds DIR\n");
    return 2;
  }
  const std::string dir = argv[1];
  const int32_t t = utcSeconds(1992, 4, 19, 13, 5, 0);
  std::vector<std::pair<std::string, std::string>> seeds;

  CaptureBuilder status;
  status.raw("noise\xC0")
      .status("PACSAT", t, byteString({0x01, 0xAB, 0x00, 0xC0, 0xDB}))
      .illegalCallSign("STATUS", "PACSAT", "abc")
      .status("PACSAT", t + 60, byteString({0x7F}));
  seeds.push_back({"walk/status", kStatusWalk + status.bytes()});
  // Cuts a copy, since status is needed whole again for status_across_blocks.
  CaptureBuilder status_cut = status;
  seeds.push_back({"walk/status_cut",
                   kStatusWalk + status_cut.cutAt(status.size() - 2).bytes()});

  CaptureBuilder tlm;
  tlm.tlm("PACSAT", t, {{0, 100}, {1, 0xC0}, {2, 0xDB}, {70, 7}})
      .tlm("PACSAT", t + 60, {{71, 1}, {3, 4}})
      .oversized("TLM", "PACSAT", 255, t);
  seeds.push_back({"walk/tlm", kTlmWalk + tlm.bytes()});
  // The or of two chars is an int, which cannot be added to a std::string, hence the cast; 1 | 8
  // makes the first byte 9.
  seeds.push_back({"walk/tlm_first",
                   static_cast<char>(kTlmWalk | kFirstOnly) + tlm.bytes()});

  CaptureBuilder wod;
  // Time t comes twice with different bytes and the second frame goes back to t - 5, so the walk
  // meets a repeated time and a step back.
  wod.wodch("PACSAT", {0x0C, 0x1F, 0xFF})
      .wod("PACSAT", {{t, byteString({1, 2, 3})},
                      {t + 1, byteString({0xC0, 0xDB, 0})},
                      {t, byteString({4, 5, 6})}})
      .wod("PACSAT", {{t - 5, byteString({7, 8, 9})}});
  seeds.push_back({"walk/wod", kWodWalk + wod.bytes()});
  seeds.push_back({"walk/wod_sift",
                   static_cast<char>(kWodWalk | kFirstOnly) + wod.bytes()});
  CaptureBuilder wod_unusable;
  // The length 7 is given because the text starts with NULs: four of them and the three characters
  // behind. Without it the view would end at the first NUL and be empty.
  wod_unusable
      .frame("WODCH", 0, "LUSAT", 11, std::string_view("\0\0\0\0 1F", 7))
      .wodch("LUSAT", {3}, 0, capture_builder::HexDigits::kLower, ' ')
      .wod("LUSAT", {{t, "a"}, {t + 2, "b"}});
  seeds.push_back({"walk/wod_unusable_list", kWodWalk + wod_unusable.bytes()});

  CaptureBuilder addresses;
  addresses.frame("TLM", 0, "PACSAT", 11, {{"RELAY", 3}, {"WIDE2", 15}}, "xy")
      .otherCommand(0x10, "TLM", "PACSAT", "port 1")
      .raw(byteString({0xC0, 0x00, 0xA8, 0x98, 0x9A, 0x40, 0x40, 0x40, 0x60}))
      .raw("\xC0");
  seeds.push_back({"walk/addresses", kAddressWalk + addresses.bytes()});
  seeds.push_back({"walk/addresses_short",
                   static_cast<char>(kAddressWalk | 0x04) + addresses.bytes()});

  // The same frames with the block edge inside them.
  seeds.push_back(
      {"walk/status_across_blocks",
       std::string(1, kStatusWalk | kAcrossBlocks) + '\x05' + status.bytes()});
  // The selector starts as a std::string of one character, since two chars joined by + would be
  // summed. The bytes are 1 | 0x10 = 0x11, then 0x0A, then the capture.
  seeds.push_back(
      {"walk/tlm_across_blocks",
       std::string(1, kTlmWalk | kAcrossBlocks) + '\x0A' + tlm.bytes()});
  seeds.push_back(
      {"walk/wod_across_blocks",
       std::string(1, kWodWalk | kAcrossBlocks) + '\x20' + wod.bytes()});
  seeds.push_back({"walk/wod_sift_across_blocks",
                   std::string(1, kWodWalk | kFirstOnly | kAcrossBlocks) +
                       '\x30' + wod.bytes()});

  // Mixes CR LF, LF and CR line ends with an empty line, a short one and terms without digits. The
  // line behind the byte 26 must not be read. It has a literal of its own because its 5 would
  // otherwise run on into the hex escape.
  seeds.push_back(
      {"coefficients/lines",
       "0:  Rx D DISC       +9.202       -0.08990    0.000        kHz\r\n"
       "\r\n   1:  Rx D S meter    +0.000       +1.000      0.000        "
       "Counts\r\n"
       "2:  Temp:Box:A      -1.5E+01     2.5e-1      1.0E-3\n"
       "3:  Short\r"
       "4:  No number       abc          .           -\r\n\x1a"
       "5:  after the end   1            1           1\r\n"});
  // 1E4000 is beyond the largest double, about 1.8E308, and -1E-4000 is too small for one;
  // loadCoefficientFile still wants finite terms. The other line has exponents without digits and
  // a trailing letter.
  seeds.push_back(
      {"coefficients/exponents",
       "0:  Big             1E4000       -1E-4000    9.99999999999E99\r\n"
       "1:  Cut exponent    1.5E+        2e          +.5e-3x\r\n"});

  // Added as a char because a NUL inside a literal would end the text; matchDosNames splits its
  // input at it.
  const char kNul = '\0';
  int pair = 0;
  for (const auto& [pattern, name] :
       std::vector<std::pair<std::string, std::string>>{
           {"*.RAW", "PA920419.RAW"},
           {"??R", "04191305.16R"},
           {"PA*.R?W", "pa920419.raw"},
           {"*", "NOEXT"},
           {"A?.", "AB"},
           {"data/*.*", "X.Y.Z"},
       }) {
    seeds.push_back(
        {"dos_names/pair_" + std::to_string(++pair), pattern + kNul + name});
  }

  // Tables: the first byte picks TABPLOT's options (fuzz/targets.h).
  seeds.push_back({"table/valtab_space",
                   std::string(1, '\0') +
                       "PACSAT     4/19/1992     UTC\r\n \r\n \r\n"
                       "Time (UTC)         Bat 1 V     +5 Volt Bus\r\n \r\n"
                       "13:05:09            1.3469          5.0020\r\n"
                       "13:06:10            1.3507          4.9715\r\n"
                       "23:59:59  12345678901234.0000-1.5000\r\n"
                       "00:00:10            1.0000          2.0000\r\n\x1a"});
  // In drawTable 0x11 picks width 320 and channel 1 and leaves the height out.
  seeds.push_back({"table/orbtab_comma",
                   "\x11 \r\n \r\nPACSAT WOD dump of channels: 0A 13 \r\n \r\n"
                   "Date,Time (UTC),+5 Volt Bus,+Z Array V\r\n\r\n"
                   "04/19/92,11:40:00,5.0020,0.3069\r\n"
                   "04/19/92,11:41:00,5.0325,-0.4092\r\n"
                   "04/19/92,13:41:00,5.0325,-0.4092\r\n \r\n"
                   "3 WOD records processed\r\n"});
  // 0x06 picks width 700 and height 240. The rows have dates in three orders and uneven numbers of
  // trailing tabs.
  seeds.push_back(
      {"table/orbtab_tab_spreadsheet",
       "\x06\xEF\xBB\xBF\"LUSAT WOD dump of channels: 10 FF\"\t\t\n"
       "\"Date\"\t\"Time (UTC)\"\t\"Box Temp\"\t\"EDAC\"\n"
       "4/19/1992\t11:40:00 AM\t21.7692\t1.5E+01\t\t\n"
       "1992-04-19\t12:00:00 PM\t-2\t3\n19/04/1992\t1:00:00 PM\t1\t2\n"});
  // 0x23 picks width 2400 and channels 2-3,1. One heading holds the delimiter and doubled quotes,
  // and some cells are empty.
  seeds.push_back({"table/export_csv",
                   "\x23Time (UTC),+5 Volt Bus,\"Temp, \"\"box\"\"\",C\n"
                   "1992-04-19T11:40:00Z,5.0020,0.3069,1\n"
                   "1992-04-19T11:41:00Z,,-0.2500,\n"
                   "1992-04-20T00:00:00Z,4.9,,2\n"
                   "04/21/1992 11:40:00 AM,1,2,3\n"});
  seeds.push_back({"table/export_tsv",
                   "\x08Time (UTC)\t\"two\nlines\"\tB\n"
                   "1992-04-19T11:40:00Z\t1\t\n1992-04-19T11:40:01Z\t\t2\n"});
  // Headings with markup, entities, control characters and bytes that are not UTF-8. If a picture
  // comes of them, svgFault must find nothing active or malformed in it.
  seeds.push_back(
      {"table/hostile_titles",
       "\x10<script>alert(1)</script> \xff\xfe  4/19/1992  UTC\r\n"
       "Time (UTC),\"<a href=\"\"x\"\" onload=\"\"y\"\">\",&amp;&#60;]]>,"
       "\"\x01\x7f\xc0\x80\xed\xa0\x80\"\r\n"
       "13:05:09,1,2,3\r\n13:05:10,2,3,4\r\n"});

  const std::string walk_dir = "walk/";
  for (const auto& [name, bytes] : seeds) {
    std::vector<std::string> paths = {dir + "/" + name};
    // A walk seed is written twice: walk/tlm goes to DIR/walk/tlm and DIR/program_tables/tlm.
    if (name.compare(0, walk_dir.size(), walk_dir) == 0) {
      paths.push_back(dir + "/program_tables/" + name.substr(walk_dir.size()));
    }
    for (const std::string& path : paths) {
      if (!writeSeed(path, bytes)) {
        std::perror(path.c_str());
        return 1;
      }
    }
  }
  return 0;
}
