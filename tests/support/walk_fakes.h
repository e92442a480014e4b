// Fakes for the tests of the walks and decoders: a capture held in memory
// and a damage reporter that keeps every report.
#ifndef TESTS_SUPPORT_WALK_FAKES_H_
#define TESTS_SUPPORT_WALK_FAKES_H_

#include <memory>
#include <string>
#include <vector>

#include "core/byte_source.h"
#include "core/capture_stream.h"
#include "core/damage_reporter.h"

namespace test_support {

// Opens `stream` on `bytes` as if they were a capture file.
inline void openBytes(core::CaptureStream& stream, std::string bytes) {
  stream.open(std::make_unique<core::MemorySource>(std::move(bytes)));
}

// Counts like the programs' reporters and keeps the reports in order.
class DamageCollector : public core::CountingReporter {
 public:
  void report(core::Damage damage) override {
    CountingReporter::report(damage);
    reports.push_back(damage);
  }
  std::vector<core::Damage> reports;
};

}  // namespace test_support

#endif  // TESTS_SUPPORT_WALK_FAKES_H_
