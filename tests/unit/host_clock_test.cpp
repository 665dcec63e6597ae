#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "plugin/ffgl/HostClock.h"

namespace ffgl {
namespace {

// What hosts were seen to send on their first frames.
constexpr double kResolumeGarbage = -6.27744e+66;
constexpr double kFfmpegGarbage = -3.7e20;
constexpr double kInfinity = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();
// Beyond any clock: more than three millennia in milliseconds.
constexpr double kAbsurd = 1e14;

bool IsGarbage(double sent) {
  return std::isnan(sent) || std::fabs(sent) == kInfinity || std::fabs(sent) == kAbsurd ||
         sent == kResolumeGarbage || sent == kFfmpegGarbage;
}

// count times from start, step apart.
std::vector<double> Steady(double start, double step, int count) {
  std::vector<double> times;
  for (int i = 0; i < count; ++i) times.push_back(start + step * i);
  return times;
}

// Every part in turn, each continuing from where the one before ended.
std::vector<double> Then(std::vector<double> first, const std::vector<double>& next) {
  first.insert(first.end(), next.begin(), next.end());
  return first;
}

struct ClockCase {
  const char* name;
  std::vector<double> sent;  // one time a frame
  // Frames from msFrom up to (not including) msUntil are read in milliseconds.
  int msFrom = -1;
  int msUntil = -1;
};

// A host in seconds, with its seeks and stalls, is read as it sends; a host in milliseconds is
// read in seconds once a run of its steps decides it. Garbage is not taken: the clock holds.
TEST(HostClock, ReadsEachHostInSeconds) {
  const std::vector<double> resolume = {kResolumeGarbage, kResolumeGarbage, 57945.2, 58008.0,
                                        58101.1,          58192.7,          58240.6, 58278.8,
                                        58340.1,          58401.9,          58440.0};
  const ClockCase cases[] = {
      {"seconds at 24 frames a second", Steady(3.0, 1.0 / 24.0, 40)},
      {"seconds at 60 frames a second", Steady(1000.0, 1.0 / 60.0, 40)},
      {"seconds at 240 frames a second", Steady(0.0, 1.0 / 240.0, 40)},
      {"seconds at 15 frames a second, from a negative time", Steady(-2.0, 1.0 / 15.0, 40)},
      {"seconds stalling once for a second",
       Then(Steady(5.0, 1.0 / 60.0, 10), Steady(6.25, 1.0 / 60.0, 10))},
      {"seconds stalling once for five seconds",
       Then(Steady(5.0, 1.0 / 60.0, 10), Steady(10.25, 1.0 / 60.0, 10))},
      {"seconds stalling four times in a row",
       Then(Then(Steady(5.0, 1.0 / 30.0, 5), Steady(8.0, 2.5, 4)), Steady(17.0, 1.0 / 30.0, 10))},
      {"seconds seeking forward and back",
       Then(Then(Then(Steady(1.0, 0.02, 8), Steady(90.0, 0.02, 3)), Steady(40.0, 0.02, 3)),
            Steady(600.0, 0.02, 8))},
      {"seconds seeking forward by 10 s, with a frame between seeks",
       {1.0, 11.0, 11.02, 21.02, 21.04, 31.04, 31.06, 41.06, 41.08, 51.08, 51.1, 61.1, 61.12}},
      {"seconds scrubbed through, a seek every frame",
       {1.0, 4.0, 21.0, 26.0, 86.0, 94.0, 96.5, 136.5, 139.5, 149.5, 154.0, 154.02, 154.04}},
      {"seconds standing still", Steady(7.5, 0.0, 12)},
      {"seconds at 1 frame a second", Steady(0.0, 1.0, 12)},
      {"seconds at 2 frames a second", Steady(0.0, 0.5, 12)},
      {"milliseconds from Resolume, garbage first", resolume, 7, 99},
      {"milliseconds at 60 frames a second", Steady(0.0, 1000.0 / 60.0, 20), 5, 99},
      {"milliseconds at 15 frames a second", Steady(120.0, 1000.0 / 15.0, 20), 5, 99},
      {"milliseconds at 500 frames a second", Steady(0.0, 2.0, 10), 5, 99},
      {"milliseconds at 1 frame a second", Steady(0.0, 1000.0, 10), 5, 99},
      {"milliseconds standing still before they run",
       Then(Steady(40.0, 0.0, 6), Steady(40.0, 40.0, 8)), 11, 99},
      {"milliseconds standing still between steps",
       {0.0, 0.0, 33.0, 33.0, 66.0, 66.0, 99.0, 99.0, 132.0, 132.0, 165.0, 165.0, 198.0},
       10,
       99},
      {"milliseconds stalling, paused and going back once they are known",
       Then(Then(Then(Steady(0.0, 40.0, 8), Steady(4000.0, 0.0, 4)), Steady(9000.0, 40.0, 4)),
            Steady(200.0, 40.0, 6)),
       5, 99},
      {"milliseconds stalling before they are known",
       Then(Steady(0.0, 16.0, 4), Steady(3000.0, 16.0, 8)), 9, 99},
      {"seconds skimmed forward by 10 s a frame, then played",
       Then(Steady(0.0, 10.0, 8), Steady(80.01, 0.01, 10)), 5, 13},
      {"garbage first from ffmpeg", Then({kFfmpegGarbage}, Steady(0.0, 40.0, 10)), 6, 99},
      {"garbage among seconds",
       {1.0, 1.02, kNaN, 1.06, kInfinity, -kInfinity, 1.12, kAbsurd, -kAbsurd, kResolumeGarbage,
        1.2}},
      {"garbage among milliseconds",
       Then(Steady(100.0, 20.0, 8), {kNaN, 280.0, kFfmpegGarbage, 320.0, 340.0}), 5, 99},
  };
  for (const ClockCase& c : cases) {
    SCOPED_TRACE(c.name);
    HostClock clock;
    EXPECT_FALSE(clock.HasTime());
    EXPECT_EQ(clock.Seconds(), 0.0);
    double held = 0.0;
    bool any = false;
    for (int frame = 0; frame < static_cast<int>(c.sent.size()); ++frame) {
      SCOPED_TRACE(::testing::Message() << "frame " << frame);
      const double sent = c.sent[static_cast<std::size_t>(frame)];
      EXPECT_EQ(clock.Set(sent), !IsGarbage(sent));
      if (!IsGarbage(sent)) {
        held = sent;
        any = true;
      }
      clock.BeginFrame();
      const bool ms = frame >= c.msFrom && frame < c.msUntil;
      EXPECT_EQ(clock.InMilliseconds(), ms);
      EXPECT_EQ(clock.HasTime(), any);
      EXPECT_EQ(clock.Seconds(), ms ? held / 1000.0 : held);
    }
  }
}

// The unit is judged at frames only: times set between frames are read in the unit of the frame
// before, and a host that sets its time more than once a frame is judged by each frame's last.
TEST(HostClock, JudgesTheStepsBetweenFramesOnly) {
  HostClock clock;
  for (int frame = 0; frame < 8; ++frame) {
    ASSERT_TRUE(clock.Set(500.0 + 40.0 * frame - 0.3));
    ASSERT_TRUE(clock.Set(500.0 + 40.0 * frame));
    clock.BeginFrame();
  }
  ASSERT_TRUE(clock.InMilliseconds());
  ASSERT_TRUE(clock.Set(900.0));
  EXPECT_EQ(clock.Seconds(), 0.9);
  EXPECT_FALSE(clock.Set(kNaN));
  EXPECT_EQ(clock.Seconds(), 0.9);
}

}  // namespace
}  // namespace ffgl
