/*
 * Answers, per system, which GL context is current and where debugger text goes: WGL and the debug
 * string on Windows, EGL then GLX elsewhere.
 */
#include "plugin/ffgl/Platform.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <EGL/egl.h>
#include <GL/glx.h>
#endif

namespace ffglex {

#if defined(_WIN32)
void* CurrentContextHandle() {
  return reinterpret_cast<void*>(wglGetCurrentContext());
}
void DebuggerOutput(const char* text) {
  OutputDebugStringA(text);
}
#else
void* CurrentContextHandle() {
  // A current EGL context is returned before any GLX one.
  if (EGLContext egl = eglGetCurrentContext(); egl != EGL_NO_CONTEXT) return egl;
  return reinterpret_cast<void*>(glXGetCurrentContext());
}
void DebuggerOutput(const char*) {}
#endif

}  // namespace ffglex
