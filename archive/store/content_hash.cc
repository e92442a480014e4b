/*
 * Computes a content's size and 128-bit hash from pieces of any size. add() feeds whole 32-byte
 * stripes to four running lanes and holds the remainder back in pending_; finish() mixes that
 * remainder and the total length into copies of the lanes. Between calls pending_ holds fewer than
 * 32 bytes, which keeps the result independent of the cuts.
 */
#include "archive/store/content_hash.h"

#include <bit>
#include <cstring>

namespace archive {
namespace {

constexpr uint64_t kPrime1 = 0x9E3779B185EBCA87ull;
constexpr uint64_t kPrime2 = 0xC2B2AE3D27D4EB4Full;
constexpr uint64_t kPrime3 = 0x165667B19E3779F9ull;
constexpr uint64_t kPrime4 = 0x85EBCA77C2B2AE63ull;

// The copy allows an unaligned p; the bytes are taken in the host's order, so the hash depends on
// it.
uint64_t load64(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}

uint64_t round64(uint64_t lane, uint64_t input) {
  return std::rotl(lane + input * kPrime2, 31) * kPrime1;
}

uint64_t avalanche(uint64_t h) {
  h ^= h >> 33;
  h *= kPrime2;
  h ^= h >> 29;
  h *= kPrime3;
  h ^= h >> 32;
  return h;
}

}  // namespace

std::string ContentId::hashText() const {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text(32, '0');
  for (int i = 0; i < 32; ++i) {
    const uint64_t word = hash[i / 16];
    // Highest digit first: i = 17 takes bits 56 to 59 of hash[1].
    text[i] = kDigits[word >> (60 - 4 * (i % 16)) & 0xF];
  }
  return text;
}

ContentHasher::ContentHasher()
    : lane_{kPrime1 + kPrime2, kPrime2, 0, 0 - kPrime1} {}

void ContentHasher::stripes(const uint8_t* p, size_t count) {
  uint64_t a = lane_[0], b = lane_[1], c = lane_[2], d = lane_[3];
  for (size_t i = 0; i < count; ++i, p += 32) {
    a = round64(a, load64(p));
    b = round64(b, load64(p + 8));
    c = round64(c, load64(p + 16));
    d = round64(d, load64(p + 24));
  }
  lane_[0] = a;
  lane_[1] = b;
  lane_[2] = c;
  lane_[3] = d;
}

void ContentHasher::add(const void* data, size_t size) {
  const auto* p = static_cast<const uint8_t*>(data);
  total_ += size;
  // With 10 bytes held and 40 added, 22 complete the stripe, it is hashed, and the last 18 are
  // held in turn.
  if (pending_size_ != 0) {
    const size_t take = std::min(size, sizeof pending_ - pending_size_);
    std::memcpy(pending_ + pending_size_, p, take);
    pending_size_ += take;
    p += take;
    size -= take;
    if (pending_size_ < sizeof pending_) return;
    stripes(pending_, 1);
    pending_size_ = 0;
  }
  stripes(p, size / 32);
  p += size / 32 * 32;
  pending_size_ = size % 32;
  std::memcpy(pending_, p, pending_size_);
}

ContentId ContentHasher::finish() const {
  uint64_t lanes[4] = {lane_[0], lane_[1], lane_[2], lane_[3]};
  // The tail bytes go into the lanes, then each lane's length-stamped
  // mix makes one of the two words, so that all four reach both.
  uint8_t tail[32] = {};
  // Unused tail bytes stay zero; total_ tells a missing byte from a zero one.
  std::memcpy(tail, pending_, pending_size_);
  for (int i = 0; i < 4; ++i) {
    lanes[i] =
        round64(lanes[i], load64(tail + size_t{8} * static_cast<size_t>(i)) ^
                              (total_ * kPrime4));
  }
  ContentId id;
  id.size = total_;
  id.hash[0] =
      avalanche(std::rotl(lanes[0], 1) + std::rotl(lanes[1], 7) +
                std::rotl(lanes[2], 12) + std::rotl(lanes[3], 18) + total_);
  // Combines the lanes differently from the first word, so that the two don't simply repeat each
  // other.
  id.hash[1] = avalanche((lanes[0] * kPrime3) ^ std::rotl(lanes[1], 23) ^
                         (lanes[2] * kPrime4) ^ std::rotl(lanes[3], 41) ^
                         (total_ * kPrime1));
  return id;
}

ContentId contentIdOf(std::string_view bytes) {
  ContentHasher hasher;
  hasher.add(bytes.data(), bytes.size());
  return hasher.finish();
}

}  // namespace archive
