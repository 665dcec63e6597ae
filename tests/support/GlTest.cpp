/*
 * Gives each GL test a headless debug context and turns every GL error the context collected into
 * a non-fatal failure at teardown. It also has helpers that upload float RGBA data to a texture
 * and read it back. SetUp must succeed before the helpers are usable.
 */
#include "tests/support/GlTest.h"

#include <string>

#include "host/core/GlProgram.h"

namespace zc::test {

void GlTest::SetUp() {
  std::string error;
  host::HeadlessContext::Options options;
  options.debug = true;
  context = host::HeadlessContext::Create(options, &error);
  // A fatal failure here makes gtest skip the test body, but TearDown still runs, which is why
  // ExpectNoGlErrors tolerates a null context.
  ASSERT_TRUE(context) << error;
}

void GlTest::ExpectNoGlErrors() {
  if (!context) return;
  for (const std::string& message : context->TakeErrors()) ADD_FAILURE() << "GL: " << message;
}

void GlTest::TearDown() {
  ExpectNoGlErrors();
  // Errors are collected before the context is destroyed, since TakeErrors needs a live context.
  context.reset();
}

GLuint MakeTexture(int width, int height, GLenum internalFormat, const std::vector<float>& rgba) {
  return host::MakeTexture(internalFormat, width, height, GL_FLOAT, rgba.data());
}

std::vector<float> ReadTexture(GLuint texture, int width, int height) {
  // Four floats per texel; the sizes are widened to size_t before multiplying so large textures do
  // not overflow int.
  std::vector<float> texels(static_cast<size_t>(width) * static_cast<size_t>(height) * 4u);
  GLuint framebuffer = 0;
  glGenFramebuffers(1, &framebuffer);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
  glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
  // Packing alignment 1 means rows have no padding, so the read fills the vector exactly as width
  // * height * 4 floats.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, width, height, GL_RGBA, GL_FLOAT, texels.data());
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  glDeleteFramebuffers(1, &framebuffer);
  return texels;
}

}  // namespace zc::test
