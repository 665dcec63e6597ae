#include "host/play/PlayTiming.h"

#include <algorithm>
#include <cmath>

namespace zc::host {

double PlayClock::Advance(double realSeconds) {
  if (paused) return now;
  now = next;
  next += fixedStep > 0.0 ? fixedStep : realSeconds;
  return now;
}

void FrameRate::Frame(double at, bool drawnNow) {
  // Frame times from before a break are not mixed with those after it.
  if (drawnNow && !lastDrawn) {
    recentFrameTimes = 0;
    recentSeconds = 0.0;
  }
  if (drawnNow && lastDrawn) {
    ++frameTimes;
    seconds += at - last;
    ++recentFrameTimes;
    recentSeconds += at - last;
    if (recentSeconds >= kRecentSeconds) {
      recent = Rate(recentFrameTimes, recentSeconds);
      recentFrameTimes = 0;
      recentSeconds = 0.0;
    }
  }
  drawn += drawnNow ? 1 : 0;
  lastDrawn = drawnNow;
  last = at;
}

double FrameRate::Rate(int frameTimes, double seconds) {
  return seconds > 0.0 ? frameTimes / seconds : 0.0;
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
