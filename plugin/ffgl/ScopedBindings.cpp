#include "plugin/ffgl/ScopedBindings.h"

#include <cstddef>

namespace ffglex {

namespace {

constexpr int kUnits = ScopedHostState::kMaxUnits;

// What GL has bound while a frame guard is alive, what the scopes want bound, and the host's own
// values to give back. Touched only from the render thread, one frame at a time.
struct FrameRecord {
  GLint hostDraw = 0;
  GLint hostProgram = 0;
  GLint hostVertexArray = 0;
  GLint hostActive = GL_TEXTURE0;
  GLint hostViewport[4] = {};
  GLint hostTextures[kUnits] = {};
  std::uint32_t touched = 0;  // units whose host binding is saved

  GLuint draw = 0;
  GLuint wantDraw = 0;
  GLuint program = 0;
  GLuint vertexArray = 0;
  GLint active = GL_TEXTURE0;
  GLuint selected = 0;  // the unit ScopedSamplerActivation chose
  GLint viewport[4] = {};
  GLint wantViewport[4] = {};
  GLuint textures[kUnits] = {};
  GLuint wanted[kUnits] = {};
  std::uint32_t held = 0;  // units a scope wants a texture on
};

FrameRecord gFrame;
ScopedHostState* gGuard = nullptr;

bool Tracking() {
  return gGuard != nullptr;
}

bool Bit(std::uint32_t mask, GLuint unit) {
  return (mask >> unit & 1u) != 0;
}

void Activate(GLuint unit) {
  const auto name = static_cast<GLint>(GL_TEXTURE0 + unit);
  if (gFrame.active == name) return;
  glActiveTexture(static_cast<GLenum>(name));
  gFrame.active = name;
}

// The unit active, with the host's binding there saved before the frame first changes it.
void Touch(GLuint unit) {
  Activate(unit);
  if (Bit(gFrame.touched, unit)) return;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &gFrame.hostTextures[unit]);
  gFrame.textures[unit] = static_cast<GLuint>(gFrame.hostTextures[unit]);
  gFrame.touched |= 1u << unit;
}

void BindNow(GLuint unit, GLuint texture) {
  if (Bit(gFrame.touched, unit) && gFrame.textures[unit] == texture) return;
  Touch(unit);
  if (gFrame.textures[unit] == texture) return;
  glBindTexture(GL_TEXTURE_2D, texture);
  gFrame.textures[unit] = texture;
}

void BindDrawFramebuffer(GLuint framebuffer) {
  gFrame.wantDraw = framebuffer;
  if (gFrame.draw == framebuffer) return;
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffer);
  gFrame.draw = framebuffer;
}

bool SameViewport(const GLint a[4], const GLint b[4]) {
  return a[0] == b[0] && a[1] == b[1] && a[2] == b[2] && a[3] == b[3];
}

void ApplyViewport() {
  if (SameViewport(gFrame.viewport, gFrame.wantViewport)) return;
  glViewport(gFrame.wantViewport[0], gFrame.wantViewport[1], gFrame.wantViewport[2],
             gFrame.wantViewport[3]);
  for (int i = 0; i < 4; ++i) gFrame.viewport[i] = gFrame.wantViewport[i];
}

void BindWantedTextures() {
  for (GLuint unit = 0; unit < kUnits; ++unit)
    if (Bit(gFrame.held, unit)) BindNow(unit, gFrame.wanted[unit]);
}

void UseProgramNow(GLuint program) {
  if (gFrame.program == program) return;
  glUseProgram(program);
  gFrame.program = program;
}

void BindVertexArrayNow(GLuint vertexArray) {
  if (gFrame.vertexArray == vertexArray) return;
  glBindVertexArray(vertexArray);
  gFrame.vertexArray = vertexArray;
}

void BeginFrameRecord() {
  gFrame = FrameRecord{};
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &gFrame.hostDraw);
  glGetIntegerv(GL_CURRENT_PROGRAM, &gFrame.hostProgram);
  glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &gFrame.hostVertexArray);
  glGetIntegerv(GL_ACTIVE_TEXTURE, &gFrame.hostActive);
  glGetIntegerv(GL_VIEWPORT, gFrame.hostViewport);
  gFrame.draw = gFrame.wantDraw = static_cast<GLuint>(gFrame.hostDraw);
  gFrame.program = static_cast<GLuint>(gFrame.hostProgram);
  gFrame.vertexArray = static_cast<GLuint>(gFrame.hostVertexArray);
  gFrame.active = gFrame.hostActive;
  for (int i = 0; i < 4; ++i) gFrame.viewport[i] = gFrame.wantViewport[i] = gFrame.hostViewport[i];
}

