// The effect's time from the caller's. ffmpeg's time is in milliseconds and goes to the effect in
// seconds from its first frame on; any other caller's goes as it is given, for the plugin's own
// clock to judge. A time the plugin would refuse (not finite, or beyond its largest either way,
// as ffmpeg passes when it copied a frame and lost its timestamp) is replaced by a clock of the
// face's own that counts frames on from the last good time, at the last good step.
#pragma once

namespace zc::frei0r {

class CallerClock {
 public:
  // The own clock's step when no two good times have come yet: PAL's frame rate.
  static constexpr double kDefaultStep = 1.0 / 25.0;

  explicit CallerClock(bool milliseconds = false) : milliseconds(milliseconds) {}

  // The time for the effect at a frame whose caller's time is hostTime.
  double Time(double hostTime);
  // Whether the last frame's time came from the own clock.
  bool Counting() const { return counting; }
  // The own clock's step, in the effect's units.
  double Step() const { return step; }

 private:
  bool milliseconds;
  bool started = false;  // a time has been given to the effect
  double last = 0.0;     // the time given at the last frame
  double step = kDefaultStep;
  bool counting = false;
};

// Whether the plugin takes this time: finite and within its largest either way.
bool UsableTime(double time);

}  // namespace zc::frei0r
