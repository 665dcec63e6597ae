// zc-host: a command-line FFGL 2.x host.
#include <cstdio>
#include <iostream>

#include "host/Commands.h"
#include "host/Progress.h"

int main(int argc, char** argv) {
  return zc::host::RunCommandLine(argc, argv, std::cout, std::cerr, zc::host::IsTerminal(stderr));
}
