#include "plugin/ffgl/ScopedBindings.h"

#include <cstddef>

namespace ffglex {

ScopedFBOBinding::ScopedFBOBinding(GLuint framebuffer) {
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previousDraw);
  glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &previousRead);
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
}

ScopedFBOBinding::~ScopedFBOBinding() {
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(previousDraw));
  glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(previousRead));
}

ScopedTextureBinding::ScopedTextureBinding(GLenum bindTarget, GLuint texture) : target(bindTarget) {
  glGetIntegerv(GL_ACTIVE_TEXTURE, &unit);
  glBindTexture(target, texture);
}

ScopedTextureBinding::~ScopedTextureBinding() {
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

namespace {
bool Uses(std::uint32_t units, int unit) {
  return (units >> unit & 1u) != 0;
}
}  // namespace

ScopedHostState::ScopedHostState(std::uint32_t textureUnits) : units(textureUnits) {
  for (std::size_t i = 0; i < sizeof kOff / sizeof kOff[0]; ++i) {
    wasOn[i] = glIsEnabled(kOff[i]) == GL_TRUE;
    if (wasOn[i]) glDisable(kOff[i]);
  }
  glGetIntegerv(GL_COLOR_WRITEMASK, colourMask);
  if (!(colourMask[0] && colourMask[1] && colourMask[2] && colourMask[3]))
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glGetIntegerv(GL_POLYGON_MODE, polygonMode);
  if (polygonMode[0] != GL_FILL) glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);

  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &drawFramebuffer);
  glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &readFramebuffer);
  glGetIntegerv(GL_CURRENT_PROGRAM, &program);
  glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &vertexArray);
  glGetIntegerv(GL_VIEWPORT, viewport);
  glGetFloatv(GL_COLOR_CLEAR_VALUE, clearColour);
  glGetIntegerv(GL_ACTIVE_TEXTURE, &activeUnit);
  for (int unit = 0; unit < kMaxUnits; ++unit) {
    if (!Uses(units, unit)) continue;
    glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &textures[unit]);
  }
}

// Nothing is read back: the frame's own bindings are known, so only the host's are set again.
ScopedHostState::~ScopedHostState() {
  for (int unit = 0; unit < kMaxUnits; ++unit) {
    if (!Uses(units, unit)) continue;
    glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(textures[unit]));
  }
  glActiveTexture(static_cast<GLenum>(activeUnit));
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(drawFramebuffer));
  glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(readFramebuffer));
  glUseProgram(static_cast<GLuint>(program));
  glBindVertexArray(static_cast<GLuint>(vertexArray));
  glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
  glClearColor(clearColour[0], clearColour[1], clearColour[2], clearColour[3]);

  if (polygonMode[0] != GL_FILL)
    glPolygonMode(GL_FRONT_AND_BACK, static_cast<GLenum>(polygonMode[0]));
  if (!(colourMask[0] && colourMask[1] && colourMask[2] && colourMask[3]))
    glColorMask(static_cast<GLboolean>(colourMask[0]), static_cast<GLboolean>(colourMask[1]),
                static_cast<GLboolean>(colourMask[2]), static_cast<GLboolean>(colourMask[3]));
  for (std::size_t i = 0; i < sizeof kOff / sizeof kOff[0]; ++i)
    if (wasOn[i]) glEnable(kOff[i]);
}

}  // namespace ffglex
