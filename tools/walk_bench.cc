// Times the capture walk against a plain block read of the same file.
//
//   walk_bench CAPTURE [ROUNDS] [skip|tlm|wod]
//
// A last argument runs that walk alone (for profiling).
// Prints, for the plain read and for walks of each frame kind with its
// decoder, the best time of ROUNDS runs and MB/s, then the peak resident
// memory of the whole process. The WOD walk reads records as long as the
// capture's first WODCH list says, as ORBTAB does, and is left out when
// the capture has none. The file should be in the page cache (run a
// plain read first) so that both sides read from memory.
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "core/capture/capture_stream.h"
#include "core/capture/damage_reporter.h"
#include "core/capture/frame_header.h"
#include "core/files/fd_io.h"
#include "tlm/tlm_frames.h"
#include "wod/wod_frames.h"

namespace {

double seconds(const std::function<void()>& work, int rounds) {
  double best = 1e30;
  for (int i = 0; i < rounds; ++i) {
    auto start = std::chrono::steady_clock::now();
    work();
    std::chrono::duration<double> took =
        std::chrono::steady_clock::now() - start;
    if (took.count() < best) best = took.count();
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: walk_bench CAPTURE [ROUNDS] [skip|tlm|wod]\n");
    return 2;
  }
  const std::string path = argv[1];
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
  const std::string only = argc > 3 ? argv[3] : "";
  auto wanted = [&](const char* walk) { return only.empty() || only == walk; };

  size_t bytes = 0;
  auto plainRead = [&] {
    std::vector<char> block(core::kBlockSize);
    int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0) {
      std::perror(path.c_str());
      std::exit(1);
    }
    core::ScopedFd file(fd);
    bytes = 0;
    int error = 0;
    size_t n;
    while ((n = core::readAll(fd, block.data(), block.size(), &error)) > 0)
      bytes += n;
  };

  core::CountingReporter reporter;  // the damage reports go nowhere
  core::CaptureStream stream(core::kLongHeaderCapacity);
  uint64_t frames = 0;  // address fields parsed by one walk
  auto walk = [&](core::FrameKind kind, auto decoder) {
    return [&, kind, decoder] {
      reporter.startFile("BENCH");
      if (!stream.open(path).ok()) std::exit(1);
      core::walkFrames(stream, reporter, kind, decoder, [] { return false; });
      frames = stream.framesMet();
      if (!stream.close().ok()) std::exit(1);
    };
  };

  tlm::TlmReading reading;
  wod::WodChannelList list;
  bool have_list = false;
  if (wanted("wod")) {
    reporter.startFile("BENCH");
    if (!stream.open(path).ok()) std::exit(1);
    have_list =
        wod::findFirstUsableChannelList(stream, reporter, reporter, &list);
    if (!stream.close().ok()) std::exit(1);
  }
  wod::WodRecordTable records;
  std::string name;
  size_t tlm_frames = 0, wod_records = 0;

  double plain = seconds(plainRead, rounds);
  double skip =
      !wanted("skip")
          ? 0
          : seconds(walk(core::FrameKind::kStatus,
                         [](core::CaptureStream& s) { s.skipToFrameEnd(); }),
                    rounds);
  double tlm = !wanted("tlm")
                   ? 0
                   : seconds(walk(core::FrameKind::kTlm,
                                  [&](core::CaptureStream& s) {
                                    readTlmBody(s, reporter, reading, nullptr);
                                    ++tlm_frames;
                                  }),
                             rounds);
  double wod =
      !wanted("wod") || !have_list
          ? 0
          : seconds(walk(core::FrameKind::kWodRecords,
                         [&](core::CaptureStream& s) {
                           records.reset(list.count);
                           readWodRecords(s, reporter, list, records, &name);
                           wod_records += records.count();
                         }),
                    rounds);

  const double mb = bytes / 1e6;
  std::printf("capture: %s, %.1f MB\n", path.c_str(), mb);
  std::printf("%-34s %8.3f s %9.1f MB/s  %5.2fx of plain\n", "plain block read",
              plain, mb / plain, 1.0);
  auto line = [&](const char* what, double took) {
    if (took > 0) {
      std::printf("%-34s %8.3f s %9.1f MB/s  %5.2fx  %5.1f M frames/s\n", what,
                  took, mb / took, took / plain, frames / took / 1e6);
    }
  };
  line("walk, STATUS frames skipped", skip);
  line("walk, TLM frames decoded", tlm);
  line("walk, WOD frames decoded", wod);
  if (wanted("wod") && !have_list) std::printf("no WODCH list: no WOD walk\n");
  std::printf(
      "frames per walk: %llu; TLM frames per walk: %zu, WOD records per "
      "walk: %zu (%d channels)\n",
      static_cast<unsigned long long>(frames), tlm_frames / rounds,
      wod_records / rounds, list.count);
  struct rusage usage;
  getrusage(RUSAGE_SELF, &usage);
  std::printf("peak resident memory: %ld KB\n", usage.ru_maxrss);
  return 0;
}
