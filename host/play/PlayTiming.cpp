#include "host/play/PlayTiming.h"

namespace zc::host {

double HostClock::Advance(double realSeconds) {
  const double now = next;
  if (!paused) next += fixedStep > 0.0 ? fixedStep : realSeconds;
  return now;
}

std::optional<double> TapTempo::Tap(double seconds) {
  if (taps == 0 || seconds - last > kForgetSeconds || seconds <= last) {
    first = seconds;
    taps = 0;
  }
  last = seconds;
  ++taps;
  if (taps < 2) return std::nullopt;
  return 60.0 * (taps - 1) / (last - first);
}

}  // namespace zc::host
