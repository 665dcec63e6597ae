// The demo clip the host feeds when no media is given.
#include "host/media/DemoFigure.h"
#include "tests/plugin/PluginFixture.h"

namespace zc::test {
namespace {

// Same arguments must give identical bytes, and a later time must give different ones.
TEST(DemoFigure, AKeyedFigureThatMovesAndNothingElse) {
  const host::Image frame = host::DemoFigure(160, 90, 0.3);
  EXPECT_EQ(frame.rgba, host::DemoFigure(160, 90, 0.3).rgba) << "not a function of its arguments";
  EXPECT_NE(frame.rgba, host::DemoFigure(160, 90, 0.6).rgba) << "the figure does not move";
  EXPECT_TRUE(IsValidPremultiplied(frame, 0.0));

  // (80, 38) is on the middle column of a 160-wide frame, where the torso must be fully opaque.
  EXPECT_EQ(frame.Pixel(80, 38)[3], 255) << "no torso in the middle";
  int soft = 0;
  for (int y = 0; y < frame.height; ++y) {
    EXPECT_EQ(frame.Pixel(0, y)[3], 0) << "left edge, row " << y;
    EXPECT_EQ(frame.Pixel(frame.width - 1, y)[3], 0) << "right edge, row " << y;
    // Counts partly covered pixels: alpha 128 gives 128 % 255 = 128 and counts, while 0 and 255
    // both give 0 and do not.
    for (int x = 0; x < frame.width; ++x) soft += frame.Pixel(x, y)[3] % 255 != 0;
  }
  EXPECT_GT(soft, 50) << "the matte has no anti-aliased edge";
}

}  // namespace
}  // namespace zc::test
