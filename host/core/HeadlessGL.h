// A headless OpenGL 4.1 core context: through EGL (no X server needed), or on Windows WGL with a
// hidden window.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace zc::host {

class HeadlessContext {
 public:
  struct Options {
    int major = 4;
    int minor = 1;
    bool debug = false;  // a debug context whose error messages are collected
    // EGL: a hardware device first, then the platform's default display, then Mesa's
    // surfaceless platform, each tried until one gives the context. Without it surfaceless
    // alone, llvmpipe on Mesa: the same renderer for every test, whatever the machine has.
    bool preferHardware = false;
  };

  // Null, with the reason in error, when no context can be made.
  static std::unique_ptr<HeadlessContext> Create(const Options& options, std::string* error);
  ~HeadlessContext();
  HeadlessContext(const HeadlessContext&) = delete;
  HeadlessContext& operator=(const HeadlessContext&) = delete;

  bool MakeCurrent();
  static void ReleaseCurrent();
  // The native context handle, as the plugin sees it when this context is current.
  void* NativeHandle() const { return context; }

  // GL debug messages of type error seen since the last call (debug contexts only).
  std::vector<std::string> TakeErrors();

 private:
  HeadlessContext() = default;
  // The context on one EGL display; null, with the reason, when that display cannot give it.
  static std::unique_ptr<HeadlessContext> CreateOn(void* display, const Options& options,
                                                   std::string* error);
  // Makes the new context current, loads GL and starts collecting debug errors.
  bool FinishCreate(std::string* error);
  void StopDebugOutput();
  void* display = nullptr;
  void* context = nullptr;
  bool debug = false;
  std::vector<std::string> errors;
  friend struct DebugSink;
};

}  // namespace zc::host
