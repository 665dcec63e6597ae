// Bindings undone at scope exit, as the GL pass pattern needs them.
#pragma once

#include <cstdint>

#include "plugin/ffgl/GL.h"

namespace ffglex {

// Binds a framebuffer to GL_FRAMEBUFFER; restores the previous draw and read framebuffers.
class ScopedFBOBinding {
 public:
  explicit ScopedFBOBinding(GLuint framebuffer);
  ~ScopedFBOBinding();
  ScopedFBOBinding(const ScopedFBOBinding&) = delete;
  ScopedFBOBinding& operator=(const ScopedFBOBinding&) = delete;

 private:
  GLint previousDraw = 0;
  GLint previousRead = 0;
};

// Uses a program; binds none at scope exit.
class ScopedShaderBinding {
 public:
  explicit ScopedShaderBinding(GLuint program) { glUseProgram(program); }
  ~ScopedShaderBinding() { glUseProgram(0); }
  ScopedShaderBinding(const ScopedShaderBinding&) = delete;
  ScopedShaderBinding& operator=(const ScopedShaderBinding&) = delete;
};

// Activates texture unit n; unit 0 is active again at scope exit.
class ScopedSamplerActivation {
 public:
  explicit ScopedSamplerActivation(GLuint unit) { glActiveTexture(GL_TEXTURE0 + unit); }
  ~ScopedSamplerActivation() { glActiveTexture(GL_TEXTURE0); }
  ScopedSamplerActivation(const ScopedSamplerActivation&) = delete;
  ScopedSamplerActivation& operator=(const ScopedSamplerActivation&) = delete;
};

// Binds a texture to a target on the active unit; at scope exit binds 0 on that same unit,
// whichever unit is active by then, and leaves the active unit as it finds it.
class ScopedTextureBinding {
 public:
  ScopedTextureBinding(GLenum target, GLuint texture);
  ~ScopedTextureBinding();
  ScopedTextureBinding(const ScopedTextureBinding&) = delete;
  ScopedTextureBinding& operator=(const ScopedTextureBinding&) = delete;

 private:
  GLenum target;
  GLint unit = GL_TEXTURE0;
};

class Scoped2DTextureBinding : public ScopedTextureBinding {
 public:
  explicit Scoped2DTextureBinding(GLuint texture) : ScopedTextureBinding(GL_TEXTURE_2D, texture) {}
};

// The frame boundary. Reads the host's state once, sets what every pass depends on (no blending,
// scissor, depth or stencil test, face culling or sRGB conversion; all colour channels written;
// filled polygons), and at scope exit gives back exactly what the host had: the settings it
// changed, and the bindings, viewport and clear colour the frame's passes move. Texture bindings
// are saved and given back on the units in textureUnits (bit n for unit n) only.
class ScopedHostState {
 public:
  explicit ScopedHostState(std::uint32_t textureUnits);
  ~ScopedHostState();
  ScopedHostState(const ScopedHostState&) = delete;
  ScopedHostState& operator=(const ScopedHostState&) = delete;

  static constexpr int kMaxUnits = 32;

 private:
  // Capabilities the passes need off, and which of them the host had on.
  static constexpr GLenum kOff[] = {GL_BLEND,        GL_SCISSOR_TEST, GL_DEPTH_TEST,
                                    GL_STENCIL_TEST, GL_CULL_FACE,    GL_FRAMEBUFFER_SRGB};
  bool wasOn[sizeof kOff / sizeof kOff[0]] = {};
  GLint colourMask[4] = {GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE};
  GLint polygonMode[2] = {GL_FILL, GL_FILL};

  GLint drawFramebuffer = 0;
  GLint readFramebuffer = 0;
  GLint program = 0;
  GLint activeUnit = GL_TEXTURE0;
  GLint vertexArray = 0;
  std::uint32_t units;
  GLint textures[kMaxUnits] = {};
  GLint viewport[4] = {};
  GLfloat clearColour[4] = {};
};

}  // namespace ffglex
