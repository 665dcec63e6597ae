/*
 * Opens the X display that DISPLAY names, takes the first framebuffer configuration that offers an
 * RGBA pbuffer, and makes a 16x16 pbuffer with a direct context current on it. Where a step fails,
 * the later handles stay unset and Made() is false. The destructor undoes this in reverse,
 * releasing the current context before it destroys the context, the pbuffer and the display.
 * StillCurrent compares the thread's GLX state with these handles, while the clear-colour and
 * error queries act on whatever context is current on the calling thread.
 */
#include "tests/frei0r/GlxCaller.h"

#include <GL/glx.h>
#include <X11/Xlib.h>

namespace zc::test {

struct GlxCaller::Handles {
  Display* display = nullptr;
  GLXPbuffer pbuffer = 0;
  GLXContext context = nullptr;
  bool current = false;
};

GlxCaller::GlxCaller() : handles(std::make_unique<Handles>()) {
  Handles& made = *handles;
  made.display = XOpenDisplay(nullptr);
  if (!made.display) return;
  const int wanted[] = {GLX_DRAWABLE_TYPE, GLX_PBUFFER_BIT, GLX_RENDER_TYPE, GLX_RGBA_BIT, None};
  int count = 0;
  GLXFBConfig* configs =
      glXChooseFBConfig(made.display, DefaultScreen(made.display), wanted, &count);
  if (!configs) return;
  if (count > 0) {
    const int size[] = {GLX_PBUFFER_WIDTH, 16, GLX_PBUFFER_HEIGHT, 16, None};
    made.pbuffer = glXCreatePbuffer(made.display, configs[0], size);
    made.context = glXCreateNewContext(made.display, configs[0], GLX_RGBA_TYPE, nullptr, True);
  }
  XFree(configs);
  made.current =
      made.context && glXMakeContextCurrent(made.display, made.pbuffer, made.pbuffer, made.context);
}

GlxCaller::~GlxCaller() {
  Handles& made = *handles;
  if (!made.display) return;
  // Nothing is made current before destroying, because GLX defers destroying a context that is
  // still current on a thread.
  glXMakeContextCurrent(made.display, None, None, nullptr);
  if (made.context) glXDestroyContext(made.display, made.context);
  if (made.pbuffer) glXDestroyPbuffer(made.display, made.pbuffer);
  XCloseDisplay(made.display);
}

bool GlxCaller::Made() const {
  return handles->current;
}

bool GlxCaller::StillCurrent() const {
  return glXGetCurrentContext() == handles->context &&
         glXGetCurrentDrawable() == handles->pbuffer &&
         glXGetCurrentReadDrawable() == handles->pbuffer &&
         glXGetCurrentDisplay() == handles->display;
}

void GlxCaller::SetClearColour(float red, float green, float blue, float alpha) {
  glClearColor(red, green, blue, alpha);
}

bool GlxCaller::ClearColourIs(float red, float green, float blue, float alpha) const {
  GLfloat colour[4] = {};
  glGetFloatv(GL_COLOR_CLEAR_VALUE, colour);
  return colour[0] == red && colour[1] == green && colour[2] == blue && colour[3] == alpha;
}

bool GlxCaller::NoGlError() const {
  return glGetError() == GL_NO_ERROR;
}

}  // namespace zc::test
