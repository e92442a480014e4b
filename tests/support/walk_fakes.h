// Fakes for the tests of the walks and decoders: a capture held in memory
// and a damage reporter that keeps every report.
#ifndef TESTS_SUPPORT_WALK_FAKES_H_
#define TESTS_SUPPORT_WALK_FAKES_H_

#include <algorithm>
#include <cerrno>
#include <memory>
#include <string>
#include <vector>

#include "core/capture/byte_source.h"
#include "core/capture/capture_stream.h"
#include "core/capture/damage_reporter.h"

namespace test_support {

// Opens `stream` on `bytes` as if they were a capture file.
inline void openBytes(core::CaptureStream& stream, std::string bytes) {
  stream.open(std::make_unique<core::MemorySource>(std::move(bytes)));
}

// Bytes in memory whose reading fails with EIO once it comes to `fail_at`:
// the read that would pass it gives the bytes before it and the error.
class FailingSource : public core::ByteSource {
 public:
  FailingSource(std::string bytes, size_t fail_at)
      : bytes_(std::move(bytes)), fail_at_(fail_at) {}
  size_t read(uint8_t* into, size_t size, core::Status* error) override {
    size_t n = std::min(size, bytes_.size() - position_);
    if (position_ + n > fail_at_) {
      n = fail_at_ > position_ ? fail_at_ - position_ : 0;
      *error = core::Status::IoError(EIO, "FAILING.RAW");
    }
    std::copy_n(bytes_.data() + position_, n, into);
    position_ += n;
    return n;
  }
  core::Status rewind() override {
    position_ = 0;
    return core::Status::Ok();
  }
  core::Status close() override { return core::Status::Ok(); }
  uint64_t size() const override { return bytes_.size(); }

 private:
  std::string bytes_;
  size_t fail_at_;
  size_t position_ = 0;
};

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
