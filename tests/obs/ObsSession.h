// libobs started headless for a test: its own Xvfb, OBS's X11 EGL platform and OpenGL renderer,
// only the modules the test needs, a temporary home, and the frames OBS outputs read back.
#pragma once

#include <obs.h>
#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "host/core/GlObjects.h"

namespace zc::test {

// One frame of OBS's raw output, converted to RGBA, top row first.
struct OutputFrame {
  std::uint64_t timestamp = 0;
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;
  const std::uint8_t* Pixel(int x, int y) const {
    return &rgba[(static_cast<std::size_t>(y) * width + x) * 4];
  }
};

class ObsSession {
 public:
  struct Options {
    int width = 320;
    int height = 180;
    int framesPerSecond = 8;  // its frame interval is exact in binary, as OBS's ticks are
    std::filesystem::path modulePath;
    std::filesystem::path moduleData;
  };

  // Starts Xvfb and OBS; empty error when all went well.
  ObsSession(const Options& options, std::string* error);
  ~ObsSession();
  ObsSession(const ObsSession&) = delete;
  ObsSession& operator=(const ObsSession&) = delete;

  const std::filesystem::path& Home() const { return home; }

  // Timestamps of the frames OBS rendered with the probe source in view (the frames OBS repeats
  // when it falls behind are not among them), the scene's bottom item.
  std::vector<std::uint64_t> ProbeRenders();
  // Adds the probe source at the bottom of a scene.
  obs_sceneitem_t* AddProbe(obs_scene_t* scene);
  // Waits until the probe has been drawn `frames` more times; false after a few seconds without.
  bool WaitForRenders(int frames);

  // Output frames from now on; TakeFrames hands them over and starts afresh.
  void StartCapture();
  std::vector<OutputFrame> TakeFrames();

  // GL debug errors OBS's context reported, and OBS log lines at error level, since the last call.
  std::vector<std::string> TakeProblems();
  // Every live GL object of OBS's context.
  host::GlObjectNames LiveObjects();

 private:
  static void ReceiveFrame(void* self, video_data* frame);
  static void ReceiveLog(int level, const char* format, va_list args, void* self);
  bool StartXvfb(std::string* error);
  bool StartObs(std::string* error);
  bool WatchGlErrors(std::string* error);

  Options options;
  std::filesystem::path home;
  pid_t xvfb = -1;
  void* display = nullptr;
  bool started = false;

  std::mutex mutex;
  std::condition_variable rendered;
  std::vector<std::uint64_t> probeRenders;
  bool capturing = false;
  std::vector<OutputFrame> frames;
  std::vector<std::string> problems;
  friend struct Probe;
  friend struct GlErrorSink;
};

}  // namespace zc::test
