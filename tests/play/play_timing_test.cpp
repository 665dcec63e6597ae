#include <gtest/gtest.h>

#include <vector>

#include "host/play/PlayTiming.h"

namespace zc::host {
namespace {

TEST(PlayClock, FollowsTheRealTimeOrAFixedStepAFrameAheadAndHoldsTheFrameShownWhilePaused) {
  PlayClock real;
  EXPECT_DOUBLE_EQ(real.Advance(0.0), 0.0);
  EXPECT_DOUBLE_EQ(real.Advance(0.25), 0.0);
  EXPECT_DOUBLE_EQ(real.Next(), 0.25) << "the next frame follows as this one did the last";
  EXPECT_DOUBLE_EQ(real.Advance(0.1), 0.25);
  real.TogglePause();
  EXPECT_TRUE(real.Paused());
  // A frame drawn while paused, for a control's change, is of the moment the pause froze.
  EXPECT_DOUBLE_EQ(real.Advance(1.0), 0.25);
  EXPECT_DOUBLE_EQ(real.Next(), 0.25);
  EXPECT_DOUBLE_EQ(real.Advance(1.0), 0.25);
  real.TogglePause();
  EXPECT_DOUBLE_EQ(real.Advance(0.5), 0.35) << "time goes on from where it stood";
  EXPECT_DOUBLE_EQ(real.Advance(0.5), 0.85);

  PlayClock stepped(1.0 / 4.0);
  EXPECT_DOUBLE_EQ(stepped.Advance(3.0), 0.0);
  EXPECT_DOUBLE_EQ(stepped.Advance(0.001), 0.25);
  EXPECT_DOUBLE_EQ(stepped.Next(), 0.5);
}

TEST(FrameRate, CountsOnlyFramesThePluginDrewOneAfterAnother) {
  FrameRate rate;
  double seconds = 100.0;
  // Ten frames drawn 0.1 s apart, then two seconds of the window alone at 100 frames a second, as
  // while paused, then a frame drawn for a change after them.
  for (int frame = 0; frame < 10; ++frame) rate.Frame(seconds += 0.1, true);
  EXPECT_NEAR(rate.Recent(), 10.0, 1e-9);
  for (int frame = 0; frame < 200; ++frame) rate.Frame(seconds += 0.01, false);
  rate.Frame(seconds += 0.01, true);
  EXPECT_EQ(rate.Drawn(), 11);
  EXPECT_NEAR(rate.Mean(), 10.0, 1e-9);
  EXPECT_NEAR(rate.Recent(), 10.0, 1e-9) << "held while nothing is drawn";
  // Drawn frames one after another at a new pace, as while a control is dragged: counted.
  for (int frame = 0; frame < 20; ++frame) rate.Frame(seconds += 0.05, true);
  EXPECT_NEAR(rate.Recent(), 20.0, 1e-9);
  EXPECT_NEAR(rate.Mean(), 29.0 / 1.9, 1e-9);
  EXPECT_EQ(FrameRate().Mean(), 0.0);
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

TEST(RecordingPace, FillsTheRecordingWithEachFrameUntilTheNextSoThatItLastsItsHostTime) {
  // Host times of a clock stepped by 1/30 s, added up as the clock does.
  std::vector<double> stepped{0.0};
  for (int frame = 1; frame < 4; ++frame) stepped.push_back(stepped.back() + 1.0 / 30.0);
  struct Case {
    const char* what;
    double rate;
    std::vector<double> shown;
    double end;
    std::vector<int> writes;  // for each frame shown, of the frame before it
    int endWrites;
  };
  const Case cases[] = {
      {"a window slower than the recording", 10.0, {0.0, 0.25, 0.3, 1.0}, 1.05, {0, 3, 0, 7}, 1},
      {"a window faster than the recording", 10.0, {3.0, 3.02, 3.05, 3.11}, 3.2, {0, 1, 0, 1}, 0},
      {"a clock stepped at the recording's rate",
       30.0,
       stepped,
       stepped.back() + 1.0 / 30.0,
       {0, 1, 1, 1},
       1},
      {"one frame, ended at once while paused", 30.0, {2.0}, 2.0, {0}, 1},
      {"nothing shown", 30.0, {}, 1.0, {}, 0},
  };
  for (const Case& test : cases) {
    RecordingPace pace(test.rate);
    std::vector<int> writes;
    for (double time : test.shown) writes.push_back(pace.Show(time));
    EXPECT_EQ(writes, test.writes) << test.what;
    EXPECT_EQ(pace.End(test.end), test.endWrites) << test.what;
  }
}

}  // namespace
}  // namespace zc::host
