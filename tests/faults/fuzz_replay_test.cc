// Runs every committed input of the fuzz targets (fuzz/corpus: the seeds,
// and the input of each fault found and fixed) through the targets, in the
// ordinary and the sanitizer builds, so that a fixed fault stays fixed
// without clang or a fuzzing run.
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>

#include "fuzz/targets.h"
#include "tests/support/test_dirs.h"

namespace {

struct FuzzTarget {
  const char* name;
  int (*run)(const uint8_t* data, size_t size);
};

// Names the case in test names and messages.
void PrintTo(const FuzzTarget& target, std::ostream* os) { *os << target.name; }

class FuzzReplayTest : public ::testing::TestWithParam<FuzzTarget> {};

TEST_P(FuzzReplayTest, CommittedInputsRunClean) {
  int inputs = 0;
  const std::filesystem::path dir =
      std::filesystem::path(TELEMETRY_SOURCE_DIR) / "fuzz" / "corpus" /
      GetParam().name;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    const std::string bytes = test_support::readFile(entry.path().string());
    SCOPED_TRACE(entry.path().string());
    EXPECT_EQ(GetParam().run(reinterpret_cast<const uint8_t*>(bytes.data()),
                             bytes.size()),
              0);
    ++inputs;
  }
  EXPECT_GT(inputs, 0) << "no seed corpus for " << GetParam().name;
}

INSTANTIATE_TEST_SUITE_P(
    Targets, FuzzReplayTest,
    ::testing::Values(FuzzTarget{"walk", fuzz::walkCapture},
                      FuzzTarget{"program_tables", fuzz::writeProgramTables},
                      FuzzTarget{"coefficients", fuzz::loadCoefficientFile},
                      FuzzTarget{"dos_names", fuzz::matchDosNames},
                      FuzzTarget{"table", fuzz::drawTable}),
    [](const ::testing::TestParamInfo<FuzzTarget>& param_info) {
      return std::string(param_info.param.name);
    });

}  // namespace
