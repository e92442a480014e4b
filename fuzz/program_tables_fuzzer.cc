// libFuzzer entry point of fuzz::writeProgramTables (fuzz/targets.h).
#include "fuzz/targets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return fuzz::writeProgramTables(data, size);
}
