#include "host/media/Interrupt.h"

#include <csignal>

namespace zc::host {

namespace {

volatile std::sig_atomic_t caught = 0;

extern "C" void Catch(int signal) {
  caught = signal;
}

}  // namespace

void CatchInterrupts() {
#ifdef _WIN32
  std::signal(SIGINT, Catch);
  std::signal(SIGTERM, Catch);
#else
  struct sigaction action = {};
  action.sa_handler = Catch;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART
  for (int signal : {SIGINT, SIGTERM}) {
    // A signal ignored from the start (nohup, a background job) stays ignored.
    struct sigaction before = {};
    if (sigaction(signal, nullptr, &before) == 0 && before.sa_handler == SIG_IGN) continue;
    sigaction(signal, &action, nullptr);
  }
#endif
}

int InterruptSignal() {
  return caught;
}

void StopIfInterrupted() {
  if (caught) throw Interruption();
}

void EndIfInterrupted() {
  const int signal = caught;
  if (!signal) return;
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

}  // namespace zc::host
