#include <cmath>
#include <string>

#include "tests/gl/PassTest.h"
#include "tests/reference/MaskReference.h"

namespace zc::test {
namespace {

using reference::Image;
using reference::Point;
using reference::Vec4;

constexpr int kWidth = 32;
constexpr int kHeight = 20;

// Previous and current frames whose per-channel differences sweep 0 .. 0.5, across both ends
// of the smoothing ramp (0.06 and 0.35), with opposite signs in different channels.
Image MakeCurrent() {
  return reference::Render(kWidth, kHeight, [](Point p) {
    return Vec4{0.2 + 0.5 * p.u, 0.8 - 0.5 * p.v, 0.3 + 0.4 * p.u * p.v, 0.6};
  });
}

Image MakePrevious() {
  return reference::Render(kWidth, kHeight, [](Point p) {
    return Vec4{0.2, 0.8, 0.3 + 0.2 * std::sin(9.0 * p.u), 0.6 - 0.5 * p.v};
  });
}

struct SmoothCase {
  const char* name;
  float amin;
  float warm;
  bool givesCurrent;
};

class MaskSmoothTest : public PassTest, public ::testing::WithParamInterface<SmoothCase> {};

TEST_P(MaskSmoothTest, MatchesReference) {
  UseProgram(MaskSmoothText());
  MakeTarget(kWidth, kHeight, GL_RGBA16F);
  Image current = MakeCurrent();
  Image previous = MakePrevious();
  const GLuint currentTexture = Upload(current, GL_RGBA16F);
  const GLuint previousTexture = Upload(previous, GL_RGBA16F);
  const SmoothCase& c = GetParam();

  RunMaskSmoothing(program, quad, target, currentTexture, previousTexture, c.amin, c.warm);

  const Image result = Result();
  ExpectImagesNear(result, reference::MaskSmoothing(current, previous, c.amin, c.warm > 0.5f),
                   kHalfAbsolute, kHalfRelative);
  if (c.givesCurrent) ExpectImagesNear(result, current, kHalfAbsolute, kHalfRelative);
}

INSTANTIATE_TEST_SUITE_P(WarmUpAndRates, MaskSmoothTest,
                         ::testing::Values(SmoothCase{"warmingUpGivesCurrent", 0.28f, 0.0f, true},
                                           SmoothCase{"warmBlendsByAmin", 0.28f, 1.0f, false},
                                           SmoothCase{"warmAtFullRateGivesCurrent", 1.0f, 1.0f,
                                                      true}),
                         [](const auto& info) { return std::string(info.param.name); });

// A still mask after a change, from one half-float step away up to 0.2: just below 1 inside the
// body, faint residues where an edge vanished (down to the smallest subnormal), and small and
// larger differences both ways.
class MaskSmoothSettling : public PassTest {};

TEST_F(MaskSmoothSettling, AStillMaskIsReachedExactly) {
  UseProgram(MaskSmoothText());
  Image still = reference::Render(kWidth, kHeight, [](Point p) {
    return p.u < 0.5 ? Vec4{1.0, 1.0, 0.9, 0.6} : Vec4{0.0, 0.0, 0.0, 0.0};
  });
  const double offsets[] = {-1.0 / 2048.0, -2.0 / 2048.0, 1.0 / 4096.0, 0.004, -0.03, 0.2};
  const double residues[] = {1.0 / 16777216.0, 3e-6, 2e-4, 0.01};
  Image earlier = reference::Render(kWidth, kHeight, [&](Point p) {
    const int x = static_cast<int>(p.u * kWidth);
    const int y = static_cast<int>(p.v * kHeight);
    if (p.u < 0.5) {
      const double d = offsets[(x + y) % 6];
      return Vec4{1.0 + d, 1.0 + d, 0.9 - d, 0.6 + d};
    }
    const double r = residues[(x + y) % 4];
    return Vec4{r, r * 2.0, r * 3.0, r};
  });
  const GLuint stillTexture = Upload(still, GL_RGBA16F);
  const GLuint earlierTexture = Upload(earlier, GL_RGBA16F);
  // amin with the default Edge_Smooth at 60 frames per second, and the smallest any setting
  // gives (Edge_Smooth 1 at 240 frames per second).
  for (float amin : {0.28f, 0.026f}) {
    SCOPED_TRACE(::testing::Message() << "amin " << amin);
    const Image settled =
        RunFrames(kWidth, kHeight, GL_RGBA16F, earlierTexture, 400,
                  [&](const RenderTarget& into, GLuint previous) {
                    RunMaskSmoothing(program, quad, into, stillTexture, previous, amin, 1.0f);
                  });
    ExpectImagesNear(settled, still, 0.0, 0.0);
  }
}

}  // namespace
}  // namespace zc::test
