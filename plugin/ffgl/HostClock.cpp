#include "plugin/ffgl/HostClock.h"

#include <cmath>

namespace ffgl {

bool HostClock::Set(double hostTime) {
  if (!std::isfinite(hostTime) || std::fabs(hostTime) > kLargestTime) return false;
  latest = hostTime;
  hasTime = true;
  return true;
}

void HostClock::BeginFrame() {
  if (!hasTime) return;
  const double step = latest - lastFrameTime;
  const bool counts = framed && step != 0.0;
  lastFrameTime = latest;
  framed = true;
  if (!counts) return;
  const bool onlyMilliseconds = step >= kFewestMilliseconds && step <= kMostMilliseconds;
  const bool onlySeconds = step > 0.0 && step <= kMostSeconds;
  CountMillisecondStep(onlyMilliseconds ? step : 0.0);
  secondSteps = onlySeconds ? secondSteps + 1 : 0;
  // From the frame that completes a run the time is read in the new unit. At the turn to
  // milliseconds it goes back to a thousandth of what it read: the frame pipeline takes that as
  // a host going back in its clip, and from then on the time runs at the host's own pace.
  if (millisecondSteps >= kDecidingSteps) milliseconds = true;
  if (secondSteps >= kDecidingSteps) milliseconds = false;
}

void HostClock::CountMillisecondStep(double step) {
  const bool steady = millisecondSteps > 0 && step <= shortestStep * kSteadiness &&
                      step * kSteadiness >= longestStep;
  if (step <= 0.0) {
    millisecondSteps = 0;
  } else if (steady) {
    ++millisecondSteps;
    shortestStep = std::fmin(shortestStep, step);
    longestStep = std::fmax(longestStep, step);
  } else {
    // The run starts again from this step.
    millisecondSteps = 1;
    shortestStep = longestStep = step;
  }
}

double HostClock::Seconds() const {
  return milliseconds ? latest / 1000.0 : latest;
}

}  // namespace ffgl
