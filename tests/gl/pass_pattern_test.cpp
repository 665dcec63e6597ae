#include <vector>

#include "tests/gl/PassTest.h"

namespace zc::test {
namespace {

using PassPatternTest = PassTest;

GLint Integer(GLenum name) {
  GLint value = 0;
  glGetIntegerv(name, &value);
  return value;
}

// A pass draws only into its target at the target's size and leaves the caller's framebuffers
// bound, no program in use, unit 0 active and the units it used empty.
TEST_F(PassPatternTest, PassRendersIntoItsTargetAndUnwindsItsBindings) {
  UseProgram(MaskSmoothText());
  MakeTarget(8, 4, GL_RGBA16F);
  RenderTarget host;
  ASSERT_TRUE(host.Initialise(16, 16, GL_RGBA16F));
  glBindFramebuffer(GL_FRAMEBUFFER, host.GetGLID());
  glViewport(0, 0, 16, 16);
  glClearColor(0.25f, 0.25f, 0.25f, 0.25f);
  glClear(GL_COLOR_BUFFER_BIT);
  const std::vector<float> half(8 * 4 * 4, 0.5f);
  const GLuint current = MakeTexture(8, 4, GL_RGBA16F, half);
  const GLuint previous = MakeTexture(8, 4, GL_RGBA16F, std::vector<float>(8 * 4 * 4, 0.0f));
  textures = {current, previous};

  RunMaskSmoothing(program, quad, target, current, previous, 1.0f, 1.0f);

  EXPECT_EQ(static_cast<GLuint>(Integer(GL_DRAW_FRAMEBUFFER_BINDING)), host.GetGLID());
  EXPECT_EQ(static_cast<GLuint>(Integer(GL_READ_FRAMEBUFFER_BINDING)), host.GetGLID());
  EXPECT_EQ(Integer(GL_CURRENT_PROGRAM), 0);
  EXPECT_EQ(Integer(GL_ACTIVE_TEXTURE), GL_TEXTURE0);
  EXPECT_EQ(Integer(GL_TEXTURE_BINDING_2D), 0);
  GLint viewport[4] = {};
  glGetIntegerv(GL_VIEWPORT, viewport);
  EXPECT_EQ(viewport[2], 8);
  EXPECT_EQ(viewport[3], 4);
  EXPECT_EQ(ReadTexture(target.GetTextureID(), 8, 4), half);
  EXPECT_EQ(ReadTexture(host.GetTextureID(), 16, 16), std::vector<float>(16 * 16 * 4, 0.25f));
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  host.Release();
}

// Nested unit scopes must not leave an outer unit's texture bound.
TEST_F(PassPatternTest, AThreeInputPassLeavesEveryUnitEmpty) {
  UseProgram(RevealText());
  MakeTarget(8, 4, GL_RGBA16F);
  const std::vector<float> zero(8 * 4 * 4, 0.0f);
  textures = {MakeTexture(8, 4, GL_RGBA16F, zero), MakeTexture(8, 4, GL_RGBA16F, zero),
              MakeTexture(8, 4, GL_RGBA16F, zero)};

  RunReveal(program, quad, target, textures[0], textures[1], textures[2],
            {1.0f / 8.0f, 1.0f / 4.0f}, 0.1f, 0.9f, 1.0f);

  EXPECT_EQ(Integer(GL_ACTIVE_TEXTURE), GL_TEXTURE0);
  for (GLenum unit = 0; unit < 3; ++unit) {
    glActiveTexture(GL_TEXTURE0 + unit);
    EXPECT_EQ(Integer(GL_TEXTURE_BINDING_2D), 0) << "unit " << unit;
  }
  glActiveTexture(GL_TEXTURE0);
}

}  // namespace
}  // namespace zc::test
