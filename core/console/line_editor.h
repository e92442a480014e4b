// The editing of a line typed at a terminal, key by key, without the
// screen: the console draws what it gives.
//
//  - Printable characters (space to '~') go in at the cursor while the line
//    has room; others (bytes above 0x7F included) are never taken, so no
//    escape sequence or control byte becomes part of the line.
//  - Left, Right, Home and End move; Backspace (BS or DEL) deletes before
//    the cursor, Delete at it; Ctrl-U deletes from the start of the line to
//    the cursor. Every other key is ignored.
//  - Enter ends the line; Ctrl-D on an empty line is the end of input, as
//    it is at a terminal in its own line mode.
#ifndef CORE_CONSOLE_LINE_EDITOR_H_
#define CORE_CONSOLE_LINE_EDITOR_H_

#include <cstddef>
#include <string>

#include "core/console/console.h"

namespace core {

class LineEditor {
 public:
  // At most `room` characters.
  explicit LineEditor(size_t room) : room_(room) {}

  enum class Outcome { kUnchanged, kChanged, kEntered, kEnded };
  // kChanged when the text or the cursor moved.
  Outcome apply(const Key& key);

  const std::string& text() const { return text_; }
  size_t cursor() const { return cursor_; }

 private:
  size_t room_;
  std::string text_;
  size_t cursor_ = 0;
};

}  // namespace core

#endif  // CORE_CONSOLE_LINE_EDITOR_H_
