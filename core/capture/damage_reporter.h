// Damaged frames: the three kinds the walks and decoders find, the counts
// of them that go into a capture's log row, and the reporter they are
// handed to, one damaged frame (or TLM pair) per call. The walk passes over
// what it reported and goes on; whoever holds the reporter decides what a
// report does: show it on the screen, count it, or collect it in a test.
#ifndef CORE_CAPTURE_DAMAGE_REPORTER_H_
#define CORE_CAPTURE_DAMAGE_REPORTER_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace core {

enum class Damage {
  kCorruptData,  // a TLM channel number above 70
  kFrameLength,  // a frame over 254 bytes
  kCallSign,     // an illegal call-sign character
};

// The damage found in the current input file, in the order of the log row.
// 64-bit, so that a large capture's counts are logged whole instead of
// wrapping (at 32767 on DOS; a 40 GB capture can hold billions of frames).
struct FileErrorCounts {
  uint64_t corrupt_data = 0;
  uint64_t frame_length = 0;
  uint64_t call_sign = 0;
};

class DamageReporter {
 public:
  virtual ~DamageReporter() = default;
  virtual void report(Damage damage) = 0;
};

// Counts the reports of one input file; shows nothing (the quiet second
// walks over a capture whose damage the first walk reported).
class CountingReporter : public DamageReporter {
 public:
  // Takes up an input file: its bare name, counts to 0.
  virtual void startFile(std::string_view name);
  const std::string& fileName() const { return file_name_; }
  const FileErrorCounts& counts() const { return counts_; }

  void report(Damage damage) override;

 private:
  std::string file_name_;
  FileErrorCounts counts_;
};

}  // namespace core

#endif  // CORE_CAPTURE_DAMAGE_REPORTER_H_
