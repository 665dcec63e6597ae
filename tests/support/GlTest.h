// GL test fixture: a debug 4.1 core context per test; any GL error fails the test.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "host/core/HeadlessGL.h"
#include "plugin/ffgl/GL.h"

namespace zc::test {

class GlTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Fails the current test when GL reported an error since the last check.
  void ExpectNoGlErrors();

  std::unique_ptr<host::HeadlessContext> context;
};

// A 2D texture, linear filtering, clamp to edge, from RGBA floats (row 0 at the bottom).
GLuint MakeTexture(int width, int height, GLenum internalFormat, const std::vector<float>& rgba);
// Every texel of a texture's level 0 as RGBA floats (row 0 at the bottom).
std::vector<float> ReadTexture(GLuint texture, int width, int height);

}  // namespace zc::test
