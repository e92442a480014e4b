// KISS byte values and the frame limits of the suite.
#ifndef CORE_CAPTURE_KISS_H_
#define CORE_CAPTURE_KISS_H_

#include <cstddef>
#include <cstdint>

namespace core {

inline constexpr uint8_t kFend = 0xC0;   // frame delimiter
inline constexpr uint8_t kFesc = 0xDB;   // escape
inline constexpr uint8_t kTfend = 0xDC;  // after FESC: data byte 0xC0
inline constexpr uint8_t kTfesc = 0xDD;  // after FESC: data byte 0xDB
inline constexpr uint8_t kDataFrameCommand = 0x00;  // data frame, port 0

// A capture is read in blocks of this size, one read call per block.
inline constexpr size_t kBlockSize = 65535;
// Frames of more bytes than this, counted from the first address byte to
// the last byte before the closing FEND (escapes count two), are dropped.
inline constexpr int kFrameLengthLimit = 254;
// How many bytes from a frame's first address byte (at 0) its parse and
// decoder reach before the length limit has ended the frame. The last
// test that can pass leaves the cursor at 254; the longest run read
// without a test behind it is a WOD record's time field of four escape
// pairs and its first sample, one more pair, so the test fails at 264 at
// the latest. An address field without an extension bit fails at 259.
inline constexpr size_t kFrameReach = kFrameLengthLimit + 1 + 10;

}  // namespace core

#endif  // CORE_CAPTURE_KISS_H_
