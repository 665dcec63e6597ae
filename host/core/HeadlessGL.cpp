// What a headless context does the same on every platform: GL loading and debug output.
#include "host/core/HeadlessGL.h"

#include "plugin/ffgl/GL.h"

namespace zc::host {

struct DebugSink {
  static void GLAPIENTRY Receive(GLenum source, GLenum type, GLuint, GLenum severity, GLsizei,
                                 const GLchar* message, const void* user) {
    // A shader that does not compile is reported by the compile call itself, not as a GL error.
    if (source == GL_DEBUG_SOURCE_SHADER_COMPILER) return;
    if (type != GL_DEBUG_TYPE_ERROR && severity != GL_DEBUG_SEVERITY_HIGH) return;
    auto* self = static_cast<HeadlessContext*>(const_cast<void*>(user));
    self->errors.emplace_back(message ? message : "(no message)");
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
