#include <cmath>

#include "tests/gl/PassTest.h"
#include "tests/reference/PhysicsReference.h"

namespace zc::test {
namespace {

using reference::Image;
using reference::Point;
using reference::Vec4;

constexpr int kWidth = 32;
constexpr int kHeight = 20;

using InertiaTest = PassTest;

TEST_F(InertiaTest, LowPassMatchesReference) {
  UseProgram(InertiaText());
  MakeTarget(kWidth, kHeight, GL_RGBA16F);
  // Displacement with detail at the scale of the disc, and velocities the pass must ignore.
  Image phys = reference::Render(kWidth, kHeight, [](Point p) {
    return Vec4{3.0, -2.0, 0.08 * std::sin(40.0 * p.u + 3.0 * p.v), 0.05 * std::cos(25.0 * p.v)};
  });
  const GLuint texture = Upload(phys, GL_RGBA16F);
  constexpr float kAspYX = 1080.0f / 1920.0f;

  RunInertiaLowPass(program, quad, target, texture, kAspYX);

  ExpectImagesNear(Result(), reference::InertiaLowPass(phys, kAspYX), kHalfAbsolute, kHalfRelative);
}

}  // namespace
}  // namespace zc::test
