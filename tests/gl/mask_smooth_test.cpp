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

}  // namespace
}  // namespace zc::test
