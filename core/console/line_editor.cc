/*
 * Applies one key at a time to the text and cursor, and its outcome tells the caller whether
 * anything moved or the line is over. The cursor stays between 0 and the text's length, so each
 * edit checks its bound first.
 */
#include "core/console/line_editor.h"

#include "core/console/key_decoder.h"

namespace core {
namespace {

constexpr uint8_t kBackspace = 0x08;
constexpr uint8_t kDel = 0x7F;
constexpr uint8_t kCtrlD = 0x04;
constexpr uint8_t kCtrlU = 0x15;

}  // namespace

LineEditor::Outcome LineEditor::apply(const Key& key) {
  // Kept for comparison at the end, so a key without effect, such as Left at the start, gives
  // kUnchanged.
  const std::string before = text_;
  const size_t cursor_before = cursor_;
  if (key.extended) {
    switch (key.code) {
      case kScanLeft:
        if (cursor_ > 0) --cursor_;
        break;
      case kScanRight:
        if (cursor_ < text_.size()) ++cursor_;
        break;
      case kScanHome:
        cursor_ = 0;
        break;
      case kScanEnd:
        cursor_ = text_.size();
        break;
      case kScanDelete:
        if (cursor_ < text_.size()) text_.erase(cursor_, 1);
        break;
      default:
        break;
    }
  } else if (key.code == kEnter) {
    return Outcome::kEntered;
  } else if (key.code == kCtrlD && text_.empty()) {
    return Outcome::kEnded;
  } else if (key.code == kBackspace || key.code == kDel) {
    // The cursor steps back first: in "ABC" with the cursor at 2, B goes and the cursor is 1.
    if (cursor_ > 0) text_.erase(--cursor_, 1);
  } else if (key.code == kCtrlU) {
    text_.erase(0, cursor_);
    cursor_ = 0;
  } else if (key.code >= 0x20 && key.code < kDel && text_.size() < room_) {
    text_.insert(cursor_++, 1, static_cast<char>(key.code));
  }
  return text_ == before && cursor_ == cursor_before ? Outcome::kUnchanged
                                                     : Outcome::kChanged;
}

}  // namespace core
