#include "plugin/ffgl/FBO.h"

#include <algorithm>

#include "plugin/ffgl/ContextNames.h"
#include "plugin/ffgl/ScopedBindings.h"

namespace ffglex {

namespace {
// A side the GL cannot hold would leave an error for the host to find; such a target is refused
// before any GL object is made.
bool Holdable(GLuint width, GLuint height) {
  GLint largest = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &largest);
  const auto limit = static_cast<GLuint>(std::max(largest, 0));
  return width > 0 && height > 0 && width <= limit && height <= limit;
}

struct PixelLayout {
  GLenum format;
  GLenum type;
  GLint filter;
};

// An integer texture filtered linearly is incomplete and samples as zero, so it filters nearest.
PixelLayout LayoutOf(GLenum internalFormat) {
  if (internalFormat == GL_RGBA32UI) return {GL_RGBA_INTEGER, GL_UNSIGNED_INT, GL_NEAREST};
  if (internalFormat == GL_RGBA8) return {GL_RGBA, GL_UNSIGNED_BYTE, GL_LINEAR};
  return {GL_RGBA, GL_FLOAT, GL_LINEAR};
}
}  // namespace

bool FFGLFBO::Initialise(GLuint newWidth, GLuint newHeight, GLenum newFormat) {
  if (Exists() || !Holdable(newWidth, newHeight)) return false;
  width = newWidth;
  height = newHeight;
  internalFormat = newFormat;

  // A pixel-unpack buffer a host left bound would be read as the texture's first contents.
  GLint unpackBuffer = 0;
  glGetIntegerv(GL_PIXEL_UNPACK_BUFFER_BINDING, &unpackBuffer);
  if (unpackBuffer != 0) glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
  glGenTextures(1, &texture);
  BindTextureForEdit(texture);
  const PixelLayout layout = LayoutOf(newFormat);
  glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(newFormat), static_cast<GLsizei>(newWidth),
               static_cast<GLsizei>(newHeight), 0, layout.format, layout.type, nullptr);
  if (unpackBuffer != 0) glBindBuffer(GL_PIXEL_UNPACK_BUFFER, static_cast<GLuint>(unpackBuffer));
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, layout.filter);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, layout.filter);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  EndTextureEdit();

  GLint previousDraw = 0;
  GLint previousRead = 0;
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &previousDraw);
  glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &previousRead);
  glGenFramebuffers(1, &framebuffer);
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
  const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(previousDraw));
  glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(previousRead));
  if (complete) return true;
  Release();
  return false;
}

void FFGLFBO::Release() {
  ForgetFramebuffer(framebuffer);
  ForgetTexture(texture);
  DeleteGlName(GlNameKind::Framebuffer, framebuffer);
  DeleteGlName(GlNameKind::Texture, texture);
  framebuffer = 0;
  texture = 0;
  width = 0;
  height = 0;
}

}  // namespace ffglex
