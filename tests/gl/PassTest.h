// Fixture for the pass tests: a screen quad, one pass program, one target, uploaded inputs, and
// a texel-by-texel comparison with a CPU reference.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "pipeline/Passes.h"
#include "tests/reference/Image.h"
#include "tests/support/GlTest.h"

namespace zc::test {

class PassTest : public GlTest {
 protected:
  void SetUp() override {
    GlTest::SetUp();
    ASSERT_TRUE(quad.Initialise());
  }

  void TearDown() override {
    program.FreeGLResources();
    quad.Release();
    target.Release();
    glDeleteTextures(static_cast<GLsizei>(textures.size()), textures.data());
    GlTest::TearDown();
  }

  void UseProgram(const char* fragmentText) {
    ASSERT_TRUE(CompilePassProgram(program, fragmentText));
  }

  void MakeTarget(int width, int height, GLenum format) {
    ASSERT_TRUE(target.Initialise(static_cast<GLuint>(width), static_cast<GLuint>(height), format));
  }

  // Uploads image and replaces its texels with what GL stored (8-bit or half-float rounding),
  // so the reference reads exactly what the pass reads.
  GLuint Upload(reference::Image& image, GLenum format) {
    const GLuint texture = MakeTexture(image.width, image.height, format, image.rgba);
    textures.push_back(texture);
    image.rgba = ReadTexture(texture, image.width, image.height);
    return texture;
  }

  reference::Image Result() const {
    const int width = static_cast<int>(target.GetWidth());
    const int height = static_cast<int>(target.GetHeight());
    return {width, height, ReadTexture(target.GetTextureID(), width, height)};
  }

  // Runs a history pass frame after frame through a ping-pong pair, as the pipeline does: the
  // first frame reads start, every later one the frame before. Returns the last frame.
  template <typename Pass>
  reference::Image RunFrames(int width, int height, GLenum format, GLuint start, int frames,
                             const Pass& pass) {
    RenderTarget pair[2];
    for (RenderTarget& element : pair)
      EXPECT_TRUE(
          element.Initialise(static_cast<GLuint>(width), static_cast<GLuint>(height), format));
    GLuint previous = start;
    for (int frame = 0; frame < frames; ++frame) {
      pass(pair[frame % 2], previous);
      previous = pair[frame % 2].GetTextureID();
    }
    reference::Image last{width, height, ReadTexture(previous, width, height)};
    for (RenderTarget& element : pair) element.Release();
    return last;
  }

  ffglex::FFGLShader program;
  ffglex::FFGLScreenQuad quad;
  RenderTarget target;
  std::vector<GLuint> textures;
};

// Every channel of every texel within absolute + relative × |expected|; reports the first few
// texels that are not.
inline void ExpectImagesNear(const reference::Image& actual, const reference::Image& expected,
                             double absolute, double relative) {
  ASSERT_EQ(actual.width, expected.width);
  ASSERT_EQ(actual.height, expected.height);
  int failures = 0;
  for (std::size_t i = 0; i < expected.rgba.size(); ++i) {
    const double want = expected.rgba[i];
    const double got = actual.rgba[i];
    if (std::fabs(got - want) <= absolute + relative * std::fabs(want)) continue;
    if (++failures > 8) continue;
    const auto texel = static_cast<int>(i / 4);
    ADD_FAILURE() << "texel (" << texel % expected.width << ", " << texel / expected.width
                  << ") channel "
                  << "rgba"[i % 4] << ": got " << got << ", want " << want;
  }
  EXPECT_EQ(failures, 0) << "channels out of tolerance";
}

// Half-float targets keep 11 significant bits; this leaves room for GPU single precision too.
constexpr double kHalfAbsolute = 1e-3;
constexpr double kHalfRelative = 1e-3;
// 8-bit targets: one step of the format plus a little.
constexpr double kByteAbsolute = 1.0 / 255.0 + 1e-4;

}  // namespace zc::test
