// Coefficient files kept in the archive as sets, each valid from a time on
// (or from the beginning), stored as the file's bytes: values are stored
// raw and calibrated when read, so a corrected set mends every export.
#ifndef ARCHIVE_COEFFICIENT_SETS_H_
#define ARCHIVE_COEFFICIENT_SETS_H_

#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "archive/store/store.h"
#include "core/calib/coefficients.h"

namespace archive {

inline constexpr int64_t kFromTheBeginning = INT64_MIN;

// satdb coefficients: the file's set for the satellite from `valid_from`
// on; a set of the same date is replaced (said on stderr).
Outcome storeCoefficientFile(Store& store, const std::string& satellite,
                             const std::string& path, int64_t valid_from);

// A coefficient file found beside captures: taken in as the satellite's
// set from the beginning when it has none; *note says what was done.
Outcome adoptCoefficientFile(Store& store, const std::string& satellite,
                             const std::string& path, std::string* note);

// A satellite's sets in date order, parsed; the set in force at a time.
class CoefficientTimeline {
 public:
  Outcome load(Store& store, int64_t satellite);
  bool empty() const { return sets_.empty(); }
  // The index of the set in force at `time`, -1 when none is.
  int setAt(int64_t time) const;
  // The time the set after `index` begins (INT64_MAX for the last).
  int64_t endOf(int index) const;
  const core::CoefficientTable& table(int index) const {
    return sets_[static_cast<size_t>(index)].table;
  }

 private:
  struct Set {
    int64_t valid_from;
    core::CoefficientTable table;
  };
  std::vector<Set> sets_;
};

}  // namespace archive

#endif  // ARCHIVE_COEFFICIENT_SETS_H_
