/*
 * Tallies damage reports per input file; startFile must come before a file's reports, because it
 * sets the counts back to zero.
 */
#include "core/capture/damage_reporter.h"

namespace core {

void CountingReporter::startFile(std::string_view name) {
  file_name_ = std::string(name);
  counts_ = FileErrorCounts();
}

void CountingReporter::report(Damage damage) {
  switch (damage) {
    case Damage::kCorruptData:
      ++counts_.corrupt_data;
      break;
    case Damage::kFrameLength:
      ++counts_.frame_length;
      break;
    case Damage::kCallSign:
      ++counts_.call_sign;
      break;
  }
}

}  // namespace core
