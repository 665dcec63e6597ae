#include "adapters/frei0r/CallerClock.h"

#include <cmath>

#include "plugin/ffgl/HostClock.h"

namespace zc::frei0r {

bool UsableTime(double time) {
  return std::isfinite(time) && std::fabs(time) <= ffgl::HostClock::kLargestTime;
}

double CallerClock::Time(double hostTime) {
  const bool counted = counting;
  counting = !UsableTime(hostTime);
  double time = 0.0;
  if (counting) {
    time = started ? last + step : 0.0;
  } else {
    time = milliseconds ? hostTime / 1000.0 : hostTime;
    // A step between two good times sets the pace the own clock keeps should the times fail
    // later; a stall or a step back does not.
    if (started && !counted && time > last) step = time - last;
  }
  started = true;
  last = time;
  return time;
}

}  // namespace zc::frei0r
