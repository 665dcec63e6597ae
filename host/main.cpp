// zc-host: a command-line FFGL 2.x host.
#include <iostream>
#include <string>
#include <vector>

#include "host/Commands.h"

namespace {

constexpr const char* kUsage =
    "usage: zc-host <command> [arguments]\n"
    "\n"
    "commands:\n"
    "  info <plugin>   print the plugin's information record and its parameters\n";

int Usage(std::ostream& stream, int status) {
  stream << kUsage;
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h" || args[0] == "help"))
    return Usage(std::cout, 0);
  if (args.size() == 2 && args[0] == "info")
    return zc::host::RunInfo(args[1], std::cout, std::cerr);
  return Usage(std::cerr, 2);
}
