// The one reader of raw KISS captures: reads a capture from its byte source
// in blocks of up to 65535 bytes, one read call each, walks them with a
// byte cursor and counts the bytes of the current frame.
//
// Every frame lies whole in memory for its decoder: when a frame begins
// near the end of a block, the bytes of it still in the block are carried
// in front of the next block, so that as much of the frame as its checks
// can reach (kFrameReach bytes from the first address byte) is contiguous.
// Decoders therefore read a frame from a pointer, with no block edges to
// mind. Each block's FENDs are indexed in one pass, and the walk hops from
// frame end to frame end along the index.
//
// A read error ends the capture like its end of file; status() tells it.
// A block read early for a carried frame counts its error only once the
// walk goes past the bytes it already had, as a read at the block's edge
// would have.
#ifndef CORE_CAPTURE_CAPTURE_STREAM_H_
#define CORE_CAPTURE_CAPTURE_STREAM_H_

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <string_view>

#include "core/capture/byte_source.h"
#include "core/capture/fend_index.h"
#include "core/capture/frame_header.h"
#include "core/capture/kiss.h"
#include "core/files/status.h"

namespace core {

// Told how far a walk has come through its capture, once per block read.
class ProgressObserver {
 public:
  virtual ~ProgressObserver() = default;
  // `consumed` bytes of the capture lie behind the cursor; `size` is the
  // capture's size, 0 when not known.
  virtual void blockRead(uint64_t consumed, uint64_t size) = 0;
};

// The bytes of the current frame from the cursor on, for its decoder. They
// lie whole in memory as far as the frame's checks reach; past the end of
// the capture they read as FENDs. A decoder keeps its own position and
// hands it back with CaptureStream::moveTo.
struct FrameBytes {
  const uint8_t* at;   // the cursor
  const uint8_t* end;  // one past the last byte of the capture in memory
  // A position at or past this one has taken the frame length count over
  // 254, or has passed the end of the capture (`end` tells which).
  const uint8_t* limit;
};

// The data byte at `p` with its KISS escape undone: FESC TFEND is 0xC0,
// FESC TFESC is 0xDB, and a FESC before anything else is taken as it is.
// Returns the position after it (an escaped byte takes two).
inline const uint8_t* takeDataByte(const uint8_t* p, uint8_t* data) {
  const uint8_t byte = p[0];
  if (byte == kFesc) {
    if (p[1] == kTfend) {
      *data = kFend;
      return p + 2;
    }
    if (p[1] == kTfesc) {
      *data = kFesc;
      return p + 2;
    }
  }
  *data = byte;
  return p + 1;
}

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

  // Told of every block read from now on; null for none.
  void setProgressObserver(ProgressObserver* observer) { observer_ = observer; }

  // Reads the next block; the cursor goes to its first byte. False when the
  // block was empty: the capture is exhausted.
  bool refill();
  bool exhausted() const { return cursor_ >= length_; }

  // The byte at the cursor. Once exhausted it reads as a FEND, so that no
  // byte loop can run on.
  uint8_t current() const { return base_[cursor_]; }
  // The walk's test for the start of a frame, on the byte at the cursor:
  // a FEND followed by the data frame command. Makes the frame contiguous
  // when it begins near the end of the block.
  bool atFrameStart() {
    if (base_[cursor_] != kFend) return false;
    if (length_ - cursor_ < kFrameSpan && !at_end_) carry();
    // Past the end of the capture the next byte reads as a FEND.
    return base_[cursor_ + 1] == kDataFrameCommand;
  }

  // The current frame's bytes from the cursor on (see FrameBytes).
  FrameBytes frameBytes() const {
    const int64_t limit = frame_origin_ + kFrameLengthLimit + 1;
    const size_t stop = limit < static_cast<int64_t>(length_)
                            ? static_cast<size_t>(limit)
                            : length_;
    return FrameBytes{base_ + cursor_, base_ + length_,
                      base_ + std::max(stop, cursor_)};
  }
  // Moves the cursor to `p`, a position of frameBytes() at or after the
  // cursor; the bytes passed count in the frame length. At or past the end
  // of the bytes in memory the next block is read.
  void moveTo(const uint8_t* p) {
    cursor_ = static_cast<size_t>(p - base_);
    if (cursor_ >= length_) passEnd();
  }
  // Moves on by `n` bytes of the frame (n small).
  void moveBy(size_t n) { moveTo(base_ + cursor_ + n); }

