#include "plugin/ffgl/GL.h"

namespace ffglex {
namespace {
bool LoadOnce() {
  glewExperimental = GL_TRUE;
  const GLenum status = glewInit();
  if (status == GLEW_OK) return true;
#if !defined(_WIN32)
  // Under EGL GLEW cannot find a GLX display but has loaded every entry point all the same.
  if (status == GLEW_ERROR_NO_GLX_DISPLAY) return glCreateShader != nullptr;
#endif
  return false;
}
}  // namespace

bool LoadGL() {
  static const bool loaded = LoadOnce();
  return loaded;
}
}  // namespace ffglex
