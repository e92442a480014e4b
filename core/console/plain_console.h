// The plain form of the system console (see PlainConsole in
// core/console/console.h): text without escape sequences, readable in a
// log; a typed line is edited with backspaces where the typing is seen.
#ifndef CORE_CONSOLE_PLAIN_CONSOLE_H_
#define CORE_CONSOLE_PLAIN_CONSOLE_H_

#include <memory>

#include "core/console/console.h"

namespace core {

std::unique_ptr<Console> makePlainConsole();

}  // namespace core

#endif  // CORE_CONSOLE_PLAIN_CONSOLE_H_