// Nothing is read back: the frame's own bindings are known, so only what differs from the host's
// is set again.
void EndFrameRecord() {
  for (GLuint unit = 0; unit < kUnits; ++unit)
    if (Bit(gFrame.touched, unit)) {
      gFrame.held &= ~(1u << unit);
      BindNow(unit, static_cast<GLuint>(gFrame.hostTextures[unit]));
    }
  if (gFrame.active != gFrame.hostActive) glActiveTexture(static_cast<GLenum>(gFrame.hostActive));
  BindDrawFramebuffer(static_cast<GLuint>(gFrame.hostDraw));
  UseProgramNow(static_cast<GLuint>(gFrame.hostProgram));
  BindVertexArrayNow(static_cast<GLuint>(gFrame.hostVertexArray));
  for (int i = 0; i < 4; ++i) gFrame.wantViewport[i] = gFrame.hostViewport[i];
  ApplyViewport();
}

}  // namespace

ScopedFBOBinding::ScopedFBOBinding(GLuint framebuffer) {
  if (Tracking()) {
    previousDraw = static_cast<GLint>(gFrame.wantDraw);
    BindDrawFramebuffer(framebuffer);
    return;
  }
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previousDraw);
  glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &previousRead);
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
}

// Within a frame the previous framebuffer is bound again only when something draws there.
ScopedFBOBinding::~ScopedFBOBinding() {
  if (Tracking()) {
    gFrame.wantDraw = static_cast<GLuint>(previousDraw);
    return;
  }
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(previousDraw));
  glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(previousRead));
}

ScopedShaderBinding::ScopedShaderBinding(GLuint program) {
  UseProgram(program);
}

ScopedShaderBinding::~ScopedShaderBinding() {
  UseProgram(0);
}

ScopedSamplerActivation::ScopedSamplerActivation(GLuint unit) {
  if (Tracking())
    gFrame.selected = unit;
  else
    glActiveTexture(GL_TEXTURE0 + unit);
}

ScopedSamplerActivation::~ScopedSamplerActivation() {
  if (Tracking())
    gFrame.selected = 0;
  else
    glActiveTexture(GL_TEXTURE0);
}

ScopedTextureBinding::ScopedTextureBinding(GLenum bindTarget, GLuint texture) : target(bindTarget) {
  if (Tracking()) {
    unit = static_cast<GLint>(GL_TEXTURE0 + gFrame.selected);
    BindTextureToUnit(gFrame.selected, texture);
    return;
  }
  glGetIntegerv(GL_ACTIVE_TEXTURE, &unit);
  glBindTexture(target, texture);
}

ScopedTextureBinding::~ScopedTextureBinding() {
  if (Tracking()) {
    ReleaseTextureUnit(static_cast<GLuint>(unit) - GL_TEXTURE0);
    return;
  }
  GLint activeAtExit = GL_TEXTURE0;
  glGetIntegerv(GL_ACTIVE_TEXTURE, &activeAtExit);
  if (activeAtExit == unit) {
    glBindTexture(target, 0);
    return;
  }
  // Nested unit scopes may have moved the active unit on; undo the binding where it was made.
  glActiveTexture(static_cast<GLenum>(unit));
  glBindTexture(target, 0);
  glActiveTexture(static_cast<GLenum>(activeAtExit));
}

// Within a frame the texture is bound at the next draw, and a released unit keeps its texture
// until something else is bound there or the frame gives the host's back.
void BindTextureToUnit(GLuint unit, GLuint texture) {
  if (Tracking()) {
    gFrame.wanted[unit] = texture;
    gFrame.held |= 1u << unit;
    return;
  }
  glActiveTexture(GL_TEXTURE0 + unit);
  glBindTexture(GL_TEXTURE_2D, texture);
  glActiveTexture(GL_TEXTURE0);
}

void ReleaseTextureUnit(GLuint unit) {
  if (Tracking()) {
    gFrame.held &= ~(1u << unit);
    return;
  }
  glActiveTexture(GL_TEXTURE0 + unit);
  glBindTexture(GL_TEXTURE_2D, 0);
  glActiveTexture(GL_TEXTURE0);
}

