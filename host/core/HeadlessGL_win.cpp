// The Windows side of HeadlessContext: WGL wants a window with a pixel format, so a hidden one
// carries the context, which is then made again as 4.1 core through wglCreateContextAttribsARB.
#include <windows.h>

#include "host/core/HeadlessGL.h"
#include "plugin/ffgl/GL.h"

namespace zc::host {

namespace {

// From WGL_ARB_create_context and WGL_ARB_create_context_profile.
constexpr int kContextMajorVersion = 0x2091;
// These are the attribute names and bit values for the context attribute list in Create; the debug
// and core bits share a value because they go to different attributes.
constexpr int kContextMinorVersion = 0x2092;
constexpr int kContextFlags = 0x2094;
constexpr int kContextProfileMask = 0x9126;
constexpr int kContextDebugBit = 0x0001;
constexpr int kContextCoreProfileBit = 0x0001;
using CreateContextAttribs = HGLRC(WINAPI*)(HDC, HGLRC, const int*);

constexpr const wchar_t* kWindowClass = L"ZemCorvaHeadlessGL";

// CS_OWNDC: the window keeps one device context, so GetDC always hands back the same one.
bool RegisterWindowClass() {
  // The class is registered once per process, on first use. The static keeps the outcome, so a
  // failed registration is reported again on every later Create without a retry.
  static const bool registered = [] {
    WNDCLASSW windowClass = {};
    windowClass.style = CS_OWNDC;
    windowClass.lpfnWndProc = DefWindowProcW;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = kWindowClass;
    return RegisterClassW(&windowClass) != 0;
  }();
  return registered;
}

// Windows lets a window's pixel format be set only once; each Create uses a fresh window, so this
// runs once per window.
bool SetPixelFormatOf(HDC dc) {
  PIXELFORMATDESCRIPTOR format = {};
  format.nSize = sizeof(format);
  format.nVersion = 1;
  format.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
  format.iPixelType = PFD_TYPE_RGBA;
  format.cColorBits = 32;
  format.cAlphaBits = 8;
  format.iLayerType = PFD_MAIN_PLANE;
  // ChoosePixelFormat returns 0 when nothing close enough exists, and the nearest match may differ
  // from the request.
  const int chosen = ChoosePixelFormat(dc, &format);
  return chosen != 0 && SetPixelFormat(dc, chosen, &format);
}

// wglCreateContextAttribsARB exists only once some context is current: a first, legacy one.
CreateContextAttribs FindCreateContextAttribs(HDC dc) {
  // The legacy context is deleted before returning, whatever happened. Only the function pointer
  // survives, obtained while that context was current on this same dc.
  HGLRC legacy = wglCreateContext(dc);
  if (!legacy) return nullptr;
  CreateContextAttribs create = nullptr;
  if (wglMakeCurrent(dc, legacy)) {
    // wglGetProcAddress returns a PROC, and the cast through a plain function pointer type
    // converts it to the attribute-taking signature.
    create = reinterpret_cast<CreateContextAttribs>(
        reinterpret_cast<void (*)()>(wglGetProcAddress("wglCreateContextAttribsARB")));
  }
  wglMakeCurrent(nullptr, nullptr);
  wglDeleteContext(legacy);
  return create;
}

}  // namespace

std::unique_ptr<HeadlessContext> HeadlessContext::Create(const Options& options,
                                                         std::string* error) {
  auto fail = [error](const char* why) -> std::unique_ptr<HeadlessContext> {
    if (error) *error = why;
    return nullptr;
  };
  if (!RegisterWindowClass()) return fail("the window class could not be registered");
  // The window is never shown, since it has no WS_VISIBLE and no ShowWindow call; it exists only
  // to carry a device context.
  HWND window = CreateWindowExW(0, kWindowClass, L"Zem Corva host", WS_OVERLAPPEDWINDOW, 0, 0, 64,
                                64, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
  if (!window) return fail("no window for the GL context");
  // From here on the destructor releases the window and whatever context exists.
  std::unique_ptr<HeadlessContext> result(new HeadlessContext());
  // On this platform, display holds the window handle, which MakeCurrent and the destructor cast
  // back.
  result->display = window;
  result->debug = options.debug;

  // With CS_OWNDC, this DC stays valid for the window's life and is not released.
  HDC dc = GetDC(window);
  if (!SetPixelFormatOf(dc)) return fail("no OpenGL pixel format for the window");
  const CreateContextAttribs create = FindCreateContextAttribs(dc);
  if (!create) return fail("the driver has no wglCreateContextAttribsARB");
  // These are zero-terminated pairs, and the flags become 0 when no debug context is asked for.
  const int attributes[] = {kContextMajorVersion,
                            options.major,
                            kContextMinorVersion,
                            options.minor,
                            kContextProfileMask,
                            kContextCoreProfileBit,
                            kContextFlags,
                            options.debug ? kContextDebugBit : 0,
                            0};
  // The context is created with no share context, on the same dc whose pixel format was set above.
  result->context = create(dc, nullptr, attributes);
  if (!result->context) return fail("wglCreateContextAttribsARB failed for a 4.1 core context");
  std::string reason;
  if (!result->FinishCreate(&reason)) return fail(reason.c_str());
  return result;
}

HeadlessContext::~HeadlessContext() {
  // context is null when Create failed before making it; the window held in display is destroyed
  // in every case.
  if (context) {
    if (wglGetCurrentContext() == context) {
      StopDebugOutput();
      ReleaseCurrent();
    }
    wglDeleteContext(static_cast<HGLRC>(context));
  }
  DestroyWindow(static_cast<HWND>(display));
}

bool HeadlessContext::MakeCurrent() {
  // Because of CS_OWNDC, GetDC returns the window's own DC each time, so no release is paired with
  // it.
  return wglMakeCurrent(GetDC(static_cast<HWND>(display)), static_cast<HGLRC>(context)) != FALSE;
}

void HeadlessContext::ReleaseCurrent() {
  // Static: this releases whatever context is current on this thread.
  wglMakeCurrent(nullptr, nullptr);
}

}  // namespace zc::host
