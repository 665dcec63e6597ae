/*
 * Checks the copy pass alone: a 9×6 picture is drawn through RunCopy into a 24×16 RGBA8 target
 * bound as the current framebuffer and viewport, then compared with a CPU rendering that samples
 * the same source at each output pixel, within kByteAbsolute.
 */
#include <cmath>

#include "tests/gl/PassTest.h"
#include "tests/reference/Image.h"

namespace zc::test {
namespace {

using reference::Image;
using reference::Point;
using reference::Vec4;

using CopyTest = PassTest;

// The blit: a small picture scaled up into whatever framebuffer and viewport are bound.
TEST_F(CopyTest, ScalesTheSourceIntoTheBoundViewport) {
  UseProgram(CopyText());
  MakeTarget(24, 16, GL_RGBA8);
  Image source = reference::Render(9, 6, [](Point p) {
    return Vec4{p.u, p.v, 0.5 + 0.5 * std::sin(12.0 * p.u * p.v), 1.0};
  });
  const GLuint texture = Upload(source, GL_RGBA16F);
  glBindFramebuffer(GL_FRAMEBUFFER, target.GetGLID());
  glViewport(0, 0, 24, 16);

  RunCopy(program, quad, texture);

  GLint framebuffer = 0;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &framebuffer);
  // RunCopy draws into whatever is bound, so it must leave the caller's framebuffer binding in
  // place rather than switching to its own.
  EXPECT_EQ(static_cast<GLuint>(framebuffer), target.GetGLID());
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  const Image expected = reference::Render(24, 16, [&](Point p) { return Sample(source, p); });
  ExpectImagesNear(Result(), expected, kByteAbsolute, 0.0);
}

}  // namespace
}  // namespace zc::test
