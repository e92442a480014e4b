// What both system consoles share (core/console/ansi_console.h,
// core/console/plain_console.h): output buffered until a read or a flush,
// standard input as the source of keys and lines, and the terminal modes
// of standard input. A read at a terminal serves the terminal's events
// (resizes, fg) while it waits; a follow-up byte is waited for only as long
// as the key decoder asks.
#ifndef CORE_CONSOLE_SYSTEM_CONSOLE_H_
#define CORE_CONSOLE_SYSTEM_CONSOLE_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/console/console.h"
#include "core/console/key_decoder.h"
#include "core/console/line_editor.h"

namespace core {

class SystemConsole : public Console, protected KeyInput {
 public:
  // The live console: the one finished at exit (std::atexit) if its
  // destructor has not run. Each form calls finishLiveConsole() in its own
  // destructor, where its own finish() still runs.
  SystemConsole();

  void setAttribute(uint8_t attribute) override { attribute_ = attribute; }
  uint8_t attribute() const override { return attribute_; }
  bool readKey(Key* key) override;
  bool readLine(std::string* line, size_t keep) override;
  bool quit() const override { return quit_; }
  void pollTerminalEvents() override;

  // Leaves the screen and the terminal as they were found.
  virtual void finish();

 protected:
  enum class Mode { kAsStarted, kLine, kKeys };

  // A program's text must not carry terminal controls of its own.
  static char shown(char c) {
    unsigned char u = static_cast<unsigned char>(c);
    return (u < 0x20 || u == 0x7F) ? '?' : c;
  }

  void emit(std::string_view bytes);
  void flush();
  void setMode(Mode mode);

  enum class Fill { kRead, kNothing, kEnded };
  // Waits for standard input and reads what it has; kNothing when only an
  // event came. `wait_ms` as KeyInput::peek has it.
  Fill fill(int wait_ms);

  // The picture stands behind a notice (the ANSI form only).
  virtual bool hidden() const { return false; }
  virtual void takeNoticeInput(std::string_view) {}
  // Draws what the terminal needs after a resize or a continue.
  virtual void refresh() {}

  // Whether typed lines are edited in place by the console.
  virtual bool editsLines() const = 0;
  // How many characters a line edited from the cursor may hold.
  virtual size_t lineRoom() const = 0;
  // Shows the edited line where the edit began; `shown_length` and
  // `shown_cursor` are what the last call drew.
  virtual void showEditedLine(const LineEditor& editor, size_t shown_length,
                              size_t shown_cursor) = 0;
  virtual void beginEdit() {}

  // The user quit (at the notice): nothing more is read or shown.
  void setQuit() { quit_ = true; }

  uint8_t attribute_ = kNormalAttribute;
  Mode mode_ = Mode::kAsStarted;

 private:
  int peek(int wait_ms) override;
  void take() override { ++next_; }

  bool editLine(std::string* line);
  void readPipedLine(std::string* line, size_t keep);
  void readTerminalLine(std::string* line);
  void reenterMode();

  static constexpr size_t kShownChunk = 4096;
  static constexpr size_t kTerminalLineLimit = 4095;

  std::string output_;
  std::string buffer_;  // read from standard input, not yet taken
  size_t next_ = 0;
  KeyState key_state_;
  bool quit_ = false;
};

// Finishes the live console, if any, and puts back the terminal modes.
void finishLiveConsole();
// Whether `console` is the live one.
bool isLiveConsole(const SystemConsole* console);

}  // namespace core

#endif  // CORE_CONSOLE_SYSTEM_CONSOLE_H_
