// make_capture: writes a generated capture for benchmarks and tests.
//
//   make_capture mixed --seed N --megabytes M OUT
//   make_capture wod --records N [--channels K] [--seed N] OUT
//   make_capture tlm --frames N [--seed N] OUT
//   make_capture passes --files N DIR
//   make_capture mission --days D --stations S --seed N [--conflicts K]
//                        [--frames-per-day F] DIR
//
// Prints what went into the capture on stdout; exit 2 on bad arguments,
// 1 when the file cannot be written. `passes` writes N small captures into
// the existing directory DIR, P0000000.RAW on: each a TLM, a WODCH and a
// WOD frame of PACSAT, the TLM frame a minute after the one before (from
// 1 January 1992), so that every capture gets an archive name of its own.
// `mission` writes the captures of several stations into DIR, which must
// be missing or empty, and prints the counts an archive of them must have.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>

#include "tools/capture_builder.h"
#include "tools/mission_builder.h"

namespace {

constexpr int kExitWriteFailed = 1;
constexpr int kExitUsage = 2;

// Hands back the usage exit code, so a caller can print and leave in one statement: `return
// usage(...)`. A null `why` prints the synopsis alone. The help option calls it too but drops the
// result and exits 0.
int usage(const char* why) {
  if (why != nullptr) std::fprintf(stderr, "make_capture: %s\n", why);
  std::fprintf(stderr,
               "usage: make_capture mixed --seed N --megabytes M OUT\n"
               "       make_capture wod --records N [--channels 1..6] "
               "[--seed N] OUT\n"
               "       make_capture tlm --frames N [--seed N] OUT\n"
               "       make_capture passes --files N DIR\n"
               "       make_capture mission --days D --stations 1..32 "
               "--seed N [--conflicts K]\n"
               "                            [--frames-per-day F] DIR\n"
               "  M may have decimals; a megabyte is 1048576 bytes.\n");
  return kExitUsage;
}

// Takes a decimal number that fills the whole text and stores it only on success. The minus sign
// has to be caught here because strtoull accepts it and wraps: "-1" would come back as
// 18446744073709551615.
bool parseCount(const std::string& text, uint64_t* value) {
  if (text.empty() || text[0] == '-') return false;
  char* end = nullptr;
  // strtoull sets errno on overflow but does not clear it on success, so a value left by an
  // earlier call would make a good number look bad.
  errno = 0;
  unsigned long long v = std::strtoull(text.c_str(), &end, 10);
  // errno catches numbers beyond 64 bits; the end pointer catches trailing text, as in "12x".
  if (errno != 0 || *end != '\0') return false;
  *value = v;
  return true;
}

// Turns a size such as "1.5" into bytes, here 1572864; a fraction of a byte is dropped.
bool parseMegabytes(const std::string& text, uint64_t* bytes) {
  char* end = nullptr;
  double mb = std::strtod(text.c_str(), &end);
  // `!(mb > 0)` also turns away NaN, which strtod reads from "nan" and which `mb <= 0` would let
  // through. The upper limit stops "inf" and keeps the product near 1.05e12 at most, well within
  // the range of the cast below.
  if (text.empty() || *end != '\0' || !(mb > 0) || mb > 1e6) return false;
  *bytes = static_cast<uint64_t>(mb * 1048576.0);
  return true;
}

// The arguments must stay in the order of the format string. The casts are there because uint64_t
// is unsigned long on some platforms, while %llu needs unsigned long long.
void printCounts(const std::string& path,
                 const capture_builder::CaptureCounts& c) {
  std::printf(
      "%s: %llu bytes, %llu TLM, %llu STATUS, %llu WODCH, %llu WOD frames, "
      "%llu WOD records (%llu repeated times), %llu corrupt pairs, "
      "%llu illegal call signs, %llu oversized, %llu ignored pieces\n",
      path.c_str(), (unsigned long long)c.bytes,
      (unsigned long long)c.tlm_frames, (unsigned long long)c.status_frames,
      (unsigned long long)c.wodch_frames, (unsigned long long)c.wod_frames,
      (unsigned long long)c.wod_records,
      (unsigned long long)c.wod_repeated_times,
      (unsigned long long)c.corrupt_pairs,
      (unsigned long long)c.illegal_call_frames,
      (unsigned long long)c.oversized_frames,
      (unsigned long long)c.ignored_pieces);
}

// N captures of a pass each; the minutes run on from 1 January 1992.
int writePasses(uint64_t files, const std::string& dir) {
  const int32_t start = capture_builder::utcSeconds(1992, 1, 1, 0, 0, 0);
  for (uint64_t i = 0; i < files; ++i) {
    const int32_t t = start + static_cast<int32_t>(i * 60);
    char name[16];
    // Seven digits with leading zeros keep the names in time order when sorted as text, up to
    // P9999999.RAW.
    std::snprintf(name, sizeof name, "P%07llu.RAW", (unsigned long long)i);
    const std::string path = dir + "/" + name;
    std::string err;
    // The builder is a temporary that lives to the end of the whole condition, so the references
    // passed along the chain stay valid through writeTo. The WODCH frame names two channels, so
    // the WOD record carries two sample bytes; change both together.
    if (!capture_builder::CaptureBuilder()
             .tlm("PACSAT", t, {{0, 100}, {1, 200}})
             .wodch("PACSAT", {0x0A, 0x13}, t)
             .wod("PACSAT", {{t, capture_builder::byteString({1, 2})}})
             .writeTo(path, &err)) {
      std::fprintf(stderr, "make_capture: cannot write %s\n", err.c_str());
      // The first failure ends the run; captures written before it stay in the directory.
      return kExitWriteFailed;
    }
  }
  std::printf("%s: %llu captures\n", dir.c_str(), (unsigned long long)files);
  return 0;
}

int writeMission(const capture_builder::MissionOptions& options,
                 const std::string& dir) {
  capture_builder::MissionReport report;
  std::string err;
  if (!capture_builder::writeMission(options, dir, &report, &err)) {
    std::fprintf(stderr, "make_capture: cannot write %s\n", err.c_str());
    return kExitWriteFailed;
  }
  // Neither shortfall below is an error: the notes go to stderr, the exit code stays 0, and stdout
  // carries just the report.
  if (report.conflicts_missing > 0)
    std::fprintf(stderr,
                 "make_capture: %llu conflicts not placed: too few frames\n",
                 (unsigned long long)report.conflicts_missing);
  if (report.density_capped)
    std::fprintf(stderr,
                 "make_capture: the downlink sends a TLM frame a second at "
                 "most: fewer frames a day than asked\n");
  std::fputs(capture_builder::missionReportText(options, report).c_str(),
             stdout);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return usage(nullptr);
  const std::string mode = argv[1];
  if (mode == "-h" || mode == "--help") {
    usage(nullptr);
    return 0;
  }

  std::map<std::string, std::string> options;
  std::string out;
  // Options and OUT may come in any order after the mode. Values are kept as text here, since
  // which options exist and what they accept depends on the mode.
  for (int i = 2; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg.rfind("--", 0) == 0) {
      if (i + 1 >= argc) return usage(("missing value after " + arg).c_str());
      // The next argument is taken as the value whatever it looks like, even if it starts with
      // "--". A repeated option keeps its last value: "--seed 1 --seed 2" leaves 2.
      options[arg] = argv[++i];
    } else if (out.empty()) {
      out = arg;
    } else {
      return usage(("unexpected argument " + arg).c_str());
    }
  }
  if (out.empty()) return usage("no output named");

