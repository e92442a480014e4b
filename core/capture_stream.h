// The one reader of raw KISS captures: reads a capture from its byte source
// in blocks of up to 65535 bytes into one buffer, walks it with a byte
// cursor, undoes KISS escapes in place and counts the bytes of the current
// frame.
//
// Block edges are invisible: peeking at the next byte when the cursor
// stands on the last byte of a block reads the next block behind a carried
// copy of the current byte, so the current byte stays where it was.
// A read error ends the capture like its end of file; status() tells it.
#ifndef CORE_CAPTURE_STREAM_H_
#define CORE_CAPTURE_STREAM_H_

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "core/byte_source.h"
#include "core/frame_header.h"
#include "core/kiss.h"
#include "core/status.h"

namespace core {

class CaptureStream {
 public:
  // The buffer is allocated here, once; the header text keeps
  // `header_capacity` characters (30 or 80).
  explicit CaptureStream(size_t header_capacity);
  ~CaptureStream();
  CaptureStream(const CaptureStream&) = delete;
  CaptureStream& operator=(const CaptureStream&) = delete;

  // Opens the named capture file as raw bytes (names resolved case-blind);
  // nothing is read yet.
  Status open(std::string_view name);
  // Reads the capture from `source` instead (bytes in memory, for tests).
  void open(std::unique_ptr<ByteSource> source);
  // Back to the first byte; the next refill reads the first block again.
  Status rewind();
  // Closes the capture; the first read error met since open, if any, or
  // the close error.
  Status close();
  // The first read error met since open, or ok.
  const Status& status() const { return status_; }

  // Reads the next block; the cursor goes to its first byte. False when the
  // block was empty: the capture is exhausted.
  bool refill();
  bool exhausted() const { return length_ == 0; }

  // The byte at the cursor. Once exhausted it reads as a FEND, so that no
  // byte loop can run on.
  uint8_t current() const { return buffer_[cursor_]; }
  // The byte after the cursor in the file, or -1 at the end of the capture.
  int next() {
    if (cursor_ + 1 < length_) return buffer_[cursor_ + 1];
    return peekAcrossBlock();
  }
  // Moves to the next byte and counts it in the frame length count.
  // False when the capture is exhausted.
  bool advance() {
    ++frame_length_;
    if (cursor_ + 1 < length_) {
      ++cursor_;
      return true;
    }
    return refill();
  }
  // Decodes an escape pair at the cursor in place: on FESC TFEND (TFESC)
  // the cursor moves to the second byte, which becomes 0xC0 (0xDB).
  void unescape() {
    if (current() != kFesc) return;
    int second = next();
    uint8_t data;
    if (second == kTfend) {
      data = kFend;
    } else if (second == kTfesc) {
      data = kFesc;
    } else {
      return;
    }
    advance();
    buffer_[cursor_] = data;
  }
  // Leaves the current frame: on past its closing FEND, header text empty.
  void skipToFrameEnd();

  // Fast path for decoders: the `n` bytes from the cursor when they and
  // one byte after them lie in the buffer (so that skip(n) leaves the
  // cursor on a byte of this block), else nullptr and the caller steps
  // byte by byte.
  const uint8_t* span(size_t n) const {
    return n <= available() ? position() : nullptr;
  }
  // The bytes from the cursor that can be stepped over with skip() while
  // the cursor stays in the block: position()[0 .. available()], the last
  // one to look at only.
  const uint8_t* position() const { return buffer_.get() + cursor_; }
  size_t available() const {
    return length_ > cursor_ ? length_ - cursor_ - 1 : 0;
  }
  // As many of those as the frame can take before its length count passes
  // the limit: a decoder that skips no more needs no length test.
  size_t availableInFrame() const {
    const int room = kFrameLengthLimit - frame_length_;
    return room > 0 ? std::min(available(), static_cast<size_t>(room)) : 0;
  }
  // n advances at once; only after span(n) or available() allowed them.
  void skip(size_t n) {
    cursor_ += n;
    frame_length_ += static_cast<int>(n);
  }

  int frameLength() const { return frame_length_; }
  void resetFrameLength() { frame_length_ = 0; }
  bool frameTooLong() const { return frame_length_ > kFrameLengthLimit; }

  FrameHeader& header() { return header_; }
  const FrameHeader& header() const { return header_; }

  // The bytes of the last block read, for copying a capture through the
  // buffer after rewind(): while (refill()) write(blockData(), blockSize()).
  const uint8_t* blockData() const { return buffer_.get(); }
  size_t blockSize() const { return length_; }

 private:
  int peekAcrossBlock();
  // Long runs of unframed bytes must not wrap the count around.
  void addToFrameLength(size_t n) {
    frame_length_ = n > (1u << 30) || frame_length_ > (1 << 30)
                        ? (1 << 30)
                        : frame_length_ + static_cast<int>(n);
  }
  void startReading();
  size_t readBlock(uint8_t* into);

  // One byte in front of a block for the carried byte, and a FEND that an
  // exhausted stream shows.
  std::unique_ptr<uint8_t[]> buffer_;
  size_t cursor_ = 0;
  size_t length_ = 0;  // the valid bytes are buffer_[0 .. length_)
  int frame_length_ = 0;
  bool at_end_ = false;  // the source has yielded its last byte
  std::unique_ptr<ByteSource> source_;
  Status status_;
  FrameHeader header_;
};

// The frame kinds the programs walk for, told by the first 3, 5 or 6
// characters of the header text, exactly and case-sensitively.
enum class FrameKind { kTlm, kStatus, kWodChannels, kWodRecords };

inline bool isFrameOfKind(const FrameHeader& header, FrameKind kind) {
  switch (kind) {
    case FrameKind::kTlm:
      return header.startsWith("TLM");
    case FrameKind::kStatus:
      return header.startsWith("STATUS");
    case FrameKind::kWodChannels:
      return header.startsWith("WODCH");
    case FrameKind::kWodRecords:
      return header.startsWith("WOD") && !header.startsWith("WODCH");
  }
  return false;
}

// The frame walk of every program. `decoder(stream)` runs with the cursor
// on the first information byte of each frame of the wanted kind; it ends
// past the closing FEND with the header text empty, or after a report.
// `stop()` is evaluated before every step. The caller closes or rewinds the
// capture afterwards; close() reports a read error of the walk.
template <class Decoder, class StopTest>
void walkFrames(CaptureStream& stream, DamageReporter& reporter,
                FrameKind wanted, Decoder&& decoder, StopTest&& stop) {
  stream.header().clear();
  if (!stream.refill()) return;
  while (!stream.exhausted() && !stop()) {
    if (stream.current() == kFend && stream.next() == kDataFrameCommand) {
      stream.advance();
      stream.advance();
      parseAddressField(stream, reporter);
    } else if (isFrameOfKind(stream.header(), wanted)) {
      stream.advance();  // control
      stream.advance();  // protocol identifier
      if (stream.exhausted()) return;
      decoder(stream);
    } else {
      stream.skipToFrameEnd();
    }
  }
}

// The walk over the whole capture.
template <class Decoder>
void walkAllFrames(CaptureStream& stream, DamageReporter& reporter,
                   FrameKind wanted, Decoder&& decoder) {
  walkFrames(stream, reporter, wanted, decoder, [] { return false; });
}

}  // namespace core

#endif  // CORE_CAPTURE_STREAM_H_
