// Drives the system console from its arguments, for the console's tests.
// Each argument is one step, run in order:
//   clear  eol  eraseeol  bell  hide  show   the console call of that name
//   attr=HH   move=R,C   text=TEXT           set attribute (hex), move, write
//   key       keys=N                         read keys; each is written as a
//                                            line "key=chr:HH" or "key=ext:HH"
//   line      line=N                         read a line (keeping N
//                                            characters); written "line=[TEXT]"
//   progress=TEXT                            show TEXT on row 25 (empty:
//                                            give the row back)
//   exit=N                                   std::exit(N) at once
// End of input at a read writes "key=end" or "line=end" and exits with 1;
// a quit at the notice of a window too small exits with 0.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "core/console/console.h"

namespace {

std::string hex(unsigned value) {
  char text[8];
  std::snprintf(text, sizeof text, "%02x", value);
  return text;
}

bool readKeys(core::Console& console, int count) {
  for (int i = 0; i < count; ++i) {
    core::Key key;
    if (!console.readKey(&key)) {
      console.writeLine("key=end");
      return false;
    }
    console.writeLine(std::string("key=") + (key.extended ? "ext:" : "chr:") +
                      hex(key.code));
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::unique_ptr<core::Console> console = core::makeSystemConsole();
  for (int i = 1; i < argc; ++i) {
    std::string_view step = argv[i];
    std::string_view value;
    if (size_t equals = step.find('='); equals != std::string_view::npos) {
      value = step.substr(equals + 1);
      step = step.substr(0, equals);
    }
    std::string number(value);
    if (step == "clear") {
      console->clearScreen();
    } else if (step == "eol") {
      console->endLine();
    } else if (step == "eraseeol") {
      console->clearToEndOfLine();
    } else if (step == "bell") {
      console->bell();
    } else if (step == "hide" || step == "show") {
      console->setCursorVisible(step == "show");
    } else if (step == "attr") {
      console->setAttribute(
          static_cast<uint8_t>(std::strtoul(number.c_str(), nullptr, 16)));
    } else if (step == "move") {
      int row = std::atoi(number.c_str());
      int column = std::atoi(number.substr(number.find(',') + 1).c_str());
      console->moveTo(row, column);
    } else if (step == "text") {
      console->write(value);
    } else if (step == "key" || step == "keys") {
      if (!readKeys(*console, step == "key" ? 1 : std::atoi(number.c_str()))) {
        return console->quit() ? 0 : 1;
      }
    } else if (step == "line") {
      std::string line;
      const size_t keep = number.empty()
                              ? std::string::npos
                              : std::strtoul(number.c_str(), nullptr, 10);
      if (!console->readLine(&line, keep)) {
        console->writeLine("line=end");
        return console->quit() ? 0 : 1;
      }
      console->writeLine("line=[" + line + "]");
    } else if (step == "progress") {
      console->showProgress(value);
    } else if (step == "exit") {
      std::exit(std::atoi(number.c_str()));
    } else {
      console->writeLine("unknown step: " + std::string(argv[i]));
      return 2;
    }
  }
  return 0;
}