  // Leaves the current frame: on past its closing FEND, header text empty.
  void skipToFrameEnd() {
    const size_t fend = nextFend(fends_.get(), cursor_);
    if (fend + 1 < length_) {
      cursor_ = fend + 1;
      header_.clear();
      return;
    }
    skipAcrossBlocks();
  }

  // Address fields parsed since open or rewind: the frames the walks met.
  uint64_t framesMet() const { return frames_; }

  // Bytes moved over since the frame's address field began.
  int64_t frameLength() const {
    return static_cast<int64_t>(cursor_) - frame_origin_;
  }
  void resetFrameLength() { frame_origin_ = static_cast<int64_t>(cursor_); }

  FrameHeader& header() { return header_; }
  const FrameHeader& header() const { return header_; }

  // The bytes of the last block read, for copying a capture through the
  // buffer after rewind(): while (refill()) write(blockData(), blockSize()).
  const uint8_t* blockData() const { return base_ + cursor_; }
  size_t blockSize() const { return length_ - cursor_; }
  // The capture's size when it was opened, 0 when not known (see
  // ByteSource::size): a copy of a file takes that many bytes.
  uint64_t size() const { return size_; }
  // The capture's open file, or -1 (see ByteSource::descriptor).
  int descriptor() const {
    return source_ == nullptr ? -1 : source_->descriptor();
  }

  // For parseAddressField, with the cursor on the first address byte: the
  // frame length count starts, and when the field is one of two addresses
  // that passed before with an empty header text (see AddressMemo), its
  // text is the header text and the cursor goes on to the control byte.
  // Else false, and *memo is where a field of two addresses that passes is
  // to be kept (null when the field cannot be taken from a memo).
  bool takeKnownAddressField(AddressMemo** memo) {
    ++frames_;
    frame_origin_ = static_cast<int64_t>(cursor_);
    if (!header_.empty() || length_ - cursor_ <= 14) return false;
    const uint8_t* const p = base_ + cursor_;
    uint64_t head;
    uint64_t tail;
    std::memcpy(&head, p, 8);
    std::memcpy(&tail, p + 6, 8);
    const uint64_t mix =
        (head ^ (tail * 0x9E3779B97F4A7C15ull)) * 0xC2B2AE3D27D4EB4Full;
    AddressMemo& entry = address_memos_[mix >> (64 - kAddressMemoBits)];
    if (entry.head != head || entry.tail != tail || entry.length == 0) {
      *memo = &entry;
      return false;
    }
    header_.takeMemo(entry);
    cursor_ += 14;
    return true;
  }

  // A read error of a block read early becomes the stream's once the
  // cursor has gone past the bytes read before it. The walk calls this
  // when it ends.
  void settleReadError() {
    if (pending_error_ && cursor_ >= pending_from_) takePendingError();
  }

 private:
  // Room in front of the block for the carried bytes of a frame: the FEND,
  // the command byte and the frame's reach, with room for word-wide reads.
  static constexpr size_t kFrameSpan = 2 + kFrameReach + 8;
  static constexpr size_t kCarryRoom = 512;
  static_assert(kCarryRoom >= kFrameSpan && kCarryRoom % 64 == 0);
  // FENDs behind the last byte in memory: reads of a frame cut by the end
  // of the capture stay in the buffer and see FENDs.
  static constexpr size_t kTailRoom = 512;
  static_assert(kTailRoom >= kFrameSpan);
  // A multiple of 64, for the index's words and the aligned allocation.
  static constexpr size_t kBufferSize =
      (kCarryRoom + kBlockSize + kTailRoom + 63) / 64 * 64;

