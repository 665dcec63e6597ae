// A headless OpenGL 4.1 core context: EGL platform surfaceless (no X server needed), or on
// Windows WGL with a hidden window.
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
