// Turns the bytes of a keyboard stream into DOS keys; shared by every form
// of the console so that a script means the same keys everywhere.
//
//  - CR or LF is Enter (13). An LF that comes right after a CR belongs to
//    that Enter, also when a line is read next: "2\r\nNAME\n" is the key 2,
//    one Enter, then the line NAME. The LF is dropped lazily, when the next
//    byte is wanted anyway, so an Enter never waits for more input.
//  - ESC [ A/B/C/D, H or 1~, F or 4~, 5~, 6~ and the ESC O forms of the
//    letters are the arrow and paging keys, as scan codes; ESC [ 3~ is
//    Delete.
//  - A 0 byte and the byte after it are the extended key of that scan code.
//  - ESC not followed by [ or O is the Esc key (27); the byte behind it
//    stays for the next key. On a terminal "followed" means within
//    kFollowUpWaitMs.
//  - A slow link may split a sequence anywhere: after a lone Esc, a [ or O
//    that comes within kSequenceWaitMs of the ESC still begins the
//    sequence, which gives its key after the Esc; once begun, a sequence
//    waits kSequenceWaitMs for each further byte. So a sequence is never
//    taken as text or as menu keys.
//  - Any other sequence after ESC [ or ESC O (parameter bytes up to one
//    final byte) is taken whole and gives kNoKey, on which no menu acts; so
//    does a 0 byte at the end of input. A sequence cut off by the end of
//    input or by a control byte gives kNoKey too; the control byte stays.
#ifndef CORE_CONSOLE_KEY_DECODER_H_
#define CORE_CONSOLE_KEY_DECODER_H_

#include <string>
#include <string_view>

#include "core/console/console.h"

namespace core {

inline constexpr uint8_t kEnter = 13;
inline constexpr uint8_t kEscape = 27;
inline constexpr Key kNoKey{true, 0};
inline constexpr int kFollowUpWaitMs = 50;
inline constexpr int kSequenceWaitMs = 1000;
inline constexpr int kWaitForInput = -1;

// Where the decoder takes its bytes from.
class KeyInput {
 public:
  virtual ~KeyInput() = default;
  // The next byte (0..255) without taking it, or -1 when there is none.
  // At a terminal, a byte that would continue a key is waited for only
  // `wait_ms`; kWaitForInput waits for the next key as long as it takes.
  // Other inputs have their bytes in order and wait until one comes.
  virtual int peek(int wait_ms) = 0;
  virtual void take() = 0;
};

namespace key_decoder_internal {

inline Key finalKey(int intro, int final_byte, std::string_view params) {
  if (params.empty()) {
    switch (final_byte) {
      case 'A':
        return Key{true, kScanUp};
      case 'B':
        return Key{true, kScanDown};
      case 'C':
        return Key{true, kScanRight};
      case 'D':
        return Key{true, kScanLeft};
      case 'H':
        return Key{true, kScanHome};
      case 'F':
        return Key{true, kScanEnd};
    }
  } else if (intro == '[' && final_byte == '~') {
    if (params == "1") return Key{true, kScanHome};
    if (params == "3") return Key{true, kScanDelete};
    if (params == "4") return Key{true, kScanEnd};
    if (params == "5") return Key{true, kScanPgUp};
    if (params == "6") return Key{true, kScanPgDn};
  }
  return kNoKey;
}

inline bool isIntro(int b) { return b == '[' || b == 'O'; }

// The bytes after ESC and its intro, whose byte is taken.
inline Key decodeSequence(KeyInput& in, int intro) {
  constexpr size_t kMaxParams = 16;
  // Parameter and intermediate bytes (0x20..0x3F), then one final byte.
  std::string params;
  for (;;) {
    int b = in.peek(kSequenceWaitMs);
    if (b < 0x20 || b > 0x7E) return kNoKey;
    in.take();
    if (b >= 0x40) {
      return params.size() > kMaxParams ? kNoKey : finalKey(intro, b, params);
    }
    if (params.size() <= kMaxParams) params.push_back(static_cast<char>(b));
  }
}

inline Key decodeEscape(KeyInput& in, KeyState* state) {
  const int intro = in.peek(kFollowUpWaitMs);
  if (!isIntro(intro)) {
    state->lone_escape = intro < 0;
    return Key{false, kEscape};
  }
  in.take();
  return decodeSequence(in, intro);
}

}  // namespace key_decoder_internal

// Takes the LF of a CR LF whose CR was an Enter; a line read after keys
// calls it too (a line is no sequence: a lone Esc before it is done).
inline void dropLineFeedOfEnter(KeyInput& in, KeyState* state) {
  state->lone_escape = false;
  if (!state->after_cr) return;
  state->after_cr = false;
  if (in.peek(kWaitForInput) == '\n') in.take();
}

// False when the input has ended before the first byte of a key.
inline bool decodeKey(KeyInput& in, KeyState* state, Key* key) {
  if (state->lone_escape) {
    // The Esc has waited kFollowUpWaitMs of the time already.
    const int intro = in.peek(kSequenceWaitMs - kFollowUpWaitMs);
    state->lone_escape = false;
    if (key_decoder_internal::isIntro(intro)) {
      in.take();
      *key = key_decoder_internal::decodeSequence(in, intro);
      return true;
    }
  }
  dropLineFeedOfEnter(in, state);
  int b = in.peek(kWaitForInput);
  if (b < 0) return false;
  in.take();
  if (b == '\r' || b == '\n') {
    state->after_cr = b == '\r';
    *key = Key{false, kEnter};
  } else if (b == 0) {
    int scan = in.peek(kFollowUpWaitMs);
    if (scan >= 0) in.take();
    *key = Key{true, static_cast<uint8_t>(scan < 0 ? 0 : scan)};
  } else if (b == kEscape) {
    *key = key_decoder_internal::decodeEscape(in, state);
  } else {
    *key = Key{false, static_cast<uint8_t>(b)};
  }
  return true;
}

// KeyInput over bytes held in memory.
class StringKeyInput : public KeyInput {
 public:
  explicit StringKeyInput(std::string_view bytes) : bytes_(bytes) {}
  int peek(int) override {
    return bytes_.empty() ? -1 : static_cast<unsigned char>(bytes_.front());
  }
  void take() override { bytes_.remove_prefix(1); }
  // The bytes not yet taken.
  std::string_view rest() const { return bytes_; }

 private:
  std::string_view bytes_;
};

}  // namespace core

#endif  // CORE_CONSOLE_KEY_DECODER_H_
