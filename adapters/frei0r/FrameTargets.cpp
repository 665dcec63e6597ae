/*
 * Builds the GL objects one instance needs at its size: an input texture, and an output texture
 * attached to a framebuffer. Make creates them and checks the framebuffer is complete; Upload
 * fills the input, BindOutput prepares the framebuffer for the effect to draw into, and Read
 * copies its pixels back and unbinds it. Every call uses whatever GL context is current, so all of
 * them, the destructor included, must run where the context that made the objects is current.
 */
#include "adapters/frei0r/FrameTargets.h"

#include "host/core/GlProgram.h"

namespace zc::frei0r {

std::unique_ptr<FrameTargets> FrameTargets::Make(int width, int height) {
  std::unique_ptr<FrameTargets> made(new FrameTargets(width, height));
  const auto w = static_cast<FFUInt32>(width);
  const auto h = static_cast<FFUInt32>(height);
  // The size is given twice, as the picture's size and as the allocated texture's size; they are
  // equal because the texture is made at exactly width × height.
  made->input =
      FFTexture{w, h, w, h, host::MakeTexture(GL_RGBA8, width, height, GL_UNSIGNED_BYTE, nullptr)};
  made->outputTexture = host::MakeTexture(GL_RGBA8, width, height, GL_UNSIGNED_BYTE, nullptr);
  glGenFramebuffers(1, &made->framebuffer);
  glBindFramebuffer(GL_FRAMEBUFFER, made->framebuffer);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, made->outputTexture,
                         0);
  // When the framebuffer is incomplete, made is dropped on return, and its destructor deletes the
  // framebuffer and both textures already created.
  const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  return complete ? std::move(made) : nullptr;
}

FrameTargets::~FrameTargets() {
  glDeleteFramebuffers(1, &framebuffer);
  const GLuint textures[] = {input.Handle, outputTexture};
  glDeleteTextures(2, textures);
}

void FrameTargets::Upload(const std::uint8_t* bottomUp) {
  glBindTexture(GL_TEXTURE_2D, input.Handle);
  glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, bottomUp);
  glBindTexture(GL_TEXTURE_2D, 0);
}

GLuint FrameTargets::BindOutput() const {
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  glViewport(0, 0, width, height);
  glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
  // Clearing to transparent black means any pixel the effect leaves undrawn reads back with zero
  // alpha rather than with the previous frame.
  glClear(GL_COLOR_BUFFER_BIT);
  return framebuffer;
}

void FrameTargets::Read(std::uint8_t* bottomUp) const {
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  // GL reads from its origin, the bottom row, which is why the buffer is filled bottom row first.
  glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, bottomUp);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

}  // namespace zc::frei0r
