/*
 * Checks the mask blur GPU pass against the CPU reference for one horizontal and one vertical
 * pass. Each case uploads the same 32×20 half-float source and runs RunMaskBlur with the case's
 * direction step and pass index. It then compares the read-back target with reference::MaskBlur
 * within half-float tolerances.
 */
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

// Distinct structure in every channel: a half-covered block in r, ripples in g and b, so each
// kernel and channel choice shows; the wide kernel reaches past every edge.
Image MakeSource() {
  return reference::Render(kWidth, kHeight, [](Point p) {
    const double x = p.u * kWidth;
    const double y = p.v * kHeight;
    const double r = (x > 9 && x < 21 && y > 4 && y < 13) ? 1.0 : 0.1 * std::fmod(x + y, 3.0);
    return Vec4{r, 0.5 + 0.5 * std::sin(0.9 * y + 0.2 * x), 0.5 + 0.5 * std::cos(0.4 * y - x),
                0.25 + 0.2 * std::sin(x * y)};
  });
}

struct BlurCase {
  const char* name;
  Vec2 dir;
  float passIndex;
};

class MaskBlurTest : public PassTest, public ::testing::WithParamInterface<BlurCase> {};

TEST_P(MaskBlurTest, MatchesReference) {
  UseProgram(MaskBlurText());
  MakeTarget(kWidth, kHeight, GL_RGBA16F);
  Image source = MakeSource();
  const GLuint texture = Upload(source, GL_RGBA16F);
  const BlurCase& c = GetParam();

  RunMaskBlur(program, quad, target, texture, c.dir, c.passIndex);

  // The reference takes a bool where the pass takes a float, so the index is split at 0.5: pass 0
  // gives false and pass 1 gives true.
  const Image expected = reference::MaskBlur(source, {c.dir.x, c.dir.y}, c.passIndex >= 0.5f);
  ExpectImagesNear(Result(), expected, kHalfAbsolute, kHalfRelative);
}

// Each direction is one texel step along its axis, for example 1/32 across the 32-pixel width, so
// a case's name and its step must agree.
INSTANTIATE_TEST_SUITE_P(Kernels, MaskBlurTest,
                         ::testing::Values(BlurCase{"horizontal", {1.0f / kWidth, 0.0f}, 0.0f},
                                           BlurCase{"vertical", {0.0f, 1.0f / kHeight}, 1.0f}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zc::test