  void startReading();
  void passEnd();
  void skipAcrossBlocks();
  // The bytes of the block from the cursor on go in front of the next
  // block, which is read behind them.
  void carry();
  // Reads into the block; the bytes in memory then run from `from`, the
  // `kept` of them in front of the block not yet walked.
  size_t readBlock(size_t from, size_t kept, Status* error);
  void takePendingError();

  static constexpr std::align_val_t kBufferAlignment{64};
  struct Free {
    void operator()(uint8_t* p) const;
  };
  std::unique_ptr<uint8_t[], Free> buffer_;
  uint8_t* base_;
  // A bit per byte of the buffer, set on FENDs; one word more, so that the
  // word holding the first byte behind the block is there.
  std::unique_ptr<uint64_t[]> fends_;
  size_t cursor_ = kCarryRoom;
  size_t length_ = kCarryRoom;  // the bytes in memory end here
  int64_t frame_origin_ = 0;    // where the frame length count was 0
  bool at_end_ = false;         // the source has yielded its last byte
  uint64_t bytes_read_ = 0;     // of the capture, since open or rewind
  bool end_told_ = false;       // the observer knows the capture is walked
  uint64_t frames_ = 0;
  uint64_t size_ = 0;
  ProgressObserver* observer_ = nullptr;
  std::unique_ptr<ByteSource> source_;
  Status status_;
  bool pending_error_ = false;
  size_t pending_from_ = 0;
  Status pending_;
  FrameHeader header_;
  // The header texts of recent two-address fields, by their bytes; a
  // capture repeats a few address fields over and over.
  static constexpr int kAddressMemoBits = 8;
  std::unique_ptr<AddressMemo[]> address_memos_;
};

// Parses the address field at the cursor into the stream's header text
// (which is appended to). Leaves the cursor on the control byte, or, after
// a report, behind the frame's closing FEND with the header text empty.
// The step of every walk for every frame: a field seen before is looked up,
// any other parsed by parseAddressFieldFully.
inline void parseAddressField(CaptureStream& stream, DamageReporter& reporter) {
  AddressMemo* memo = nullptr;
  if (stream.takeKnownAddressField(&memo)) return;
  parseAddressFieldFully(stream, reporter, memo);
}

// The frame kinds the programs walk for, told by the first 3, 5 or 6
// characters of the header text, exactly and case-sensitively.
enum class FrameKind { kTlm, kStatus, kWodChannels, kWodRecords };

namespace internal {
// The first characters of a text as the bytes of a word.
constexpr uint64_t textWord(std::string_view text) {
  uint64_t word = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    word |= uint64_t{static_cast<uint8_t>(text[i])} << (8 * i);
  }
  return word;
}
}  // namespace internal

inline bool isFrameOfKind(const FrameHeader& header, FrameKind kind) {
  constexpr uint64_t kTlm = internal::textWord("TLM");
  constexpr uint64_t kStatus = internal::textWord("STATUS");
  constexpr uint64_t kWodch = internal::textWord("WODCH");
  constexpr uint64_t kWod = internal::textWord("WOD");
  switch (kind) {
    case FrameKind::kTlm:
      return header.startsWithWord(kTlm, 3);
    case FrameKind::kStatus:
      return header.startsWithWord(kStatus, 6);
    case FrameKind::kWodChannels:
      return header.startsWithWord(kWodch, 5);
    case FrameKind::kWodRecords:
      return header.startsWithWord(kWod, 3) &&
             !header.startsWithWord(kWodch, 5);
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
    if (stream.atFrameStart()) {
      stream.moveBy(2);
      parseAddressField(stream, reporter);
    } else if (isFrameOfKind(stream.header(), wanted)) {
      stream.moveBy(2);  // control, protocol identifier
      if (stream.exhausted()) break;
      decoder(stream);
    } else {
      stream.skipToFrameEnd();
    }
  }
  stream.settleReadError();
}

// The walk over the whole capture.
template <class Decoder>
void walkAllFrames(CaptureStream& stream, DamageReporter& reporter,
                   FrameKind wanted, Decoder&& decoder) {
  walkFrames(stream, reporter, wanted, decoder, [] { return false; });
}

}  // namespace core

#endif  // CORE_CAPTURE_CAPTURE_STREAM_H_
