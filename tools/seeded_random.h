// The generators' random numbers: splitmix64, which gives the same bytes
// for the same seed on every compiler, as the <random> distributions do
// not promise.
#ifndef TOOLS_SEEDED_RANDOM_H_
#define TOOLS_SEEDED_RANDOM_H_

#include <cstdint>

namespace capture_builder {

inline uint64_t splitmix64(uint64_t z) {
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

class Random {
 public:
  explicit Random(uint64_t seed) : state_(seed) {}
  uint64_t next() { return splitmix64(state_ += 0x9E3779B97F4A7C15ull); }
  uint32_t below(uint32_t n) { return static_cast<uint32_t>(next() % n); }
  int between(int lo, int hi) {
    return lo + static_cast<int>(below(hi - lo + 1));
  }
  bool oneIn(uint32_t n) { return below(n) == 0; }

 private:
  uint64_t state_;
};

}  // namespace capture_builder

#endif  // TOOLS_SEEDED_RANDOM_H_
