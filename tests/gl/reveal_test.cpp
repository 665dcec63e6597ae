/*
 * Drives the GPU reveal pass over small synthetic frames and checks it against reference::Reveal.
 * RevealTest::Run uploads the current, previous and history images as RGBA8 textures, draws the
 * pass into a fresh 24 × 16 target with the fixed texel size and threshold, and reads the result
 * back. The parameterised cases vary only decay and warm. Separate tests then check which changed
 * regions light the green channel, and that a still picture lets a stored trail fall to exactly
 * zero over 400 frames.
 */
#include <cmath>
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
constexpr Vec2 kTexel{1.0f / kWidth, 1.0f / kHeight};
// With these numbers the threshold is 0.14 − 0.066 = 0.074, the figure the alpha patch's 0.08 is
// weighed against.
constexpr float kThr = 0.14f - 0.11f * 0.6f;

Vec4 Picture(int x, int y) {
  // v stays within 0.1..0.5, so adding 0.4 to red and to green (0.8·v) keeps every changed value
  // at or under 0.9, and nothing clips in an 8-bit target.
  const double v = 0.3 + 0.2 * std::sin(0.7 * x + 0.4 * y);
  return Vec4{v, v * 0.8, 0.5, 1.0};
}

enum class Change { kNone, kLuma, kAlpha };

// A moving 5 × 4 block (luma), a 3 × 3 patch losing only alpha (0.1: it counts through the 0.8
// weight, 0.08 against 0.074), one lone changed pixel and a changed pair.
Change ChangeAt(int x, int y) {
  if (x >= 3 && x < 8 && y >= 3 && y < 7) return Change::kLuma;
  if (x >= 12 && x < 15 && y >= 9 && y < 12) return Change::kAlpha;
  if ((x == 18 && y == 3) || (y == 12 && (x == 4 || x == 5))) return Change::kLuma;
  return Change::kNone;
}

Image MakePrevious() {
  return reference::Render(kWidth, kHeight, [](Point p) {
    // Truncating u·width and v·height turns the sample point into the integer pixel indices that
    // Picture and ChangeAt expect.
    return Picture(static_cast<int>(p.u * kWidth), static_cast<int>(p.v * kHeight));
  });
}

Image MakeCurrent() {
  return reference::Render(kWidth, kHeight, [](Point p) {
    const int x = static_cast<int>(p.u * kWidth);
    const int y = static_cast<int>(p.v * kHeight);
    const Vec4 c = Picture(x, y);
    // Luma pixels gain 0.4 in red and green, with blue and alpha kept; alpha pixels keep their
    // colour and drop alpha from 1.0 to 0.9, the 0.1 change the note above weighs.
    switch (ChangeAt(x, y)) {
      case Change::kLuma:
        return Vec4{c.r + 0.4, c.g + 0.4, c.b, 1.0};
      case Change::kAlpha:
        return Vec4{c.r, c.g, c.b, 0.9};
      case Change::kNone:
        break;
    }
    return c;
  });
}

Image MakeHistory() {
  return reference::Render(kWidth, kHeight, [](Point p) {
    // History varies only in red; its green is 0 and its alpha 1.
    return Vec4{0.5 + 0.5 * std::sin(9.0 * p.u + 5.0 * p.v), 0.0, 0.0, 1.0};
  });
}

class RevealTest : public PassTest {
 protected:
  Image Run(float decay, float warm) {
    UseProgram(RevealText());
    MakeTarget(kWidth, kHeight, GL_RGBA8);
    const GLuint currentTexture = Upload(current, GL_RGBA8);
    const GLuint previousTexture = Upload(previous, GL_RGBA8);
    const GLuint historyTexture = Upload(history, GL_RGBA8);
    RunReveal(program, quad, target, currentTexture, previousTexture, historyTexture, kTexel, kThr,
              decay, warm);
    return Result();
  }

  Image current = MakeCurrent();
  Image previous = MakePrevious();
  Image history = MakeHistory();
};

struct RevealCase {
  const char* name;
  float decay;
  float warm;
};

class RevealCaseTest : public RevealTest, public ::testing::WithParamInterface<RevealCase> {};

TEST_P(RevealCaseTest, MatchesReference) {
  const RevealCase& c = GetParam();
  const Image result = Run(c.decay, c.warm);
  const reference::RevealInputs inputs{current, previous, history, {kTexel.x, kTexel.y},
                                       kThr,    c.decay,  c.warm};
  ExpectImagesNear(result, reference::Reveal(inputs), kByteAbsolute, 0.0);
  // Only the warming-up case (warm 0.0) also demands an exact 0 in every output green; the trail
  // case rests on the reference comparison alone.
  if (c.warm > 0.5f) return;
  for (int j = 0; j < kHeight; ++j)
    for (int i = 0; i < kWidth; ++i) EXPECT_EQ(result.Texel(i, j).g, 0.0) << i << ", " << j;
}

INSTANTIATE_TEST_SUITE_P(DecayAndWarmUp, RevealCaseTest,
                         ::testing::Values(RevealCase{"trail", 0.85f, 1.0f},
                                           RevealCase{"warmingUp", 0.85f, 0.0f}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(RevealTest, OnlyNeighbourhoodsWithSeveralChangesCount) {
  const Image result = Run(0.85f, 1.0f);
  EXPECT_EQ(result.Texel(5, 4).g, 1.0);    // inside the moving block
  EXPECT_EQ(result.Texel(13, 10).g, 1.0);  // inside the alpha patch
  EXPECT_EQ(result.Texel(18, 3).g, 0.0);   // the lone pixel
  EXPECT_EQ(result.Texel(4, 12).g, 0.0);   // the pair
  EXPECT_EQ(result.Texel(5, 12).g, 0.0);
}

// Once the picture stands still the reveal trail fades to exactly 0, from one 8-bit level as
// from a bright trail, also at the slowest fade any setting gives (Motion_Decay 0.99 at 240
// frames per second).
TEST_F(RevealTest, AStillPictureLeavesNoTrail) {
  UseProgram(RevealText());
  const GLuint stillTexture = Upload(previous, GL_RGBA8);
  Image trail = reference::Render(kWidth, kHeight, [](Point p) {
    // Red cycles through levels 1, 6, 50, 200 and 255 every five columns, so both the faintest and
    // the brightest trail must fade.
    const double levels[] = {1, 6, 50, 200, 255};
    return Vec4{levels[static_cast<int>(p.u * kWidth) % 5] / 255.0, 0.0, 0.0, 1.0};
  });
  const GLuint trailTexture = Upload(trail, GL_RGBA8);
  for (float decay : {0.92f, 0.9975f}) {
    SCOPED_TRACE(::testing::Message() << "decay " << decay);
    // Current and previous are the same texture, so no pixel changes; each of the 400 frames is
    // given a history texture to fade, starting from trailTexture.
    const Image faded = RunFrames(kWidth, kHeight, GL_RGBA8, trailTexture, 400,
                                  [&](const RenderTarget& into, GLuint history) {
                                    RunReveal(program, quad, into, stillTexture, stillTexture,
                                              history, kTexel, kThr, decay, 1.0f);
                                  });
    for (int j = 0; j < kHeight; ++j)
      for (int i = 0; i < kWidth; ++i) ASSERT_EQ(faded.Texel(i, j).r, 0.0) << i << ", " << j;
  }
}

}  // namespace
}  // namespace zc::test
