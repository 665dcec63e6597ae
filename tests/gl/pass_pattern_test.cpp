#include <vector>

#include "plugin/ffgl/ScopedBindings.h"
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

// Under a frame guard the passes bind lazily and unbind nothing; each pass must still read its own
// inputs, and at the guard's end the host finds its framebuffer, program, vertex array, viewport,
// active unit and the textures of every unit the passes used as it left them.
TEST_F(PassPatternTest, UnderAFrameGuardPassesReadTheirOwnInputsAndTheHostGetsItsBindingsBack) {
  UseProgram(RevealText());
  ffglex::FFGLShader smoothing;
  ASSERT_TRUE(CompilePassProgram(smoothing, MaskSmoothText()));
  auto ramp = [](float base) {
    std::vector<float> texels(8 * 4 * 4);
    for (std::size_t i = 0; i < texels.size(); ++i) texels[i] = base + 0.01f * (i % 29);
    return texels;
  };
  for (float base : {0.1f, 0.3f, 0.5f, 0.2f, 0.6f, 0.4f})
    textures.push_back(MakeTexture(8, 4, GL_RGBA16F, ramp(base)));
  const GLuint sentinel = MakeTexture(1, 1, GL_RGBA8, {1.0f, 0.0f, 1.0f, 1.0f});
  textures.push_back(sentinel);
  RenderTarget outputs[6];
  for (RenderTarget& output : outputs) ASSERT_TRUE(output.Initialise(8, 4, GL_RGBA16F));
  auto runPasses = [&](const RenderTarget* into) {
    RunMaskSmoothing(smoothing, quad, into[0], textures[0], textures[1], 0.5f, 1.0f);
    RunReveal(program, quad, into[1], textures[2], textures[3], textures[4],
              {1.0f / 8.0f, 1.0f / 4.0f}, 0.1f, 0.9f, 1.0f);
    RunMaskSmoothing(smoothing, quad, into[2], textures[5], textures[2], 0.5f, 1.0f);
  };
  runPasses(outputs);

  RenderTarget host;
  ASSERT_TRUE(host.Initialise(16, 16, GL_RGBA8));
  GLuint hostVertexArray = 0;
  glGenVertexArrays(1, &hostVertexArray);
  glBindFramebuffer(GL_FRAMEBUFFER, host.GetGLID());
  glViewport(1, 2, 5, 6);
  glUseProgram(smoothing.GetGLID());
  glBindVertexArray(hostVertexArray);
  for (GLenum unit = 0; unit < 4; ++unit) {
    glActiveTexture(GL_TEXTURE0 + unit);
    glBindTexture(GL_TEXTURE_2D, sentinel);
  }
  glActiveTexture(GL_TEXTURE2);
  {
    ffglex::ScopedHostState frame;
    runPasses(outputs + 3);
  }

  EXPECT_EQ(static_cast<GLuint>(Integer(GL_DRAW_FRAMEBUFFER_BINDING)), host.GetGLID());
  EXPECT_EQ(static_cast<GLuint>(Integer(GL_READ_FRAMEBUFFER_BINDING)), host.GetGLID());
  EXPECT_EQ(static_cast<GLuint>(Integer(GL_CURRENT_PROGRAM)), smoothing.GetGLID());
  EXPECT_EQ(static_cast<GLuint>(Integer(GL_VERTEX_ARRAY_BINDING)), hostVertexArray);
  GLint viewport[4] = {};
  glGetIntegerv(GL_VIEWPORT, viewport);
  EXPECT_EQ(std::vector<GLint>(viewport, viewport + 4), (std::vector<GLint>{1, 2, 5, 6}));
  EXPECT_EQ(Integer(GL_ACTIVE_TEXTURE), GL_TEXTURE2);
  for (GLenum unit = 0; unit < 4; ++unit) {
    glActiveTexture(GL_TEXTURE0 + unit);
    EXPECT_EQ(static_cast<GLuint>(Integer(GL_TEXTURE_BINDING_2D)), sentinel) << "unit " << unit;
  }
  glActiveTexture(GL_TEXTURE0);
  glBindVertexArray(0);
  glUseProgram(0);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  for (int pass = 0; pass < 3; ++pass)
    EXPECT_EQ(ReadTexture(outputs[3 + pass].GetTextureID(), 8, 4),
              ReadTexture(outputs[pass].GetTextureID(), 8, 4))
        << "pass " << pass;
  for (GLenum unit = 0; unit < 4; ++unit) {
    glActiveTexture(GL_TEXTURE0 + unit);
    glBindTexture(GL_TEXTURE_2D, 0);
  }
  glActiveTexture(GL_TEXTURE0);
  glDeleteVertexArrays(1, &hostVertexArray);
  for (RenderTarget& output : outputs) output.Release();
  host.Release();
  smoothing.FreeGLResources();
}

// Instances with the same pass share one GL program, so a value one of them set before is no
// reason to skip setting it again after another instance changed it.
TEST_F(PassPatternTest, AUniformSetAgainAfterAnotherUserOfTheProgramChangedItIsSet) {
  UseProgram(MaskSmoothText());
  ffglex::FFGLShader other;
  ASSERT_TRUE(CompilePassProgram(other, MaskSmoothText()));
  ASSERT_EQ(other.GetGLID(), program.GetGLID());
  glUseProgram(program.GetGLID());
  const GLint location = program.FindUniform("amin");
  ASSERT_GE(location, 0);
  auto value = [&] {
    GLfloat held = 0.0f;
    glGetUniformfv(program.GetGLID(), location, &held);
    return held;
  };
  program.Set("amin", 0.25f);
  EXPECT_EQ(value(), 0.25f);
  other.Set("amin", 0.75f);
  EXPECT_EQ(value(), 0.75f);
  program.Set("amin", 0.25f);
  EXPECT_EQ(value(), 0.25f);
  glUseProgram(0);
  other.FreeGLResources();
}

// A target of a size the GL cannot hold (a viewport one pixel wide and 16384 high asks the
// field grid for millions of rows) is refused without a GL error for the host to find.
TEST_F(PassPatternTest, ATargetTheGlCannotHoldIsRefusedWithoutAnError) {
  const auto beyond = static_cast<GLuint>(Integer(GL_MAX_TEXTURE_SIZE)) + 1u;
  const GLuint sizes[][2] = {{0, 8}, {8, 0}, {beyond, 8}, {8, beyond}, {480, 7864320}};
  for (const auto& size : sizes) {
    RenderTarget refused;
    EXPECT_FALSE(refused.Initialise(size[0], size[1], GL_RGBA16F)) << size[0] << " x " << size[1];
    EXPECT_FALSE(refused.Exists());
    ExpectNoGlErrors();
  }
}

}  // namespace
}  // namespace zc::test
