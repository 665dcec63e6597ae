/*
 * Checks the frame geometry helpers against tables of cases. They cover the field height derived
 * from the output aspect, the render scale chosen from the option, the rounded render side, and
 * the clamped time step between frames.
 */
#include <gtest/gtest.h>

#include "pipeline/FrameGeometry.h"

namespace zc {
namespace {

struct FieldCase {
  int width;
  int height;
  int fieldHeight;
};

// The cases fit round(480 * height / width), clamped to 16..2048. For 1920x1080, 480 * 1080 / 1920
// = 270. For 64x33 it gives 247.5, which rounds to 248. A 0x0 output is treated as 1x1 and gives
// 480.
TEST(FrameGeometryTest, FieldHeightFollowsTheAspectWithinItsBounds) {
  const FieldCase cases[] = {
      {1920, 1080, 270},  // landscape HD
      {1080, 1920, 853},  // 853.3
      {4000, 100, 16},    // 12 raised to the minimum
      {1920, 40, 16},     // 10 raised to the minimum
      {0, 0, 480},        // sides taken as at least 1
      {1000, 1001, 480},  // 480.48
      {1000, 1002, 481},  // 480.96
      {64, 33, 248},      // 247.5: halves round away from zero
      {481, 2052, 2048},  // 2047.7: just within the bound, as it was
      {480, 2049, 2048},  // tall outputs stop at the bound
      {100, 3000, 2048},  // 14400
      {32, 2048, 2048},   // 30720, beyond what a GL texture may hold
      {128, 8192, 2048},
  };
  // Streaming the size makes a failing case identifiable.
  for (const FieldCase& c : cases)
    EXPECT_EQ(fieldHeight(c.width, c.height), c.fieldHeight) << c.width << "x" << c.height;
}

struct ScaleCase {
  const char* name;
  float option;
  // Whether the render scale parameter exists at all; when false, the option is ignored and Auto
  // applies.
  bool exists;
  int width;
  int height;
  float scale;
  int renderWidth;
  int renderHeight;
};

// Options 0 through 3 read as Auto, Full, 75% and 50%. A near value such as 1.6 acts like 2, and
// an unknown value falls back to Auto. Auto keeps scale 1 up to about 4K, then gives 0.75 at 5K
// and 0.5 at 8K. A side is never rendered below 16, so 10 * 0.5 = 5 becomes 16.
TEST(FrameGeometryTest, RenderScaleAndSize) {
  const ScaleCase cases[] = {
      {"Auto at 4K", 0, true, 3840, 2160, 1.0f, 3840, 2160},
      {"Auto just above 4K", 0, true, 4096, 2160, 1.0f, 4096, 2160},
      {"Auto at 5K", 0, true, 5120, 2880, 0.75f, 3840, 2160},
      {"Auto at 8K", 0, true, 7680, 4320, 0.5f, 3840, 2160},
      {"Auto at one pixel", 0, true, 1, 1, 1.0f, 16, 16},
      {"Full at 8K", 1, true, 7680, 4320, 1.0f, 7680, 4320},
      {"75%", 2, true, 1920, 1080, 0.75f, 1440, 810},
      {"75% from a near value", 1.6f, true, 1920, 1080, 0.75f, 1440, 810},
      {"50% of a tiny viewport", 3, true, 10, 10, 0.5f, 16, 16},
      {"unknown option is Auto", 7, true, 7680, 4320, 0.5f, 3840, 2160},
      {"no parameter is Auto", 1, false, 7680, 4320, 0.5f, 3840, 2160},
      {"no parameter at HD", 2, false, 1920, 1080, 1.0f, 1920, 1080},
  };
  for (const ScaleCase& c : cases) {
    // The same scale is applied to each side separately, so the aspect is kept up to rounding.
    const float scale = renderScaleFor(c.option, c.exists, c.width, c.height);
    EXPECT_FLOAT_EQ(scale, c.scale) << c.name;
    EXPECT_EQ(renderSide(c.width, scale), c.renderWidth) << c.name;
    EXPECT_EQ(renderSide(c.height, scale), c.renderHeight) << c.name;
  }
}

TEST(FrameGeometryTest, AutoScaleStartsAboveTheFirstReducedPixelCount) {
  // 9 799 621 pixels still render at full size, 9 799 622 are the first below it.
  EXPECT_EQ(renderScaleFor(0, true, 9799621, 1), 1.0f);
  EXPECT_LT(renderScaleFor(0, true, 9799622, 1), 1.0f);
}

TEST(FrameGeometryTest, RenderSideRoundsHalvesAwayFromZero) {
  // 1001 * 0.5 = 500.5, which rounds up to 501 rather than to the even 500.
  EXPECT_EQ(renderSide(1001, 0.5f), 501);  // 500.5
}

struct StepCase {
  const char* name;
  // A negative value means there is no earlier time; 0.0 counts as a real earlier time, as the
  // last case shows.
  double fieldClock;
  double now;
  float step;
};

// No earlier time, a standing clock and a clock running backwards all give 1/60. Other gaps are
// clamped to the range 1/240..1/15, so a one second jump gives 1/15 and a 0.001 s step gives
// 1/240.
TEST(FrameGeometryTest, FrameStep) {
  const StepCase cases[] = {
      {"no earlier time", -1.0, 5.0, 1.0f / 60.0f},
      {"standing clock", 5.0, 5.0, 1.0f / 60.0f},
      {"clock going back", 5.0, 4.0, 1.0f / 60.0f},
      {"a jump of one second", 5.0, 6.0, 1.0f / 15.0f},
      {"a tiny step", 5.0, 5.001, 1.0f / 240.0f},
      {"a normal 1/30 step", 5.0, 5.0 + 1.0 / 30.0, 1.0f / 30.0f},
      {"first time at zero", -1.0, 0.0, 1.0f / 60.0f},
      {"from zero", 0.0, 0.02, 0.02f},
  };
  for (const StepCase& c : cases) EXPECT_FLOAT_EQ(frameStep(c.fieldClock, c.now), c.step) << c.name;
}

}  // namespace
}  // namespace zc
