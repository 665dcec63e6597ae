// What a headless context does the same on every platform: GL loading and debug output.
#include "host/core/HeadlessGL.h"

#include <string>

#include "plugin/ffgl/GL.h"

namespace zc::host {

struct DebugSink {
  static void GLAPIENTRY Receive(GLenum source, GLenum type, GLuint, GLenum severity, GLsizei,
                                 const GLchar* message, const void* user) {
    auto* self = static_cast<HeadlessContext*>(const_cast<void*>(user));
    const std::string text = message ? message : "(no message)";
    if (source == GL_DEBUG_SOURCE_SHADER_COMPILER) {
      // A shader that does not compile is reported by the compile call itself; any other word
      // from the compiler is a warning, and the system's GLSL compiles without one.
      if (type != GL_DEBUG_TYPE_ERROR) self->errors.push_back("shader compiler: " + text);
      return;
    }
    if (type != GL_DEBUG_TYPE_ERROR && severity != GL_DEBUG_SEVERITY_HIGH) return;
    self->errors.push_back(text);
  }
};

bool HeadlessContext::FinishCreate(std::string* error) {
  if (!MakeCurrent()) {
    if (error) *error = "the new context could not be made current";
    return false;
  }
  if (!ffglex::LoadGL()) {
    if (error) *error = "GL entry points could not be loaded";
    return false;
  }
  if (debug && glDebugMessageCallback) {
    glEnable(GL_DEBUG_OUTPUT_SYNCHRONOUS);
    glDebugMessageCallback(&DebugSink::Receive, this);
  }
  return true;
}

void HeadlessContext::StopDebugOutput() {
  if (debug && glDebugMessageCallback) glDebugMessageCallback(nullptr, nullptr);
}

std::vector<std::string> HeadlessContext::TakeErrors() {
  std::vector<std::string> taken;
  taken.swap(errors);
  while (glGetError() != GL_NO_ERROR) taken.emplace_back("glGetError reported an error");
  return taken;
}

}  // namespace zc::host