  // Looks up one whole-number option and removes it from the map. It returns false when the value
  // does not parse or a required option is absent; an absent optional one yields the fallback.
  auto take = [&](const char* name, bool required, uint64_t fallback,
                  uint64_t* value) {
    auto it = options.find(name);
    if (it == options.end()) {
      *value = fallback;
      return !required;
    }
    bool ok = parseCount(it->second, value);
    // Removal is what makes the later `options.empty()` checks work: whatever remains after a mode
    // has taken its options is unknown to it.
    options.erase(it);
    return ok;
  };

  // Arguments are checked before OUT is created.
  std::function<capture_builder::CaptureCounts(
      const capture_builder::ChunkSink&)>
      generate;
  // The mixed, wod and tlm branches just set `generate` and go on to the shared file writing at
  // the end; passes and mission write several files and return from their own branch.
  if (mode == "mixed") {
    uint64_t seed = 0, bytes = 0;
    if (!take("--seed", true, 0, &seed))
      return usage("mixed needs --seed N (a whole number)");
    // `take` parses whole numbers, so the megabytes, which may have decimals, are looked up and
    // erased by hand.
    auto mb = options.find("--megabytes");
    if (mb == options.end() || !parseMegabytes(mb->second, &bytes))
      return usage("mixed needs --megabytes M (a number above 0)");
    options.erase(mb);
    if (!options.empty())
      return usage(("unknown option " + options.begin()->first).c_str());
    // Captured by value because `seed` and `bytes` are locals of this branch and are gone by the
    // time `generate` runs.
    generate = [=](const capture_builder::ChunkSink& sink) {
      return capture_builder::generateMixed(seed, bytes, sink);
    };
  } else if (mode == "wod") {
    capture_builder::WodOptions w;
    uint64_t channels = 0;
    if (!take("--records", true, 0, &w.records))
      return usage("wod needs --records N (a whole number)");
    // The range is checked on the 64-bit value before it is narrowed to int; 4294967297 would
    // otherwise typically turn into 1 and pass.
    if (!take("--channels", false, 4, &channels) || channels < 1 ||
        channels > 6)
      return usage("--channels takes 1 to 6");
    w.channels = static_cast<int>(channels);
    if (!take("--seed", false, 1, &w.seed))
      return usage("--seed takes a whole number");
    if (!options.empty())
      return usage(("unknown option " + options.begin()->first).c_str());
    generate = [=](const capture_builder::ChunkSink& sink) {
      return capture_builder::generateWod(w, sink);
    };
  } else if (mode == "tlm") {
    uint64_t frames = 0, seed = 1;
    if (!take("--frames", true, 0, &frames))
      return usage("tlm needs --frames N (a whole number)");
    if (!take("--seed", false, 1, &seed))
      return usage("--seed takes a whole number");
    if (!options.empty())
      return usage(("unknown option " + options.begin()->first).c_str());
    generate = [=](const capture_builder::ChunkSink& sink) {
      return capture_builder::generateTlm(frames, seed, sink);
    };
  } else if (mode == "passes") {
    uint64_t files = 0;
    if (!take("--files", true, 0, &files))
      return usage("passes needs --files N (a whole number)");
    if (!options.empty())
      return usage(("unknown option " + options.begin()->first).c_str());
    return writePasses(files, out);
  } else if (mode == "mission") {
    capture_builder::MissionOptions m;
    uint64_t days = 0, stations = 0;
    if (!take("--days", true, 0, &days) || days < 1 || days > 10000)
      return usage("mission needs --days D (1 to 10000)");
    // The message here and the usage text spell the limit out as 32, so they have to follow any
    // change of kMaxMissionStations.
    if (!take("--stations", true, 0, &stations) || stations < 1 ||
        stations > capture_builder::kMaxMissionStations)
      return usage("mission needs --stations S (1 to 32)");
    if (!take("--seed", true, 0, &m.seed))
      return usage("mission needs --seed N (a whole number)");
    // An absent option stores 0 here and for the frames a day below, replacing any default
    // MissionOptions has.
    if (!take("--conflicts", false, 0, &m.conflicts) ||
        m.conflicts > 1000000000)
      return usage("--conflicts takes a whole number up to 1000000000");
    if (!take("--frames-per-day", false, 0, &m.frames_per_day) ||
        m.frames_per_day > 1000000000)
      return usage("--frames-per-day takes a whole number up to 1000000000");
    if (!options.empty())
      return usage(("unknown option " + options.begin()->first).c_str());
    m.days = static_cast<int>(days);
    m.stations = static_cast<int>(stations);
    return writeMission(m, out);
  } else {
    return usage(("unknown kind " + mode).c_str());
  }

  capture_builder::FileSink file(out);
  // The sink passes on the result of each write, so a failed one stops the generator early. `file`
  // can be captured by reference because it outlives this call.
  capture_builder::CaptureCounts counts =
      generate([&file](std::string_view chunk) { return file.write(chunk); });
  std::string err;
  // One check covers opening, writing and closing. The counts are printed after it, as those of a
  // capture that was cut off would not describe a finished file.
  if (!file.close(&err)) {
    std::fprintf(stderr, "make_capture: cannot write %s\n", err.c_str());
    return kExitWriteFailed;
  }
  printCounts(out, counts);
  return 0;
}
