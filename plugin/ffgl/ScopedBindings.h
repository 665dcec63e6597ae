// Bindings undone at scope exit, as the GL pass pattern needs them.
#pragma once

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

// Saves what a host expects back after a frame (framebuffers, program, active unit, the 2D
// texture of every unit, vertex array, array buffer, viewport, clear colour) and restores it at
// scope exit.
class ScopedHostState {
 public:
  ScopedHostState();
  ~ScopedHostState();
  ScopedHostState(const ScopedHostState&) = delete;
  ScopedHostState& operator=(const ScopedHostState&) = delete;

  static constexpr int kUnits = 16;

 private:
  GLint drawFramebuffer = 0;
  GLint readFramebuffer = 0;
  GLint program = 0;
  GLint activeUnit = GL_TEXTURE0;
  GLint textures[kUnits] = {};
  GLint vertexArray = 0;
  GLint arrayBuffer = 0;
  GLint viewport[4] = {};
  GLfloat clearColour[4] = {};
};

}  // namespace ffglex
