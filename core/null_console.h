// A console that shows nothing and reads nothing: for a second pass over a
// capture whose damage was reported in the first, and for benchmarks.
#ifndef CORE_NULL_CONSOLE_H_
#define CORE_NULL_CONSOLE_H_

#include "core/console.h"

namespace core {

class NullConsole : public Console {
 public:
  void clearScreen() override {}
  void moveTo(int, int) override {}
  void clearToEndOfLine() override {}
  void endLine() override {}
  void bell() override {}
  void setAttribute(uint8_t attribute) override { attribute_ = attribute; }
  uint8_t attribute() const override { return attribute_; }
  void setCursorVisible(bool) override {}
  bool readLine(std::string*) override { return false; }
  bool readKey(Key*) override { return false; }

 protected:
  void putCharacter(char) override {}

 private:
  uint8_t attribute_ = kNormalAttribute;
};

}  // namespace core

#endif  // CORE_NULL_CONSOLE_H_
