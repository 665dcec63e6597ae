/*
 * Keeps a count of failures in a row and the earliest next try; Failed moves both, Succeeded
 * clears the count.
 */
#include "host/core/StartRetry.h"

#include <algorithm>

namespace zc::host {

bool StartRetry::Due(Clock::time_point now) const {
  return failures == 0 || now >= retryAt;
}

void StartRetry::Failed(Clock::time_point now) {
  Clock::duration pause = kFirstPause;
  // The pause doubles once per earlier failure: 1, 2, 4, 8, 16 s, so the sixth failure in a row
  // gives 32 s, capped to 30.
  for (int i = 0; i < failures && pause < kLongestPause; ++i) pause *= 2;
  retryAt = now + std::min(pause, kLongestPause);
  ++failures;
}

void StartRetry::Succeeded() {
  failures = 0;
}

}  // namespace zc::host
