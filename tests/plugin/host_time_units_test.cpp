// Hosts that send their time in milliseconds, and garbage on their first frames, draw what a
// host in seconds draws.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "tests/plugin/PluginFixture.h"

namespace zc::test {
namespace {

using host::InstanceOptions;

constexpr int kWidth = 96;
constexpr int kHeight = 54;
// Sent by Resolume on its first frames.
constexpr double kGarbage = -6.27744e+66;

using Pictures = std::vector<std::vector<std::uint8_t>>;

class HostTimeUnits : public PluginGlTest {
 protected:
  // The pictures of one instance sent these times, one list a frame (empty: none that frame).
  // The figure stands still, so that what the instance keeps from frame to frame settles at once
  // and each picture shows the time alone: the arcs' pattern changes Flicker times a second.
  Pictures Render(const std::vector<std::vector<double>>& sent) {
    Pictures pictures;
    auto instance = Instantiate(InstanceOptions{kWidth, kHeight});
    if (!instance || !instance->SetParameter("Flicker", 40.0f)) return pictures;
    for (const std::vector<double>& times : sent) {
      for (double time : times) EXPECT_EQ(instance->SetTime(time), time != kGarbage);
      EXPECT_TRUE(instance->Process(host::DemoFigure(kWidth, kHeight, 0.5)));
      pictures.push_back(instance->ReadOutput().rgba);
    }
    ExpectNoGlErrors();
    return pictures;
  }
};

// The steps of Resolume's report, 38 to 93 ms a frame, then 60 frames a second.
std::vector<double> Milliseconds() {
  std::vector<double> times = {57945.2, 58008.0, 58101.1, 58192.7, 58240.6, 58278.8};
  while (times.size() < 40) times.push_back(times.back() + 16.5);
  return times;
}

// From the frame at which the clock has judged the milliseconds (the fifth step, two garbage
// frames in), a host in milliseconds draws the same bytes as a host in seconds; the garbage sent
// first changes nothing.
TEST_F(HostTimeUnits, AHostInMillisecondsDrawsWhatAHostInSecondsDraws) {
  constexpr std::size_t kGarbageFrames = 2;
  constexpr std::size_t kJudged = kGarbageFrames + 5;
  const std::vector<double> ms = Milliseconds();
  std::vector<std::vector<double>> inSeconds(kGarbageFrames, {ms.front() / 1000.0});
  std::vector<std::vector<double>> inMilliseconds(kGarbageFrames, {kGarbage});
  std::vector<std::vector<double>> silentFirst(kGarbageFrames);
  for (double time : ms) {
    inSeconds.push_back({time / 1000.0});
    inMilliseconds.push_back({time});
    silentFirst.push_back({time});
  }
  const Pictures seconds = Render(inSeconds);
  const Pictures milliseconds = Render(inMilliseconds);
  ASSERT_EQ(seconds.size(), inSeconds.size());
  ASSERT_EQ(milliseconds.size(), inSeconds.size());
  EXPECT_EQ(Render(silentFirst), milliseconds) << "the garbage changed a picture";

  int changes = 0;
  for (std::size_t frame = kJudged; frame < seconds.size(); ++frame) {
    EXPECT_EQ(milliseconds[frame], seconds[frame]) << "frame " << frame;
    changes += seconds[frame] != seconds[frame - 1] ? 1 : 0;
  }
  EXPECT_GT(changes, 15) << "the pictures hardly change with the time";
}

}  // namespace
}  // namespace zc::test
