// A framebuffer with one colour texture: linear filtering (nearest for unsigned integer
// RGBA32UI), clamp to edge, no depth.
#pragma once

#include "plugin/ffgl/FFGLAbi.h"
#include "plugin/ffgl/GL.h"

namespace ffglex {

class FFGLFBO {
 public:
  FFGLFBO() = default;
  FFGLFBO(const FFGLFBO&) = delete;
  FFGLFBO& operator=(const FFGLFBO&) = delete;

  // False, doing nothing, when it already exists; false with everything released when the
  // framebuffer is incomplete. Leaves texture 0 bound on the active unit.
  bool Initialise(GLuint width, GLuint height, GLenum internalFormat);
  // Deletes what exists and zeroes every field; releasing twice does nothing.
  void Release();

  bool Exists() const { return framebuffer != 0; }
  GLuint GetWidth() const { return width; }
  GLuint GetHeight() const { return height; }
  GLenum GetInternalFormat() const { return internalFormat; }
  GLuint GetGLID() const { return framebuffer; }
  GLuint GetTextureID() const { return texture; }
  FFTexture GetTextureInfo() const { return FFTexture{width, height, width, height, texture}; }

 private:
  GLuint width = 0;
  GLuint height = 0;
  GLenum internalFormat = 0;
  GLuint framebuffer = 0;
  GLuint texture = 0;
};

}  // namespace ffglex
