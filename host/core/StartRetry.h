// When a face may try again to start the effect after a start failed (no context, a refused
// instance): not every frame, which would rebuild everything at the frame rate, and not never,
// which would leave a show without the effect after one passing failure. The pause doubles with
// each failure in a row, up to a ceiling, and a success forgets the failures.
#pragma once

#include <chrono>

namespace zc::host {

class StartRetry {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr Clock::duration kFirstPause = std::chrono::seconds(1);
  static constexpr Clock::duration kLongestPause = std::chrono::seconds(30);

  // Whether a start may be tried at `now`: at once before any failure, else once the pause since
  // the last failure is over.
  bool Due(Clock::time_point now = Clock::now()) const;
  void Failed(Clock::time_point now = Clock::now());
  void Succeeded();
  // Failures in a row since the last success.
  int Failures() const { return failures; }

 private:
  int failures = 0;
  Clock::time_point retryAt{};
};

}  // namespace zc::host
