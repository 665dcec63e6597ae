// Time as play hands it to the plugin: a clock that pauses, a tempo tapped by hand, and the pace of
// a recording in host time.
#pragma once

#include <optional>

namespace zc::host {

// Host time in seconds, from 0 at the first frame. Advances by the real time between frames, or by
// a fixed step when one is given, so that a run can be repeated frame for frame. Each frame's time
// is known a frame ahead: the next frame follows this one by as long as this one followed the
// last, so its input can be made while this one is drawn. A pause holds the time of the frame
// before it, so that a frame drawn while paused shows the moment on the screen.
class PlayClock {
 public:
  explicit PlayClock(double fixedStep = 0.0) : fixedStep(fixedStep) {}
  // Moves on to the next frame, realSeconds after the previous one; gives this frame's time.
  double Advance(double realSeconds);
  // The time the next frame will have.
  double Next() const { return paused ? now : next; }
  void TogglePause() { paused = !paused; }
  bool Paused() const { return paused; }

 private:
  double fixedStep;
  double now = 0.0;
  double next = 0.0;
  bool paused = false;
};

// The rate at which the plugin draws, from the frames of the window: only two drawn frames one
// after the other make a frame time, so the window's own frames while time stands still, and the
// wait before a frame drawn for a control's change, never count.
class FrameRate {
 public:
  static constexpr double kRecentSeconds = 0.5;
  // A frame of the window ended at these seconds of a steady clock; drawn: the plugin drew in it.
  void Frame(double seconds, bool drawn);
  int Drawn() const { return drawn; }
  // Frames a second over every frame time so far; 0 before the first.
  double Mean() const { return Rate(frameTimes, seconds); }
  // The same over the last kRecentSeconds or so of frame times; held while none come.
  double Recent() const { return recent; }

 private:
  static double Rate(int frameTimes, double seconds);
  int drawn = 0;
  bool lastDrawn = false;
  double last = 0.0;
  int frameTimes = 0;
  double seconds = 0.0;
  int recentFrameTimes = 0;
  double recentSeconds = 0.0;
  double recent = 0.0;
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

// A recording at a fixed rate of the frames shown at their host times: each shown frame fills the
// recording's frames until the next one is shown, so that the recording lasts as long as the host
// time it covers, whatever rate the window keeps.
class RecordingPace {
 public:
  explicit RecordingPace(double framesPerSecond) : rate(framesPerSecond) {}
  // A frame shown at this host time, from the first one on: how many times the frame shown before
  // it is to be written, which leaves this one held.
  int Show(double time);
  // The recording ends at this host time: how many more times the held frame is to be written.
  // A recording of any frame holds at least one.
  int End(double time);

 private:
  // The recording's frames that start before this time.
  long long FramesBefore(double time) const;
  double rate;
  std::optional<double> start;
  long long written = 0;
};

}  // namespace zc::host
