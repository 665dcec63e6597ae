#include <gtest/gtest.h>

#include "host/play/PlayTiming.h"

namespace zc::host {
namespace {

TEST(HostClock, FollowsTheRealTimeOrAFixedStepAFrameAheadAndStandsStillWhilePaused) {
  HostClock real;
  EXPECT_DOUBLE_EQ(real.Advance(0.0), 0.0);
  EXPECT_DOUBLE_EQ(real.Advance(0.25), 0.0);
  EXPECT_DOUBLE_EQ(real.Next(), 0.25) << "the next frame follows as this one did the last";
  EXPECT_DOUBLE_EQ(real.Advance(0.1), 0.25);
  real.TogglePause();
  EXPECT_TRUE(real.Paused());
  EXPECT_DOUBLE_EQ(real.Advance(1.0), 0.35);
  EXPECT_DOUBLE_EQ(real.Advance(1.0), 0.35);
  real.TogglePause();
  EXPECT_DOUBLE_EQ(real.Advance(0.5), 0.35);
  EXPECT_DOUBLE_EQ(real.Advance(0.5), 0.85);

  HostClock stepped(1.0 / 4.0);
  EXPECT_DOUBLE_EQ(stepped.Advance(3.0), 0.0);
  EXPECT_DOUBLE_EQ(stepped.Advance(0.001), 0.25);
  EXPECT_DOUBLE_EQ(stepped.Next(), 0.5);
}

TEST(TapTempo, GivesTheMeanGapOfASeriesAndStartsANewOneAfterAPause) {
  TapTempo tempo;
  EXPECT_FALSE(tempo.Tap(10.0));
  EXPECT_DOUBLE_EQ(*tempo.Tap(10.5), 120.0);
  EXPECT_DOUBLE_EQ(*tempo.Tap(11.1), 60.0 * 2 / 1.1);
  EXPECT_DOUBLE_EQ(tempo.BarStart(), 10.0);
  // Longer than kForgetSeconds after the last tap: a new series, its first tap a new bar.
  EXPECT_FALSE(tempo.Tap(11.1 + TapTempo::kForgetSeconds + 0.1));
  EXPECT_DOUBLE_EQ(tempo.BarStart(), 11.1 + TapTempo::kForgetSeconds + 0.1);
}

}  // namespace
}  // namespace zc::host
