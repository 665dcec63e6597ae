/*
 * Moves the clock forward by each tick's capped seconds, but only after a drawn frame.
 */
#include "adapters/obs/FilterClock.h"

#include <algorithm>

namespace zc::obs {

void FilterClock::Tick(double seconds) {
  if (drawnSinceTick && seconds > 0.0) now += std::min(seconds, kLongestStep);
  drawnSinceTick = false;
}

}  // namespace zc::obs