void UseProgram(GLuint program) {
  if (!Tracking()) {
    glUseProgram(program);
    return;
  }
  // The host's program comes back at the frame's end; until then the last one may stay.
  if (program != 0) UseProgramNow(program);
}

void SetViewport(GLint x, GLint y, GLsizei width, GLsizei height) {
  if (!Tracking()) {
    glViewport(x, y, width, height);
    return;
  }
  gFrame.wantViewport[0] = x;
  gFrame.wantViewport[1] = y;
  gFrame.wantViewport[2] = width;
  gFrame.wantViewport[3] = height;
}

void CurrentViewport(GLint viewport[4]) {
  if (!Tracking()) {
    glGetIntegerv(GL_VIEWPORT, viewport);
    return;
  }
  for (int i = 0; i < 4; ++i) viewport[i] = gFrame.wantViewport[i];
}

// Clearing through the draw buffer leaves the host's clear colour alone.
void ClearToTransparent() {
  if (Tracking()) BindDrawFramebuffer(gFrame.wantDraw);
  constexpr GLfloat kTransparent[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  glClearBufferfv(GL_COLOR, 0, kTransparent);
}

void BindTextureForEdit(GLuint texture) {
  if (!Tracking()) {
    glBindTexture(GL_TEXTURE_2D, texture);
    return;
  }
  const GLuint unit = static_cast<GLuint>(gFrame.active) - GL_TEXTURE0;
  gFrame.held &= ~(1u << unit);
  BindNow(unit, texture);
}

void EndTextureEdit() {
  if (!Tracking()) glBindTexture(GL_TEXTURE_2D, 0);
}

void ForgetFramebuffer(GLuint framebuffer) {
  if (!Tracking() || framebuffer == 0) return;
  if (gFrame.draw == framebuffer) gFrame.draw = 0;
  if (gFrame.wantDraw == framebuffer) gFrame.wantDraw = 0;
}

void ForgetTexture(GLuint texture) {
  if (!Tracking() || texture == 0) return;
  for (GLuint unit = 0; unit < kUnits; ++unit)
    if (Bit(gFrame.touched, unit) && gFrame.textures[unit] == texture) gFrame.textures[unit] = 0;
}

void ApplyBindings() {
  if (!Tracking()) return;
  BindDrawFramebuffer(gFrame.wantDraw);
  ApplyViewport();
  BindWantedTextures();
}

void PrepareDraw(GLuint vertexArray) {
  if (!Tracking()) {
    glBindVertexArray(vertexArray);
    return;
  }
  ApplyBindings();
  BindVertexArrayNow(vertexArray);
}

// Within a frame the quad's vertex array stays bound for the next draw.
void EndDraw() {
  if (!Tracking()) glBindVertexArray(0);
}

ScopedHostState::ScopedHostState() {
  for (std::size_t i = 0; i < sizeof kOff / sizeof kOff[0]; ++i) {
    wasOn[i] = glIsEnabled(kOff[i]) == GL_TRUE;
    if (wasOn[i]) glDisable(kOff[i]);
  }
  glGetIntegerv(GL_COLOR_WRITEMASK, colourMask);
  if (!(colourMask[0] && colourMask[1] && colourMask[2] && colourMask[3]))
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glGetIntegerv(GL_POLYGON_MODE, polygonMode);
  if (polygonMode[0] != GL_FILL) glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);

  outer = gGuard;
  if (outer) return;
  BeginFrameRecord();
  gGuard = this;
}

ScopedHostState::~ScopedHostState() {
  if (!outer) {
    EndFrameRecord();
    gGuard = nullptr;
  }
  if (polygonMode[0] != GL_FILL)
    glPolygonMode(GL_FRONT_AND_BACK, static_cast<GLenum>(polygonMode[0]));
  if (!(colourMask[0] && colourMask[1] && colourMask[2] && colourMask[3]))
    glColorMask(static_cast<GLboolean>(colourMask[0]), static_cast<GLboolean>(colourMask[1]),
                static_cast<GLboolean>(colourMask[2]), static_cast<GLboolean>(colourMask[3]));
  for (std::size_t i = 0; i < sizeof kOff / sizeof kOff[0]; ++i)
    if (wasOn[i]) glEnable(kOff[i]);
}

}  // namespace ffglex
