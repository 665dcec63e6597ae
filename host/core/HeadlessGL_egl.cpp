// The EGL side of HeadlessContext: no window and no X server needed. Surfaceless by default;
// asked to, a hardware device first, then the platform's default display, then surfaceless.
#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "host/core/HeadlessGL.h"
#include "plugin/ffgl/GL.h"

namespace zc::host {

namespace {

// A display to try, by the name a failure is told with.
struct Candidate {
  // The display EGL handed back, which may be EGL_NO_DISPLAY when its platform or extension is
  // missing; CreateOn reports that as "there is none".
  EGLDisplay display;
  // Used only in the failure text Create builds, as in "EGL device 1: eglInitialize failed".
  std::string name;
};

// Whether a space-separated extension list names the extension.
bool Listed(const char* list, std::string_view name) {
  if (!list) return false;
  // Walks token by token: find gives npos for the last token, which min clamps to the end. For "A
  // B", the first pass compares "A" and drops "A ", and the second compares "B" and empties the
  // view.
  for (std::string_view rest(list); !rest.empty();) {
    const std::size_t end = std::min(rest.find(' '), rest.size());
    if (rest.substr(0, end) == name) return true;
    // Dropping end + 1 also skips the separating space, and the clamp keeps the last token from
    // removing past the end.
    rest.remove_prefix(std::min(end + 1, rest.size()));
  }
  return false;
}

template <typename Function>
Function Lookup(const char* name) {
  // Callers treat a null result as the extension being absent and check it before calling.
  return reinterpret_cast<Function>(eglGetProcAddress(name));
}

EGLDisplay PlatformDisplay(EGLenum platform, void* native) {
  auto getPlatformDisplay = Lookup<PFNEGLGETPLATFORMDISPLAYEXTPROC>("eglGetPlatformDisplayEXT");
  return getPlatformDisplay ? getPlatformDisplay(platform, native, nullptr) : EGL_NO_DISPLAY;
}

// The devices EGL enumerates, software renderers (llvmpipe's device) left out.
std::vector<Candidate> HardwareDevices() {
  // The query on EGL_NO_DISPLAY lists client extensions; without device enumeration, no hardware
  // candidate is offered.
  if (!Listed(eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS), "EGL_EXT_platform_device")) return {};
  auto queryDevices = Lookup<PFNEGLQUERYDEVICESEXTPROC>("eglQueryDevicesEXT");
  auto queryDeviceString = Lookup<PFNEGLQUERYDEVICESTRINGEXTPROC>("eglQueryDeviceStringEXT");
  EGLint count = 0;
  // Two calls: the first, with no array, only reports how many devices there are; the second fills
  // the array and may lower count.
  if (!queryDevices || !queryDeviceString || !queryDevices(0, nullptr, &count) || count <= 0)
    return {};
  std::vector<EGLDeviceEXT> devices(static_cast<std::size_t>(count));
  if (!queryDevices(count, devices.data(), &count)) return {};
  std::vector<Candidate> found;
  for (EGLint index = 0; index < count; ++index) {
    // Devices that advertise the software-device extension are skipped. The index in each name
    // stays EGL's own, so skipped devices leave gaps in the numbering.
    if (Listed(queryDeviceString(devices[index], EGL_EXTENSIONS), "EGL_MESA_device_software"))
      continue;
    found.push_back({PlatformDisplay(EGL_PLATFORM_DEVICE_EXT, devices[index]),
                     "EGL device " + std::to_string(index)});
  }
  return found;
}

// The order is the order Create tries them in: hardware devices, then the default display, then
// surfaceless. Without preferHardware, the surfaceless display is the single candidate.
std::vector<Candidate> Candidates(bool preferHardware) {
  std::vector<Candidate> candidates;
  if (preferHardware) {
    candidates = HardwareDevices();
    candidates.push_back({eglGetDisplay(EGL_DEFAULT_DISPLAY), "the default EGL display"});
  }
  candidates.push_back({PlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY),
                        "the surfaceless EGL display"});
  return candidates;
}

}  // namespace

std::unique_ptr<HeadlessContext> HeadlessContext::Create(const Options& options,
                                                         std::string* error) {
  std::string reasons;
  for (const Candidate& candidate : Candidates(options.preferHardware)) {
    std::string reason;
    // The first display that yields a finished context wins, and later candidates are not tried.
    if (auto made = CreateOn(candidate.display, options, &reason)) return made;
    // Each failure is appended as "name: reason", separated by "; ", so the error names every
    // display tried.
    reasons += (reasons.empty() ? "" : "; ") + candidate.name + ": " + reason;
  }
  if (error) *error = reasons;
  return nullptr;
}

std::unique_ptr<HeadlessContext> HeadlessContext::CreateOn(void* display, const Options& options,
                                                           std::string* error) {
  auto fail = [error](const char* why) -> std::unique_ptr<HeadlessContext> {
    if (error) *error = why;
    return nullptr;
  };
  if (display == EGL_NO_DISPLAY) return fail("there is none");
  // eglInitialize is needed on each display before any other call on it; the version outputs are
  // not wanted.
  if (!eglInitialize(display, nullptr, nullptr)) return fail("eglInitialize failed");
  // Binding is per thread and selects desktop GL over ES for the eglCreateContext below.
  if (!eglBindAPI(EGL_OPENGL_API)) return fail("EGL has no desktop OpenGL");
  const EGLint configAttributes[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_NONE};
  EGLConfig config = nullptr;
  EGLint configCount = 0;
  // The result is not checked: with no matching config, configCount stays 0 and the context is
  // asked for with EGL_NO_CONFIG_KHR instead.
  eglChooseConfig(display, configAttributes, &config, 1, &configCount);
  // Attribute pairs end with EGL_NONE, and the debug flag follows Options.debug.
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

  // The object owns the context from here, so a FinishCreate failure destroys the context through
  // the destructor.
  std::unique_ptr<HeadlessContext> result(new HeadlessContext());
  result->display = display;
  result->context = context;
  result->debug = options.debug;
  std::string reason;
  // fail copies the reason into error before reason goes out of scope.
  if (!result->FinishCreate(&reason)) return fail(reason.c_str());
  return result;
}
HeadlessContext::~HeadlessContext() {
  // Debug output is stopped and the context released only when it is current on this thread, since
  // both act on the current context.
  if (eglGetCurrentContext() == context) {
    StopDebugOutput();
    ReleaseCurrent();
  }
  eglDestroyContext(display, context);
}

bool HeadlessContext::MakeCurrent() {
  // The thread's API is what a later release acts on; a host's thread may have another bound.
  eglBindAPI(EGL_OPENGL_API);
  // With no surfaces, drawing in this context has a target only through framebuffer objects the
  // caller makes.
  return eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context) == EGL_TRUE;
}

void HeadlessContext::ReleaseCurrent() {
  // Static: this releases whatever display is current on this thread, whichever object made it
  // current, and does nothing when none is.
  EGLDisplay current = eglGetCurrentDisplay();
  if (current != EGL_NO_DISPLAY)
    eglMakeCurrent(current, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
}

}  // namespace zc::host
