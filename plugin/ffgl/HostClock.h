// The instance's clock: the host's set-time values, read in seconds whatever unit the host uses.
#pragma once

namespace ffgl {

// The set-time call carries seconds, but some hosts send milliseconds (Resolume does, and so do
// ffmpeg's frame times), and garbage on their first frames. The unit is judged from
// the steps between frames: a run of steady steps only a clock in milliseconds makes at a live
// rate turns the reading to milliseconds, a run of steps only a clock in seconds makes turns it
// back. Any other step (a stall, a seek, a clock going back) leaves the reading as it is, so a
// host in seconds that stalls or seeks now and then, or is scrubbed through its clip, is read as
// it always was.
class HostClock {
 public:
  // Steps of this many host units a frame: milliseconds at 500 to 1 frames a second, or seconds
  // at one frame in 2 s or slower, which no live host keeps up.
  static constexpr double kFewestMilliseconds = 2.0;
  static constexpr double kMostMilliseconds = 1000.0;
  // Steps above 0 up to this: seconds at 2 frames a second or more, or milliseconds at 2000.
  static constexpr double kMostSeconds = 0.5;
  // A time beyond this either way is garbage (317 years in milliseconds).
  static constexpr double kLargestTime = 1e13;
  // Consecutive frames whose steps decide the unit; frames whose time stood still do not count.
  static constexpr int kDecidingSteps = 5;
  // A run of millisecond steps holds steady: none more than this many times another. A live
  // host's frame times jitter (Resolume's vary by about 2.5 times), a scrubbing user's seeks
  // vary far more.
  static constexpr double kSteadiness = 3.0;

  // Takes the host's time; false, the clock holding, for a time not finite or beyond kLargestTime.
  bool Set(double hostTime);
  // Weighs the step since the last frame's time; once a frame, before the frame reads the time.
  void BeginFrame();

  bool HasTime() const { return hasTime; }
  // The host's latest time in seconds; 0 before the first.
  double Seconds() const;
  bool InMilliseconds() const { return milliseconds; }

 private:
  // Extends the run of millisecond steps with this one, or starts it again; 0: no such step.
  void CountMillisecondStep(double step);

  double latest = 0.0;
  bool hasTime = false;
  double lastFrameTime = 0.0;
  bool framed = false;
  bool milliseconds = false;
  int millisecondSteps = 0;   // consecutive steady steps only milliseconds make
  double shortestStep = 0.0;  // of that run
  double longestStep = 0.0;
  int secondSteps = 0;  // consecutive steps only seconds make
};

}  // namespace ffgl
