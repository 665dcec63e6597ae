/*
 * Checks how pass sizes and steps are derived: a fraction of the viewport capped at a pixel
 * budget, the pre-pass target size, the state pass time step with its reset rule, and the echo
 * interval chosen from a delay or the effect's setting.
 */
#include <gtest/gtest.h>

#include "pipeline/FrameGeometry.h"

namespace zc {
namespace {

::testing::AssertionResult IsSize(PassSize size, int width, int height) {
  // An AssertionResult lets a failure print both the size it got and the size it wanted.
  if (size.width == width && size.height == height) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << size.width << "x" << size.height << ", want " << width << "x" << height;
}

TEST(PassSizes, FractionOfTheViewportWithinFullHd) {
  struct Case {
    int width;
    int height;
    float scale;
    int wantWidth;
    int wantHeight;
  };
  const Case cases[] = {
      {1920, 1080, 0.5f, 960, 540},    // echo default
      {1921, 1081, 0.5f, 961, 541},    // halves round away from zero
      {3840, 2160, 1.0f, 1920, 1080},  // state at 4K: exactly the limit
      {4000, 3000, 1.0f, 1662, 1247},  // shrunk by sqrt(2073600 / 12e6), truncated
      {5000, 100, 1.0f, 5000, 100},    // wide but within the pixel limit
      {10, 10, 0.5f, 8, 8},            // at least 8 a side
      {640, 480, 0.25f, 160, 120},
  };
  for (const Case& c : cases)
    EXPECT_TRUE(IsSize(fractionSize(c.width, c.height, c.scale), c.wantWidth, c.wantHeight))
        << c.width << "x" << c.height << " at " << c.scale;
}

TEST(PassSizes, PreTarget) {
  struct Case {
    const char* what;
    int renderWidth;
    int renderHeight;
    int viewportHeight;
    float renderScale;
    PreSizing sizing;
    int wantWidth;
    int wantHeight;
  };
  // A default-constructed PreSizing is the standard sizing used by most cases.
  const PreSizing standard;
  // The cases show that a budget below 4096 pixels is raised to it: 85x48 = 4080. Nonzero last two
  // fields give a fixed size regardless of the render size.
  const Case cases[] = {
      {"1920x1080: raised to 720 rows", 1920, 1080, 1080, 1.0f, standard, 1280, 720},
      {"1280x720: small, full size", 1280, 720, 720, 1.0f, standard, 1280, 720},
      {"3840x2160: within the budget", 3840, 2160, 2160, 1.0f, standard, 1357, 763},
      {"75% of 1080 rows", 1440, 810, 1080, 0.75f, standard, 1280, 720},
      {"1920x1440: half is already tall", 1920, 1440, 1440, 1.0f, standard, 960, 720},
      {"tiny viewport: render minimum", 16, 16, 10, 1.0f, standard, 16, 16},
      {"budget never below 4096", 1920, 1080, 1080, 1.0f, {0.5f, 1000.0, 0, 0}, 85, 48},
      {"fixed size", 3840, 2160, 2160, 1.0f, {0.5f, 1036800.0, 300, 200}, 300, 200},
  };
  for (const Case& c : cases)
    EXPECT_TRUE(
        IsSize(preSize(c.renderWidth, c.renderHeight, c.viewportHeight, c.renderScale, c.sizing),
               c.wantWidth, c.wantHeight))
        << c.what;
}

// A reset happens when there is no clock, the target is fresh, the clock went back, or the gap is
// over 1 s; reset steps use 1/60. Otherwise dt is clamped to 1/240..1/15, so a standing clock
// gives 1/240 here, unlike frameStep, which gives 1/60.
TEST(PassSizes, StateStep) {
  struct Case {
    const char* what;
    double clock;
    double now;
    bool fresh;
    bool reset;
    float dt;
  };
  const Case cases[] = {
      {"no clock yet", -1.0, 5.0, false, true, 1.0f / 60.0f},
      {"fresh target", 5.0, 5.01, true, true, 1.0f / 60.0f},
      {"clock went back", 5.0, 4.0, false, true, 1.0f / 60.0f},
      {"gap over 1 s", 5.0, 6.001, false, true, 1.0f / 60.0f},
      {"gap of exactly 1 s", 5.0, 6.0, false, false, 1.0f / 15.0f},
      {"time standing still", 5.0, 5.0, false, false, 1.0f / 240.0f},
      {"ordinary step", 5.0, 5.02, false, false, 0.02f},
  };
  for (const Case& c : cases) {
    const StateStep step = stateStep(c.clock, c.now, c.fresh);
    EXPECT_EQ(step.reset, c.reset) << c.what;
    // A tolerance is used because dt comes from a difference of double times narrowed to float.
    EXPECT_NEAR(step.dt, c.dt, 1e-6f) << c.what;
  }
}

TEST(PassSizes, EchoIntervalFromDelayOrTheEffectsSetting) {
  const float zero = 0.0f;
  const float half = 0.5f;
  // With no delay, the effect's own setting is used. A delay of zero gives 0.02, and a nonzero
  // delay is used as it is.
  EXPECT_FLOAT_EQ(echoInterval(nullptr, 0.1f), 0.1f);
  EXPECT_FLOAT_EQ(echoInterval(&zero, 0.1f), 0.02f);
  EXPECT_FLOAT_EQ(echoInterval(&half, 0.1f), 0.5f);
}

}  // namespace
}  // namespace zc
