// Ctrl-C (SIGINT) and SIGTERM during long work. Once caught, the work stops at its next frame or
// its next read or write, so every partial output is removed on the way out and ffmpeg is
// stopped, where the default action would kill the process and leave them behind.
#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>

namespace zc::host {

// Installs the handlers. Blocking reads and writes are not restarted after a signal, so they
// fail and the work stops there too.
void CatchInterrupts();
// The signal that came, or 0.
int InterruptSignal();

struct Interruption : std::runtime_error {
  Interruption() : std::runtime_error("interrupted") {}
};
// Throws Interruption once a signal has come.
void StopIfInterrupted();

// After the partial outputs are gone: ends the process by the signal that came, as its default
// action would have, so the caller sees how it ended. Returns when none came.
void EndIfInterrupted();

// For work that cannot look for a signal often enough (a huge frame drawn, read back or encoded):
// once a signal has come and the work has not ended within a second, a watchdog removes the
// outputs still pending, stops the programs started for them, says the line on err and ends the
// process by the signal.
void EndSoonAfterInterrupt(const std::string& line);
// What the watchdog cleans up after: a temporary file or folder, a child process leading a
// process group of its own; each is forgotten once it is done with.
void KeepPendingPath(const std::filesystem::path& path);
void ForgetPendingPath(const std::filesystem::path& path);
void KeepChildGroup(long group);
void ForgetChildGroup(long group);

}  // namespace zc::host
