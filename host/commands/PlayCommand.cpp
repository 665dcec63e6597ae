/*
 * Runs Play with interrupts caught, turning any std::exception it throws into one "zc-host play:"
 * line on err and status 1.
 */
#include <exception>

#include "host/commands/Commands.h"
#include "host/media/Interrupt.h"
#include "host/play/Play.h"

namespace zc::host {

int RunPlay(const PlaySettings& settings, std::ostream& out, std::ostream& err) {
  CatchInterrupts();
  try {
    Play(settings, out, err);
    return 0;
  } catch (const std::exception& fault) {
    err << "zc-host play: " << fault.what() << '\n';
    return 1;
  }
}

}  // namespace zc::host
