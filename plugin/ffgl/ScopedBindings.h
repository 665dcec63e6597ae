// Bindings undone at scope exit, as the GL pass pattern needs them. While a frame guard
// (ScopedHostState) is alive, every helper here goes through the guard's record of what is bound:
// nothing is read back, a binding equal to the current one costs no call, and what a scope undoes
// is only given back to GL when a draw needs it or the frame ends.
#pragma once

#include <cstdint>

#include "plugin/ffgl/GL.h"

namespace ffglex {

// Binds a framebuffer for drawing; restores the previous draw and read framebuffers.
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
  explicit ScopedShaderBinding(GLuint program);
  ~ScopedShaderBinding();
  ScopedShaderBinding(const ScopedShaderBinding&) = delete;
  ScopedShaderBinding& operator=(const ScopedShaderBinding&) = delete;
};

// Activates texture unit n; unit 0 is active again at scope exit.
class ScopedSamplerActivation {
 public:
  explicit ScopedSamplerActivation(GLuint unit);
  ~ScopedSamplerActivation();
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

// A 2D texture on a unit until ReleaseTextureUnit, leaving unit 0 active.
void BindTextureToUnit(GLuint unit, GLuint texture);
void ReleaseTextureUnit(GLuint unit);
// Uses a program at once (uniforms go to it); 0 stops using one.
void UseProgram(GLuint program);
void SetViewport(GLint x, GLint y, GLsizei width, GLsizei height);
void CurrentViewport(GLint viewport[4]);
// Clears the bound draw framebuffer to transparent black.
void ClearToTransparent();
// A texture bound on the active unit for changing its storage or parameters, and let go after.
void BindTextureForEdit(GLuint texture);
void EndTextureEdit();
// Called before deleting a framebuffer or texture: GL unbinds a deleted object, and a new one may
// get its name.
void ForgetFramebuffer(GLuint framebuffer);
void ForgetTexture(GLuint texture);
// Makes GL match what the scopes ask for: the framebuffer, viewport and textures.
void ApplyBindings();
// ApplyBindings, then binds the vertex array for a draw.
void PrepareDraw(GLuint vertexArray);
// Stops using a vertex array after a draw.
void EndDraw();

// The frame boundary. Reads the host's state once, sets what every pass depends on (no blending,
// scissor, depth or stencil test, face culling or sRGB conversion; all colour channels written;
// filled polygons), and at scope exit gives back exactly what the host had: the settings it
// changed, and the bindings and viewport the frame moved. A texture unit's binding
// is read the first time the frame binds there and given back only on such units.
class ScopedHostState {
 public:
  ScopedHostState();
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
  ScopedHostState* outer = nullptr;
};

}  // namespace ffglex
