// The EGL side of HeadlessContext: platform surfaceless, no window and no X server.
#include <EGL/egl.h>
#include <EGL/eglext.h>

#include "host/core/HeadlessGL.h"
#include "plugin/ffgl/GL.h"

namespace zc::host {

namespace {
EGLDisplay SurfacelessDisplay() {
  auto getPlatformDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
      eglGetProcAddress("eglGetPlatformDisplayEXT"));
  if (!getPlatformDisplay) return EGL_NO_DISPLAY;
  return getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
}
}  // namespace

std::unique_ptr<HeadlessContext> HeadlessContext::Create(const Options& options,
                                                         std::string* error) {
  auto fail = [error](const char* why) -> std::unique_ptr<HeadlessContext> {
    if (error) *error = why;
    return nullptr;
  };
  EGLDisplay display = SurfacelessDisplay();
  if (display == EGL_NO_DISPLAY) return fail("no surfaceless EGL display");
  if (!eglInitialize(display, nullptr, nullptr)) return fail("eglInitialize failed");
  if (!eglBindAPI(EGL_OPENGL_API)) return fail("EGL has no desktop OpenGL");
  const EGLint configAttributes[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_NONE};
  EGLConfig config = nullptr;
  EGLint configCount = 0;
  eglChooseConfig(display, configAttributes, &config, 1, &configCount);
  const EGLint contextAttributes[] = {EGL_CONTEXT_MAJOR_VERSION,
                                      options.major,
                                      EGL_CONTEXT_MINOR_VERSION,
                                      options.minor,
                                      EGL_CONTEXT_OPENGL_PROFILE_MASK,
                                      EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                                      EGL_CONTEXT_OPENGL_DEBUG,
                                      options.debug ? EGL_TRUE : EGL_FALSE,
                                      EGL_NONE};
  EGLContext context = eglCreateContext(display, configCount > 0 ? config : EGL_NO_CONFIG_KHR,
                                        EGL_NO_CONTEXT, contextAttributes);
  if (context == EGL_NO_CONTEXT) return fail("eglCreateContext failed for a 4.1 core context");

  std::unique_ptr<HeadlessContext> result(new HeadlessContext());
  result->display = display;
  result->context = context;
  result->debug = options.debug;
  std::string reason;
  if (!result->FinishCreate(&reason)) return fail(reason.c_str());
  return result;
}

HeadlessContext::~HeadlessContext() {
  if (eglGetCurrentContext() == context) {
    StopDebugOutput();
    ReleaseCurrent();
  }
  eglDestroyContext(display, context);
}

bool HeadlessContext::MakeCurrent() {
  // The thread's API is what a later release acts on; a host's thread may have another bound.
  eglBindAPI(EGL_OPENGL_API);
  return eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context) == EGL_TRUE;
}

void HeadlessContext::ReleaseCurrent() {
  EGLDisplay current = eglGetCurrentDisplay();
  if (current != EGL_NO_DISPLAY)
    eglMakeCurrent(current, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
}

SavedCurrentContext::SavedCurrentContext()
    : display(eglGetCurrentDisplay()),
      drawSurface(eglGetCurrentSurface(EGL_DRAW)),
      readSurface(eglGetCurrentSurface(EGL_READ)),
      context(eglGetCurrentContext()),
      api(static_cast<unsigned>(eglQueryAPI())) {}

SavedCurrentContext::~SavedCurrentContext() {
  if (context != EGL_NO_CONTEXT) {
    eglBindAPI(static_cast<EGLenum>(api));
    eglMakeCurrent(display, drawSurface, readSurface, context);
    return;
  }
  HeadlessContext::ReleaseCurrent();
  eglBindAPI(static_cast<EGLenum>(api));
}

}  // namespace zc::host
