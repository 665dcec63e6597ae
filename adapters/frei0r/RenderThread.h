// The face's one GL context, current on a thread of the face's own from its first use on: every
// instance draws there, so the calling thread's own context (EGL, GLX or none) is never touched,
// and every instance finds the programs the others built.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "host/core/HostedInstance.h"
#include "host/core/StartRetry.h"

namespace zc::frei0r {

// Runs work on the render thread with the face's context current, and waits for it; what work
// throws is thrown here. False, without running it, when there is no context: making one failed,
// now or within the pause before the next try, and why says so (when given).
bool RunOnRenderThread(const std::function<void()>& work, std::string* why);

// On the render thread: keeps an effect instance a host let go until the next one is let go or a
// few seconds pass, so that the programs it holds are still built for a new instance (melt with
// threads=2 makes one again for every frame).
void KeepForNext(std::unique_ptr<host::HostedInstance> instance);

// What starting depends on besides the machine, for in-process tests to replace.
struct StartSeams {
  // The time retries wait by; empty: the steady clock.
  std::function<host::StartRetry::Clock::time_point()> now;
  // Asked before each instance is made: true, with the reason, refuses it as a machine may.
  std::function<bool(std::string* why)> refuseInstance;
};
StartSeams& Seams();
// The time as the retries read it.
host::StartRetry::Clock::time_point StartNow();

}  // namespace zc::frei0r
