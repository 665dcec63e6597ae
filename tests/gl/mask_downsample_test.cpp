#include <cmath>
#include <string>

#include "tests/gl/PassTest.h"
#include "tests/reference/MaskReference.h"

namespace zc::test {
namespace {

using reference::Image;
using reference::MaskMode;
using reference::Point;
using reference::Vec4;

constexpr int kAllocatedWidth = 56;
constexpr int kAllocatedHeight = 36;
constexpr int kVisibleWidth = 50;
constexpr int kVisibleHeight = 30;
constexpr int kFieldWidth = 32;
constexpr int kFieldHeight = 20;
constexpr Vec2 kMaxUV{static_cast<float>(kVisibleWidth) / kAllocatedWidth,
                      static_cast<float>(kVisibleHeight) / kAllocatedHeight};
constexpr Vec2 kFieldTexel{1.0f / kFieldWidth, 1.0f / kFieldHeight};

// A rectangle in input pixels.
struct Box {
  double x0, x1, y0, y1;
  bool Contains(double x, double y) const { return x >= x0 && x < x1 && y >= y0 && y < y1; }
};

// Transparent, yet carrying bright colour.
constexpr Box kHole{20, 32, 8, 22};
// Almost transparent, bright once un-premultiplied.
constexpr Box kFaint{36, 44, 8, 22};
constexpr double kFaintAlpha = 0.003;

// Premultiplied input: varying alpha and straight luma across the keys, the hole, the faint
// patch, a transparent black band, and opaque white outside the visible part.
Image MakeInput() {
  return reference::Render(kAllocatedWidth, kAllocatedHeight, [](Point p) {
    const double x = p.u * kAllocatedWidth;
    const double y = p.v * kAllocatedHeight;
    if (x >= kVisibleWidth || y >= kVisibleHeight) return Vec4{1, 1, 1, 1};
    if (kHole.Contains(x, y)) return Vec4{0.9, 0.8, 0.7, 0.0};
    if (kFaint.Contains(x, y)) return Vec4{0.9, 0.9, 0.9, 1.0} * kFaintAlpha;
    const double alpha = y > 26 ? 0.0 : 0.2 + 0.4 * (1.0 + std::sin(0.17 * x + 0.11 * y));
    const Vec4 straight{0.5 + 0.5 * std::sin(0.3 * x), 0.5 + 0.5 * std::cos(0.23 * y),
                        0.5 + 0.5 * std::sin(0.07 * x * y), 1.0};
    return straight * alpha;
  });
}

// Float input: llvmpipe filters 8-bit textures with coarse weights, which would bury the
// formula under filter error at these arbitrary tap positions.
class MaskDownsampleTest : public PassTest {
 protected:
  void SetUp() override {
    PassTest::SetUp();
    UseProgram(MaskDownsampleText());
    MakeTarget(kFieldWidth, kFieldHeight, GL_RGBA16F);
    texture = Upload(input, GL_RGBA32F);
  }

  Image Run(MaskMode mode, float lumaKey) {
    RunMaskDownsample(program, quad, target, texture, kMaxUV, kFieldTexel, static_cast<float>(mode),
                      lumaKey);
    return Result();
  }

  Image input = MakeInput();
  GLuint texture = 0;
};

struct DownsampleCase {
  const char* name;
  MaskMode mode;
  float lumaKey;
};

class MaskDownsampleCaseTest : public MaskDownsampleTest,
                               public ::testing::WithParamInterface<DownsampleCase> {};

TEST_P(MaskDownsampleCaseTest, MatchesReferenceOverTheVisiblePart) {
  const DownsampleCase& c = GetParam();
  const Image result = Run(c.mode, c.lumaKey);
  const Image expected =
      reference::MaskDownsample(input, {kMaxUV.x, kMaxUV.y}, {kFieldTexel.x, kFieldTexel.y}, c.mode,
                                c.lumaKey, kFieldWidth, kFieldHeight);
  ExpectImagesNear(result, expected, kHalfAbsolute, kHalfRelative);
}

INSTANTIATE_TEST_SUITE_P(Modes, MaskDownsampleCaseTest,
                         ::testing::Values(DownsampleCase{"alpha", MaskMode::kAlpha, 0.4f},
                                           DownsampleCase{"lumaKey", MaskMode::kLumaKey, 0.4f},
                                           DownsampleCase{"darkLumaKey", MaskMode::kLumaKey, 0.02f},
                                           DownsampleCase{"fullFrame", MaskMode::kFullFrame, 0.4f}),
                         [](const auto& info) { return std::string(info.param.name); });

// Calls check(texel) for every field texel whose taps all lie well inside box.
template <typename Check>
int ForEachTexelInside(const Image& field, Box box, Check check) {
  int count = 0;
  for (int j = 0; j < kFieldHeight; ++j) {
    for (int i = 0; i < kFieldWidth; ++i) {
      const double x = (i + 0.5) * kVisibleWidth / kFieldWidth;
      const double y = (j + 0.5) * kVisibleHeight / kFieldHeight;
      if (!box.Contains(x - 2, y - 2) || !box.Contains(x + 2, y + 2)) continue;
      ++count;
      check(field.Texel(i, j));
    }
  }
  return count;
}

// With a key this dark even black would pass it: only the alpha test keeps transparent
// pixels out, and the faint patch counts for its straight colour.
TEST_F(MaskDownsampleTest, LumaKeySkipsTransparentPixelsAndJudgesStraightColour) {
  const Image field = Run(MaskMode::kLumaKey, 0.02f);
  EXPECT_GT(ForEachTexelInside(field, kHole, [](Vec4 t) { EXPECT_EQ(t.r, 0.0); }), 4);
  EXPECT_GT(ForEachTexelInside(field, kFaint, [](Vec4 t) { EXPECT_EQ(t.r, 1.0); }), 4);
}

TEST_F(MaskDownsampleTest, FullFrameCoversEveryTexel) {
  const Image field = Run(MaskMode::kFullFrame, 0.4f);
  for (int j = 0; j < kFieldHeight; ++j)
    for (int i = 0; i < kFieldWidth; ++i) EXPECT_EQ(field.Texel(i, j).r, 1.0) << i << ", " << j;
}

}  // namespace
}  // namespace zc::test
