/*
 * Lists the live GL objects of the current context by scanning names. A texture and a program are
 * created and deleted at once to learn the highest name handed out so far. Every name from 1 to
 * that plus 4096 is then tested against each kind's glIs function.
 */
#include "host/core/GlObjects.h"

#include <algorithm>
#include <utility>

namespace zc::host {

GlObjectNames LiveGlObjects() {
  GLuint probe = 0;
  glGenTextures(1, &probe);
  glDeleteTextures(1, &probe);
  GLuint programProbe = glCreateProgram();
  glDeleteProgram(programProbe);
  // The probes are deleted before the scan, so they are not reported themselves; the scan costs
  // nine kinds times highest calls.
  const GLuint highest = std::max(probe, programProbe) + 4096;
  const std::pair<const char*, GLboolean (*)(GLuint)> kinds[] = {
      {"texture", [](GLuint name) { return glIsTexture(name); }},
      {"framebuffer", [](GLuint name) { return glIsFramebuffer(name); }},
      {"renderbuffer", [](GLuint name) { return glIsRenderbuffer(name); }},
      {"buffer", [](GLuint name) { return glIsBuffer(name); }},
      {"vertex array", [](GLuint name) { return glIsVertexArray(name); }},
      {"program", [](GLuint name) { return glIsProgram(name); }},
      {"shader", [](GLuint name) { return glIsShader(name); }},
      {"query", [](GLuint name) { return glIsQuery(name); }},
      {"sampler", [](GLuint name) { return glIsSampler(name); }},
  };
  GlObjectNames live;
  for (const auto& [kind, isLive] : kinds) {
    std::vector<GLuint>& names = live[kind];
    for (GLuint name = 1; name <= highest; ++name)
      if (isLive(name) == GL_TRUE) names.push_back(name);
  }
  return live;
}

}  // namespace zc::host
