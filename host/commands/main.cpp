// zc-host: a command-line FFGL 2.x host.
#include <cstdio>
#include <iostream>

#include "host/commands/Commands.h"
#include "host/media/Interrupt.h"
#include "host/media/Progress.h"

int main(int argc, char** argv) {
  const int status =
      zc::host::RunCommandLine(argc, argv, std::cout, std::cerr, zc::host::IsTerminal(stderr));
  std::cout.flush();
  zc::host::EndIfInterrupted();
  return status;
}
