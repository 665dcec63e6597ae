#include <cstring>

#include "plugin/ffgl/GL.h"

#if defined(ZC_GL_OWN_LOADER)
#if defined(_WIN32)
#include <windows.h>

#include <cstdint>
#else
#include <EGL/egl.h>
#include <GL/glx.h>
#endif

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
// void(*)() converts to and from every function pointer type without a cast warning.
using Address = void (*)();

#if defined(_WIN32)
// wglGetProcAddress knows only what the driver adds beyond opengl32.dll, and some drivers answer
// an unknown name with 1, 2, 3 or -1 instead of null.
Address Resolve(const char* name) {
  static const HMODULE opengl32 = GetModuleHandleA("opengl32.dll");
  PROC address = wglGetProcAddress(name);
  const auto value = reinterpret_cast<std::intptr_t>(address);
  if (value >= -1 && value <= 3) address = opengl32 ? GetProcAddress(opengl32, name) : nullptr;
  return reinterpret_cast<Address>(address);
}
#else
// The context current through EGL or GLX (OBS may use either) hands out its functions there;
// under glvnd both give the same entry points, which follow whichever context is current.
Address Resolve(const char* name) {
  if (eglGetCurrentContext() != EGL_NO_CONTEXT) return eglGetProcAddress(name);
  return glXGetProcAddressARB(reinterpret_cast<const GLubyte*>(name));
}
#endif

bool LoadOnce() {
  bool complete = true;
#define ZC_GL_CORE11(name)
#define ZC_GL_REQUIRED(type, name)               \
  name = reinterpret_cast<type>(Resolve(#name)); \
  complete = complete && name != nullptr;
#define ZC_GL_OPTIONAL(type, name) name = reinterpret_cast<type>(Resolve(#name));
#include "plugin/ffgl/GlFunctions.h"
#undef ZC_GL_CORE11
#undef ZC_GL_REQUIRED
#undef ZC_GL_OPTIONAL
  return complete;
}
#else
bool LoadOnce() {
  glewExperimental = GL_TRUE;
  return glewInit() == GLEW_OK;
}
#endif

}  // namespace

bool LoadGL() {
  static const bool loaded = LoadOnce();
  return loaded;
}

bool ExtensionOffered(const char* name) {
  GLint count = 0;
  glGetIntegerv(GL_NUM_EXTENSIONS, &count);
  for (GLint index = 0; index < count; ++index) {
    const auto* extension =
        reinterpret_cast<const char*>(glGetStringi(GL_EXTENSIONS, static_cast<GLuint>(index)));
    if (extension && std::strcmp(extension, name) == 0) return true;
  }
  return false;
}
}  // namespace ffglex
