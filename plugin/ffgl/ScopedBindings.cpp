#include "plugin/ffgl/ScopedBindings.h"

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

ScopedHostState::ScopedHostState() {
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &drawFramebuffer);
  glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &readFramebuffer);
  glGetIntegerv(GL_CURRENT_PROGRAM, &program);
  glGetIntegerv(GL_ACTIVE_TEXTURE, &activeUnit);
  for (int unit = 0; unit < kUnits; ++unit) {
    glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &textures[unit]);
  }
  glActiveTexture(static_cast<GLenum>(activeUnit));
  glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &vertexArray);
  glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &arrayBuffer);
  glGetIntegerv(GL_VIEWPORT, viewport);
  glGetFloatv(GL_COLOR_CLEAR_VALUE, clearColour);
}

ScopedHostState::~ScopedHostState() {
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(drawFramebuffer));
  glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(readFramebuffer));
  glUseProgram(static_cast<GLuint>(program));
  for (int unit = 0; unit < kUnits; ++unit) {
    glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(textures[unit]));
  }
  glActiveTexture(static_cast<GLenum>(activeUnit));
  glBindVertexArray(static_cast<GLuint>(vertexArray));
  glBindBuffer(GL_ARRAY_BUFFER, static_cast<GLuint>(arrayBuffer));
  glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
  glClearColor(clearColour[0], clearColour[1], clearColour[2], clearColour[3]);
}

}  // namespace ffglex
