// SATDB: the mission archive of every capture's frames, each kept once,
// exported over any time range.
#include <string>
#include <vector>

#include "archive/commands.h"

int main(int argc, char** argv) {
  return archive::runSatdb(std::vector<std::string>(argv + 1, argv + argc));
}
