#include <string>
#include <vector>

#include "app/cli.h"

int main(int argc, char** argv) {
  return fc::runCommandLine(fc::parseCommandLine(std::vector<std::string>(argv + 1, argv + argc)));
}
