/*
 * Checks that a content id depends on the bytes alone, whether they are hashed in one call or
 * added in pieces, and that nearly equal inputs get different hashes. Random inputs come from
 * fixed seeds, so a failure repeats.
 */
#include "archive/store/content_hash.h"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>

namespace {

std::string randomBytes(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  std::string bytes(n, '\0');
  for (char& c : bytes) c = static_cast<char>(rng());
  return bytes;
}

TEST(ContentHashTest, SameForAnyCutOfTheBytes) {
  const std::string bytes = randomBytes(1000, 1);
  const archive::ContentId whole = archive::contentIdOf(bytes);
  // Sizes that do not divide 1000 leave a short last piece, which std::min cuts to length: at 7
  // bytes, 142 whole pieces and one of 6.
  for (size_t piece : {1u, 7u, 31u, 32u, 33u, 64u, 999u}) {
    archive::ContentHasher hasher;
    for (size_t at = 0; at < bytes.size(); at += piece) {
      hasher.add(bytes.data() + at, std::min(piece, bytes.size() - at));
    }
    EXPECT_EQ(hasher.finish(), whole) << "pieces of " << piece;
  }
  EXPECT_EQ(whole.size, 1000u);
}

TEST(ContentHashTest, TellsApartNearlyEqualContents) {
  // Every length up to a few stripes, every single-bit change of a buffer,
  // and trailing zeros: all distinct.
  std::set<std::pair<uint64_t, uint64_t>> seen;
  size_t made = 0;
  for (size_t n = 0; n <= 100; ++n) {
    const archive::ContentId id = archive::contentIdOf(std::string(n, '\0'));
    seen.insert({id.hash[0], id.hash[1]});
    ++made;
  }
  const std::string base = randomBytes(96, 2);
  for (size_t bit = 0; bit < base.size() * 8; ++bit) {
    std::string changed = base;
    changed[bit / 8] = static_cast<char>(changed[bit / 8] ^ (1 << (bit % 8)));
    const archive::ContentId id = archive::contentIdOf(changed);
    seen.insert({id.hash[0], id.hash[1]});
    ++made;
  }
  // 101 runs of zeros and 768 single-bit changes make 869 ids; one collision leaves the set
  // smaller.
  EXPECT_EQ(seen.size(), made);
}

}  // namespace
