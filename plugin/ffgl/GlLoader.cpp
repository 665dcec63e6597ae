#include "plugin/ffgl/GL.h"

#if defined(ZC_GL_OWN_LOADER)
#include <windows.h>

#include <cstdint>

#define ZC_GL_CORE11(name)
#define ZC_GL_REQUIRED(type, name) type name = nullptr;
#define ZC_GL_OPTIONAL(type, name) type name = nullptr;
#include "plugin/ffgl/GlFunctions.h"
#undef ZC_GL_CORE11
#undef ZC_GL_REQUIRED
#undef ZC_GL_OPTIONAL
#endif

namespace ffglex {
namespace {

#if defined(ZC_GL_OWN_LOADER)
// wglGetProcAddress knows only what the driver adds beyond opengl32.dll, and some drivers answer
// an unknown name with 1, 2, 3 or -1 instead of null.
void (*Resolve(HMODULE opengl32, const char* name))() {
  PROC address = wglGetProcAddress(name);
  const auto value = reinterpret_cast<std::intptr_t>(address);
  if (value >= -1 && value <= 3) address = opengl32 ? GetProcAddress(opengl32, name) : nullptr;
  // void(*)() converts to and from every function pointer type without a cast warning.
  return reinterpret_cast<void (*)()>(address);
}

bool LoadOnce() {
  const HMODULE opengl32 = GetModuleHandleA("opengl32.dll");
  bool complete = true;
#define ZC_GL_CORE11(name)
#define ZC_GL_REQUIRED(type, name)                         \
  name = reinterpret_cast<type>(Resolve(opengl32, #name)); \
  complete = complete && name != nullptr;
#define ZC_GL_OPTIONAL(type, name) name = reinterpret_cast<type>(Resolve(opengl32, #name));
#include "plugin/ffgl/GlFunctions.h"
#undef ZC_GL_CORE11
#undef ZC_GL_REQUIRED
#undef ZC_GL_OPTIONAL
  return complete;
}
#else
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
#endif

}  // namespace

bool LoadGL() {
  static const bool loaded = LoadOnce();
  return loaded;
}
}  // namespace ffglex
