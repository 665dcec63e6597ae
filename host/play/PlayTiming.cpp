#include "host/play/PlayTiming.h"

#include <algorithm>
#include <cmath>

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

int RecordingPace::Show(double time) {
  if (!start) {
    start = time;
    return 0;
  }
  const long long due = std::max(FramesBefore(time) - written, 0LL);
  written += due;
  return static_cast<int>(due);
}

int RecordingPace::End(double time) {
  if (!start) return 0;
  const int due = Show(time);
  if (written > 0) return due;
  written = 1;
  return 1;
}

long long RecordingPace::FramesBefore(double time) const {
  // Host times stepped by 1/F fall on frame starts but for rounding, which must not add a frame.
  constexpr double kSlack = 1e-6;
  return static_cast<long long>(std::ceil((time - *start) * rate - kSlack));
}

}  // namespace zc::host
