// zc-host: a command-line FFGL 2.x host.
#include <cstdio>
#include <iostream>
#include <optional>

#include "host/commands/Commands.h"
#include "host/core/PluginTrial.h"
#include "host/media/Interrupt.h"
#include "host/media/Progress.h"

int main(int argc, char** argv) {
  // Every plugin file is first tried in a child: this program, started with a trial's arguments.
  if (const std::optional<int> trial = zc::host::ServePluginTrials(argc, argv)) return *trial;
  const int status =
      zc::host::RunCommandLine(argc, argv, std::cout, std::cerr, zc::host::IsTerminal(stderr));
  std::cout.flush();
  zc::host::EndIfInterrupted();
  return status;
}
