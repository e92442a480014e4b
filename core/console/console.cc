/*
 * Implements the scripted in-memory console and the choice of console form. Text, line ends and
 * moves go both into the picture, which holds the resulting cells, and into the transcript, which
 * holds their order. Scripted lines and keys are separate streams here, each with its own position
 * that only moves forward.
 */
#include "core/console/console.h"

#include <algorithm>
#include <utility>

#include "core/console/key_decoder.h"

namespace core {

MemoryScreen::MemoryScreen(std::vector<std::string> lines, std::string keys)
    : lines_(std::move(lines)), keys_(std::move(keys)) {}

void MemoryScreen::clearScreen() {
  picture_.clear(attribute_);
  progress_text_.clear();
  transcript_ += '\f';
}

void MemoryScreen::showProgress(std::string_view text) {
  if (!shows_progress_) return;
  progress_text_ = text;
  progress_shown_.emplace_back(text);
}

void MemoryScreen::moveTo(int row, int column) {
  picture_.moveTo(row, column);
  // Records the position the picture reports after the move, not the arguments.
  transcript_ += "@" + std::to_string(picture_.row()) + "," +
                 std::to_string(picture_.column());
}

void MemoryScreen::clearToEndOfLine() { picture_.clearToEndOfLine(attribute_); }

void MemoryScreen::endLine() {
  transcript_ += '\n';
  picture_.newLine(attribute_);
}

void MemoryScreen::bell() {
  ++bells_;
  transcript_ += '\a';
}

bool MemoryScreen::readLine(std::string* line, size_t keep) {
  if (next_line_ >= lines_.size()) return false;
  const std::string& typed = lines_[next_line_++];
  // Echoes the whole line before the cut: with `keep` 3, "ABCDE" is shown in full and "ABC" is
  // returned.
  write(typed);
  endLine();
  *line = typed.substr(0, keep);
  return true;
}

bool MemoryScreen::readKey(Key* key) {
  StringKeyInput input(std::string_view(keys_).substr(next_key_));
  bool got = decodeKey(input, &key_state_, key);
  // A key may take several bytes, so the position comes from what is left: after "\x1b[A" out of 5
  // bytes, 2 remain and the next key starts at 3. `key_state_` lasts between calls, so the LF of a
  // CR LF is dropped by the following read.
  next_key_ = keys_.size() - input.rest().size();
  return got;
}

uint8_t MemoryScreen::attributeAt(int row, int column) const {
  if (row < 1 || row > kScreenRows || column < 1 || column > kScreenColumns) {
    return 0;
  }
  return picture_.at(row, column).attribute;
}

void MemoryScreen::putCharacter(char c) {
  transcript_ += c;
  picture_.put(c, attribute_);
}

Status readEnded(const Console& console) {
  return console.quit() ? Status::OwnStop() : Status::InputEnded();
}

ConsoleChoice chooseConsole(const TerminalFacts& facts) {
  ConsoleChoice choice;
  const std::string_view term = facts.term != nullptr ? facts.term : "";
  choice.full_screen = facts.stdout_terminal && !term.empty() && term != "dumb";
  if (!choice.full_screen) return choice;
  choice.colour = facts.no_color == nullptr || facts.no_color[0] == '\0';
  // A 0 in either dimension means unknown and keeps the full screen; a known 80 x 24 window goes
  // into the branch below.
  const bool known = facts.rows > 0 && facts.columns > 0;
  if (known && (facts.rows < kScreenRows || facts.columns < kScreenColumns)) {
    // Nobody could answer a notice: the plain form shows what it can.
    choice.full_screen = facts.stdin_terminal;
    choice.wait_for_room = facts.stdin_terminal;
    if (!choice.full_screen) choice.colour = false;
  }
  return choice;
}

}  // namespace core
