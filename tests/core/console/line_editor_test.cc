// The editing of a typed line, key by key as a terminal sends them.
#include "core/console/line_editor.h"

#include <string>

#include "core/console/key_decoder.h"
#include "gtest/gtest.h"

namespace core {
namespace {

// The name a terminal line gives for what was typed: the keys are decoded
// as a terminal sends them and edited until Enter; "<ended>" for the end
// of input.
std::string editedLine(const std::string& typed, size_t room = 60) {
  StringKeyInput input(typed);
  KeyState state;
  LineEditor editor(room);
  for (Key key; decodeKey(input, &state, &key);) {
    switch (editor.apply(key)) {
      case LineEditor::Outcome::kEntered:
        return editor.text();
      case LineEditor::Outcome::kEnded:
        return "<ended>";
      default:
        break;
    }
  }
  return "<ended>";
}

TEST(LineEditorTest, EditsInPlaceAndTakesNoControls) {
  using namespace std::string_literals;
  const std::string kLeft = "\x1b[D", kRight = "\x1b[C", kHome = "\x1b[H",
                    kEnd = "\x1b[F", kDelete = "\x1b[3~";
  const struct {
    std::string typed;
    const char* name;
  } kCases[] = {
      {"PA920419.RAW\r", "PA920419.RAW"},
      {"PA92041.RAW" + kLeft + kLeft + kLeft + kLeft + "9\r", "PA920419.RAW"},
      {"PA920419.RAX\x7fW\r", "PA920419.RAW"},  // DEL is Backspace
      {"PA920419.RAX\bW\n", "PA920419.RAW"},    // and so is BS
      {"XPA920419.RAW" + kHome + kDelete + "\r", "PA920419.RAW"},
      {"A920419.RAW" + kHome + "P" + kEnd + "\r", "PA920419.RAW"},
      {"PA" + kLeft + kLeft + kLeft + kRight + kRight + kRight + "9\r", "PA9"},
      {"JUNKPA.RAW" + kLeft + kLeft + kLeft + kLeft + kLeft + kLeft + "\x15\r",
       "PA.RAW"},                                              // Ctrl-U
      {"\x15" + kDelete + "\b" + kHome + kLeft + "A\r", "A"},  // at the edges
      // Ignored: Up, Down, PgUp, PgDn, Tab, Esc, other sequences and
      // control bytes, bytes above 0x7F.
      {"P\x1b[A\x1b[B\x1b[5~\x1b[6~\tA\r", "PA"},
      {"P\x1b[2~\x1b[1;5D\x1bOPA\r", "PA"},
      {"P\x01\x1b\x07\x0b\0;\xc3\xa9"s + "A\r", "PA"},
      {"\r", ""},
      {"\x04", "<ended>"},  // Ctrl-D on an empty line
      {"P\x04"
       "A\r",
       "PA"},                   // elsewhere it is ignored
      {"PA920419", "<ended>"},  // input ended before Enter
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(editedLine(c.typed), c.name)
        << "typed: " << ::testing::PrintToString(c.typed);
  }
  // A full line takes no more characters but still edits.
  EXPECT_EQ(editedLine("ABCDE" + kLeft + "\bX\r", 4), "ABXD");
  EXPECT_EQ(editedLine("ABCDE\r", 4), "ABCD");
}

}  // namespace
}  // namespace core
