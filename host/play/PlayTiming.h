// Time as play hands it to the plugin: a clock that pauses, and a tempo tapped by hand.
#pragma once

#include <optional>

namespace zc::host {

// Host time in seconds, from 0 at the first frame. Advances by the real time between frames, or by
// a fixed step when one is given, so that a run can be repeated frame for frame; stands still while
// paused. Each frame's time is known a frame ahead: the next frame follows this one by as long as
// this one followed the last, so its input can be made while this one is drawn.
class HostClock {
 public:
  explicit HostClock(double fixedStep = 0.0) : fixedStep(fixedStep) {}
  // Moves on to the next frame, realSeconds after the previous one; gives this frame's time.
  double Advance(double realSeconds);
  // The time the next frame will have.
  double Next() const { return next; }
  void TogglePause() { paused = !paused; }
  bool Paused() const { return paused; }

 private:
  double fixedStep;
  double next = 0.0;
  bool paused = false;
};

// Beats per minute from taps: the mean gap of the taps since the last pause of more than
// kForgetSeconds; the first tap of a series marks the start of a bar.
class TapTempo {
 public:
  static constexpr double kForgetSeconds = 2.0;
  // The tempo once two taps are in, else empty.
  std::optional<double> Tap(double seconds);
  double BarStart() const { return first; }

 private:
  double first = 0.0;
  double last = 0.0;
  int taps = 0;
};

}  // namespace zc::host
