#include <algorithm>
#include <string>

#include "tests/gl/PassTest.h"
#include "tests/reference/StabiliserReference.h"

namespace zc::test {
namespace {

using reference::Image;
using reference::Point;
using reference::Vec4;

constexpr int kWidth = 24;
constexpr int kHeight = 16;
constexpr int kFadingColumn = 18;  // columns 18..20: the alpha all but vanishes

Vec4 Premultiplied(Vec4 straight, double alpha) {
  return Vec4{straight.r * alpha, straight.g * alpha, straight.b * alpha, alpha};
}

const Vec4 kPreviousColour{0.9, 0.1, 0.2, 1.0};

// Column bands: a small flicker, a large step, steps sweeping the ramp, a fading edge whose
// colour differs from last frame's, and transparent black in both frames.
Image MakeInput() {
  return reference::Render(kWidth, kHeight, [](Point p) {
    const int x = static_cast<int>(p.u * kWidth);
    const Vec4 straight{0.3 + 0.6 * p.v, 0.5, 0.9 - 0.5 * p.v, 1.0};
    if (x < 6) return Premultiplied(straight, 0.6);
    if (x < 12) return Premultiplied(straight, 0.9);
    if (x < kFadingColumn) return Premultiplied(straight, 0.1 + 0.45 * p.v);
    if (x < 21) return Premultiplied({1, 1, 1, 1}, 0.015);
    return Vec4{};
  });
}

Image MakePrevious() {
  return reference::Render(kWidth, kHeight, [](Point p) {
    const int x = static_cast<int>(p.u * kWidth);
    if (x < 6) return Premultiplied({0.2, 0.7, 0.4, 1}, 0.55);
    if (x < kFadingColumn) return Premultiplied({0.6, 0.3, 0.8, 1}, 0.1);
    if (x < 21) return Premultiplied(kPreviousColour, 0.1);
    return Vec4{};
  });
}

struct StabiliserCase {
  const char* name;
  float amin;
  float warm;
  bool passesAlpha;  // the output alpha is the input's
};

class StabiliserTest : public PassTest {
 protected:
  Image Run(float amin, float warm) {
    UseProgram(StabiliserText());
    MakeTarget(kWidth, kHeight, GL_RGBA8);
    const GLuint inputTexture = Upload(input, GL_RGBA8);
    const GLuint previousTexture = Upload(previous, GL_RGBA8);
    RunStabiliser(program, quad, target, inputTexture, {1.0f, 1.0f}, previousTexture, amin, warm);
    return Result();
  }

  Image input = MakeInput();
  Image previous = MakePrevious();
};

class StabiliserCaseTest : public StabiliserTest,
                           public ::testing::WithParamInterface<StabiliserCase> {};

TEST_P(StabiliserCaseTest, MatchesReference) {
  const StabiliserCase& c = GetParam();
  const Image result = Run(c.amin, c.warm);
  ExpectImagesNear(result, reference::Stabiliser(input, previous, c.amin, c.warm > 0.5f),
                   kByteAbsolute, 0.0);
  if (!c.passesAlpha) return;
  for (int j = 0; j < kHeight; ++j)
    for (int i = 0; i < kWidth; ++i)
      EXPECT_NEAR(result.Texel(i, j).a, input.Texel(i, j).a, kByteAbsolute) << i << ", " << j;
}

INSTANTIATE_TEST_SUITE_P(WarmUpAndRates, StabiliserCaseTest,
                         ::testing::Values(StabiliserCase{"smoothing", 0.28f, 1.0f, false},
                                           StabiliserCase{"warmingUp", 0.28f, 0.0f, true},
                                           StabiliserCase{"fullRate", 1.0f, 1.0f, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(StabiliserTest, VanishingAlphaKeepsThePreviousColour) {
  const Image result = Run(0.28f, 1.0f);
  for (int j = 0; j < kHeight; ++j) {
    const Vec4 t = result.Texel(kFadingColumn + 1, j);
    ASSERT_GT(t.a, 0.05);
    EXPECT_NEAR(t.r, kPreviousColour.r * t.a, kByteAbsolute);
    EXPECT_NEAR(t.g, kPreviousColour.g * t.a, kByteAbsolute);
    EXPECT_NEAR(t.b, kPreviousColour.b * t.a, kByteAbsolute);
  }
}

// Still input after a change, from one 8-bit level away up to far: alpha one level short
// inside the body, a trace of 1/255 where a soft edge passed, small and large steps both ways,
// and colour that differs where the alpha all but vanished.
Image MakeStillInput() {
  return reference::Render(kWidth, kHeight, [](Point p) {
    const int x = static_cast<int>(p.u * kWidth);
    const Vec4 straight{0.3 + 0.6 * p.v, 0.5, 0.9 - 0.5 * p.v, 1.0};
    if (x < 14) return Premultiplied(straight, 1.0);
    if (x < 18) return Premultiplied(straight, 0.01 + 0.06 * p.v);
    return Vec4{};
  });
}

Image MakeEarlierFrame(const Image& still) {
  return reference::Render(kWidth, kHeight, [&](Point p) {
    const int x = static_cast<int>(p.u * kWidth);
    const int y = static_cast<int>(p.v * kHeight);
    const Vec4 s = still.Texel(x, y);
    const double levels[] = {-1, -2, -20, -100, 3, 1};
    const double alpha = std::clamp(s.a + levels[x % 6] / 255.0, 0.0, 1.0);
    if (x < 14) return s * (alpha / s.a);
    if (x < 18) return Premultiplied(kPreviousColour, alpha);
    return Premultiplied(kPreviousColour, (y % 3 + 1) / 255.0);
  });
}

TEST_F(StabiliserTest, AStillInputIsReachedExactly) {
  UseProgram(StabiliserText());
  Image still = MakeStillInput();
  Image earlier = MakeEarlierFrame(still);
  const GLuint stillTexture = Upload(still, GL_RGBA8);
  const GLuint earlierTexture = Upload(earlier, GL_RGBA8);
  // amin at 30 and 60 frames per second with the default Edge_Smooth, and the smallest any
  // setting gives (Edge_Smooth 1 at 240 frames per second).
  for (float amin : {0.48f, 0.28f, 0.026f}) {
    SCOPED_TRACE(::testing::Message() << "amin " << amin);
    const Image settled = RunFrames(
        kWidth, kHeight, GL_RGBA8, earlierTexture, 64,
        [&](const RenderTarget& into, GLuint previous) {
          RunStabiliser(program, quad, into, stillTexture, {1.0f, 1.0f}, previous, amin, 1.0f);
        });
    ExpectImagesNear(settled, still, 0.0, 0.0);
  }
}

}  // namespace
}  // namespace zc::test
