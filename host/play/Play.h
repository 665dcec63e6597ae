// zc-host play: the plugin live in a window, every frame, with its control panel and keys.
#pragma once

#include <ostream>

#include "host/commands/Commands.h"

namespace zc::host {

// Runs until the window closes, Esc or Q is pressed or --quit-after frames are shown. Prints
// what it writes and reloads on out, complaints that do not stop it on err. Throws
// std::runtime_error, in one line, for anything that stops it.
void Play(const PlaySettings& settings, std::ostream& out, std::ostream& err);

}  // namespace zc::host
