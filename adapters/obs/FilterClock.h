// The filter's time: OBS's video ticks, counted only while the filter is drawn, so the effect
// holds still while its scene is not shown and never leaps after a stall.
#pragma once

namespace zc::obs {

class FilterClock {
 public:
  // Longest step one tick may take; a longer gap is OBS idle or stalled, not the video moving on.
  static constexpr double kLongestStep = 0.5;

  // A tick of OBS's video, `seconds` after the one before.
  void Tick(double seconds);
  // The filter drew a frame at Now().
  void Drawn() { drawnSinceTick = true; }
  // Seconds of drawn video since the first frame the filter drew.
  double Now() const { return now; }

 private:
  double now = 0.0;
  bool drawnSinceTick = false;
};

}  // namespace zc::obs
