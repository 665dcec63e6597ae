/*
 * Checks FilterClock with ticks replayed as lists of Step. A tick adds its seconds only when Drawn
 * was called before it. A tick longer than kLongestStep adds kLongestStep, and a negative tick
 * adds nothing.
 */
#include <gtest/gtest.h>

#include <vector>

#include "adapters/obs/FilterClock.h"

namespace zc::obs {
namespace {

struct Step {
  double seconds;
  bool drawn;  // whether the filter drew a frame before this tick
};

struct ClockCase {
  const char* what;
  std::vector<Step> steps;
  double expected;
};

class FilterClockTest : public testing::TestWithParam<ClockCase> {};

TEST_P(FilterClockTest, CountsOnlyDrawnVideo) {
  FilterClock clock;
  for (const Step& step : GetParam().steps) {
    // Drawn comes before Tick, the order in which FramesInStep in the OBS test also replays
    // renders.
    if (step.drawn) clock.Drawn();
    clock.Tick(step.seconds);
  }
  EXPECT_DOUBLE_EQ(clock.Now(), GetParam().expected) << GetParam().what;
}

INSTANTIATE_TEST_SUITE_P(
    Ticks, FilterClockTest,
    testing::Values(
        ClockCase{"starts at zero before its first frame", {{0.0625, false}, {0.0625, false}}, 0.0},
        ClockCase{
            "follows the ticks while drawn", {{0.5, false}, {0.0625, true}, {0.125, true}}, 0.1875},
        ClockCase{"holds while its scene is not shown",
                  {{0.0625, true}, {0.0625, false}, {0.0625, false}, {0.0625, true}},
                  0.125},
        ClockCase{"takes a stall as one long step",
                  {{0.0625, true}, {3.0, true}, {0.0625, true}},
                  0.0625 + FilterClock::kLongestStep + 0.0625},
        ClockCase{"ignores a tick that goes back", {{0.0625, true}, {-1.0, true}}, 0.0625}),
    [](const testing::TestParamInfo<ClockCase>& info) {
      // The names use the index because the descriptions hold spaces, which gtest's parameter
      // names cannot.
      return "Case" + std::to_string(info.index);
    });

}  // namespace
}  // namespace zc::obs
