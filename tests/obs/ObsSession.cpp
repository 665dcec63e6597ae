/*
 * Runs libobs headless for tests. The constructor makes a temporary home, starts Xvfb and opens
 * its display, starts OBS there with OpenGL video and a fixed module list, then provokes a GL
 * error to check the debug sink. OBS's threads feed the session through static callbacks: the log
 * handler, the raw frame callback, the probe's render and the GL sink. They append under one
 * mutex, and tests read the results with the Take methods or wait on `rendered`. The probe and GL
 * sink find the session only through the one global pointer.
 */
#include "tests/obs/ObsSession.h"

#include <X11/Xlib.h>
#include <obs-nix-platform.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "plugin/ffgl/GL.h"

extern char** environ;

namespace zc::test {

namespace {

// Set by the constructor and cleared by the destructor; Probe and GlErrorSink reach the session
// only through it.
ObsSession* session = nullptr;

// How long WaitForRenders waits before it gives up and returns false.
constexpr auto kRenderWait = std::chrono::seconds(20);

}  // namespace

// A 1x1 source of the test's that draws nothing and notes every frame it is drawn in.
struct Probe {
  static const char* Name(void*) { return "probe"; }
  // The returned source becomes the data passed to the other callbacks, which ignore it.
  static void* Create(obs_data_t*, obs_source_t* source) { return source; }
  static void Destroy(void*) {}
  static std::uint32_t Size(void*) { return 1; }
  // Runs on OBS's render thread: it records the frame's video time and wakes WaitForRenders.
  static void Render(void*, gs_effect_t*) {
    std::lock_guard<std::mutex> lock(session->mutex);
    session->probeRenders.push_back(obs_get_video_frame_time());
    session->rendered.notify_all();
  }
  static void Register() {
    obs_source_info info{};
    info.id = "zc_test_probe";
    info.type = OBS_SOURCE_TYPE_INPUT;
    info.output_flags = OBS_SOURCE_VIDEO;
    info.get_name = Name;
    info.create = Create;
    info.destroy = Destroy;
    info.get_width = Size;
    info.get_height = Size;
    info.video_render = Render;
    obs_register_source(&info);
  }
};

struct GlErrorSink {
  static void GLAPIENTRY Receive(GLenum, GLenum type, GLuint, GLenum, GLsizei, const GLchar* text,
                                 const void*) {
    // Only messages of the error type are kept; other debug output is dropped.
    if (type != GL_DEBUG_TYPE_ERROR) return;
    std::lock_guard<std::mutex> lock(session->mutex);
    session->problems.push_back(std::string("GL error: ") + text);
  }
};

ObsSession::ObsSession(const Options& options, std::string* error) : options(options) {
  // Set first, before anything can render or report, since the probe and the GL sink reach this
  // object only through `session`.
  session = this;
  char pattern[] = "/tmp/zc-obs-XXXXXX";
  // mkdtemp fills in the XXXXXX in place, so `pattern` then holds the made folder's path.
  if (!mkdtemp(pattern)) {
    *error = "no temporary home";
    return;
  }
  home = pattern;
  // OBS keeps its settings under the home; the user's real ones stay untouched.
  setenv("HOME", home.c_str(), 1);
  setenv("XDG_CONFIG_HOME", (home / ".config").c_str(), 1);
  // Each step needs the one before, since OBS opens Xvfb's display. On failure `error` is set, and
  // the destructor still undoes whatever did start.
  if (!StartXvfb(error) || !StartObs(error)) return;
  // Its bool is not checked here: a failure shows through `error` alone.
  WatchGlErrors(error);
}

ObsSession::~ObsSession() {
  // `started` is set as soon as obs_startup succeeds, so shutdown also runs when video or module
  // loading failed later.
  if (started) {
    obs_remove_raw_video_callback(&ObsSession::ReceiveFrame, this);
    obs_set_output_source(0, nullptr);
    obs_wait_for_destroy_queue();
    obs_shutdown();
  }
  // Cleared whether or not OBS started, since StartObs sets the handler before obs_startup.
  base_set_log_handler(nullptr, nullptr);
  if (display) XCloseDisplay(static_cast<Display*>(display));
  // `xvfb` stays -1 unless the spawn succeeded.
  if (xvfb > 0) {
    kill(xvfb, SIGTERM);
    waitpid(xvfb, nullptr, 0);
  }
  std::error_code ignored;
  // The error_code overload reports a failed removal instead of throwing from the destructor.
  if (!home.empty()) std::filesystem::remove_all(home, ignored);
  session = nullptr;
}

bool ObsSession::StartXvfb(std::string* error) {
  int pipeEnds[2];
  if (pipe(pipeEnds) != 0) {
    *error = "no pipe for Xvfb";
    return false;
  }
  // Xvfb picks a free display and writes its number to the pipe once it accepts clients.
  const std::string fd = std::to_string(pipeEnds[1]);
  const char* argv[] = {"Xvfb",       "-displayfd", fd.c_str(), "-screen",  "0",
                        "640x480x24", "-nolisten",  "tcp",      "-noreset", nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Only the child's read end is closed; the write end stays open for Xvfb, which -displayfd names
  // by number.
  posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
  const int spawned =
      posix_spawnp(&xvfb, "Xvfb", &actions, nullptr, const_cast<char* const*>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent drops its write end, so the read below sees end of file if Xvfb exits without
  // writing, instead of blocking.
  close(pipeEnds[1]);
  if (spawned != 0) {
    xvfb = -1;
    close(pipeEnds[0]);
    *error = "Xvfb could not be started (package xvfb)";
    return false;
  }
  std::string number;
  char c = 0;
  while (read(pipeEnds[0], &c, 1) == 1 && c != '\n') number += c;
  close(pipeEnds[0]);
  const std::string name = ":" + number;
  // OBS's hotkeys open the display by its name too.
  setenv("DISPLAY", name.c_str(), 1);
  // An empty number means Xvfb closed the pipe without naming a display.
  display = number.empty() ? nullptr : XOpenDisplay(name.c_str());
  if (!display) *error = "Xvfb gave no display to open";
  return display != nullptr;
}

bool ObsSession::StartObs(std::string* error) {
  base_set_log_handler(&ObsSession::ReceiveLog, this);
  // The platform and its display must be set before obs_startup.
  obs_set_nix_platform(OBS_NIX_PLATFORM_X11_EGL);
  obs_set_nix_platform_display(display);
  if (!obs_startup("en-US", (home / "module-config").c_str(), nullptr)) {
    *error = "obs_startup failed";
    return false;
  }
  started = true;
  obs_video_info video{};
  video.graphics_module = "libobs-opengl";
  // With 8 frames per second, fps_num is 8 and fps_den is 1.
  video.fps_num = static_cast<std::uint32_t>(options.framesPerSecond);
  video.fps_den = 1;
  video.base_width = video.output_width = static_cast<std::uint32_t>(options.width);
  video.base_height = video.output_height = static_cast<std::uint32_t>(options.height);
  // The output is BGRA; ReceiveFrame reorders it to RGBA.
  video.output_format = VIDEO_FORMAT_BGRA;
  video.gpu_conversion = true;
  video.colorspace = VIDEO_CS_SRGB;
  video.range = VIDEO_RANGE_FULL;
  video.scale_type = OBS_SCALE_BICUBIC;
  if (obs_reset_video(&video) != OBS_VIDEO_SUCCESS) {
    *error = "OBS could not start its OpenGL video";
    return false;
  }
  // OBS's image and filter modules first, then the module under test; any that fails to open or
  // init stops startup, naming its path.
  const std::pair<std::string, std::string> modules[] = {
      {ZC_OBS_PLUGIN_DIR "/image-source.so", ZC_OBS_PLUGIN_DATA_DIR "/image-source"},
      {ZC_OBS_PLUGIN_DIR "/obs-filters.so", ZC_OBS_PLUGIN_DATA_DIR "/obs-filters"},
      {options.modulePath.string(), options.moduleData.string()}};
  for (const auto& [binary, data] : modules) {
    obs_module_t* module = nullptr;
    if (obs_open_module(&module, binary.c_str(), data.c_str()) != MODULE_SUCCESS ||
        !obs_init_module(module)) {
      *error = "OBS could not load " + binary;
      return false;
    }
  }
  Probe::Register();
  // A null conversion hands over frames in the output format set above.
  obs_add_raw_video_callback(nullptr, &ObsSession::ReceiveFrame, this);
  return true;
}

// OBS's context is no debug context; its debug output is switched on, and shown to report.
bool ObsSession::WatchGlErrors(std::string* error) {
  // GL calls need OBS's graphics context current, so they are made between enter and leave.
  obs_enter_graphics();
  const bool loaded = ffglex::LoadGL() && glDebugMessageCallback;
  if (loaded) {
    glEnable(GL_DEBUG_OUTPUT);
    // Synchronous output runs the sink inside the faulty call, so the error is recorded before
    // that call returns.
    glEnable(GL_DEBUG_OUTPUT_SYNCHRONOUS);
    glDebugMessageCallback(&GlErrorSink::Receive, nullptr);
    GLint nothing = 0;
    // GL_NONE is not a valid query, so this raises GL_INVALID_ENUM to prove the sink fires;
    // glGetError then clears the error flag.
    glGetIntegerv(GL_NONE, &nothing);
    glGetError();
  }
  obs_leave_graphics();
  // TakeProblems checks that the provoked error arrived and also empties the list, so tests start
  // with no problems.
  if (loaded && !TakeProblems().empty()) return true;
  *error = "OBS's GL context reports no errors through its debug output";
  return false;
}

void ObsSession::ReceiveLog(int level, const char* format, va_list args, void* self) {
  char line[4096];
  // Longer lines are cut to 4095 characters.
  std::vsnprintf(line, sizeof line, format, args);
  if (std::getenv("ZC_OBS_LOG")) std::fprintf(stderr, "obs: %s\n", line);
  // LOG_ERROR has the lowest value of libobs's levels, so warnings, info and debug lines are
  // dropped here.
  if (level > LOG_ERROR) return;
  auto* that = static_cast<ObsSession*>(self);
  std::lock_guard<std::mutex> lock(that->mutex);
  that->problems.emplace_back(std::string("OBS error: ") + line);
}

void ObsSession::ReceiveFrame(void* self, video_data* frame) {
  auto* that = static_cast<ObsSession*>(self);
  std::lock_guard<std::mutex> lock(that->mutex);
  // Frames before the first StartCapture are dropped; nothing here sets `capturing` back to false.
  if (!that->capturing) return;
  OutputFrame copy;
  copy.timestamp = frame->timestamp;
  copy.width = that->options.width;
  copy.height = that->options.height;
  // With 320x180 that is 230400 bytes.
  copy.rgba.resize(static_cast<std::size_t>(copy.width) * copy.height * 4);
  for (int y = 0; y < copy.height; ++y) {
    // Rows lie linesize bytes apart, which may be more than width * 4.
    const std::uint8_t* row = frame->data[0] + static_cast<std::size_t>(y) * frame->linesize[0];
    for (int x = 0; x < copy.width; ++x) {
      std::uint8_t* pixel = &copy.rgba[(static_cast<std::size_t>(y) * copy.width + x) * 4];
      // BGRA keeps red at byte 2 and blue at byte 0.
      pixel[0] = row[x * 4 + 2];
      pixel[1] = row[x * 4 + 1];
      pixel[2] = row[x * 4 + 0];
      pixel[3] = row[x * 4 + 3];
    }
  }
  that->frames.push_back(std::move(copy));
}

std::vector<std::uint64_t> ObsSession::ProbeRenders() {
  std::lock_guard<std::mutex> lock(mutex);
  return probeRenders;
}

obs_sceneitem_t* ObsSession::AddProbe(obs_scene_t* scene) {
  obs_source_t* probe = obs_source_create("zc_test_probe", "probe", nullptr, nullptr);
  obs_sceneitem_t* item = obs_scene_add(scene, probe);
  // At the bottom the probe is drawn before the scene's other items, so its render marks the start
  // of a frame's drawing.
  obs_sceneitem_set_order(item, OBS_ORDER_MOVE_BOTTOM);
  obs_source_release(probe);
  return item;
}

bool ObsSession::WaitForRenders(int count) {
  std::unique_lock<std::mutex> lock(mutex);
  // The count starts from the renders already seen, so only later ones satisfy the wait. The
  // predicate copes with spurious wakeups, and the wait returns false after kRenderWait.
  const std::size_t wanted = probeRenders.size() + static_cast<std::size_t>(count);
  return rendered.wait_for(lock, kRenderWait, [&] { return probeRenders.size() >= wanted; });
}

void ObsSession::StartCapture() {
  std::lock_guard<std::mutex> lock(mutex);
  // Frames kept from an earlier capture are dropped.
  frames.clear();
  capturing = true;
}

std::vector<OutputFrame> ObsSession::TakeFrames() {
  std::lock_guard<std::mutex> lock(mutex);
  std::vector<OutputFrame> taken;
  // The swap hands the frames over and leaves the member empty for the next capture.
  taken.swap(frames);
  return taken;
}

std::vector<std::string> ObsSession::TakeProblems() {
  std::lock_guard<std::mutex> lock(mutex);
  std::vector<std::string> taken;
  taken.swap(problems);
  return taken;
}

host::GlObjectNames ObsSession::LiveObjects() {
  obs_enter_graphics();
  // Querying objects needs OBS's context current.
  host::GlObjectNames live = host::LiveGlObjects();
  obs_leave_graphics();
  return live;
}

}  // namespace zc::test
