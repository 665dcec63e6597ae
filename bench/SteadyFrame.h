// One plugin instance as the benchmark drives it: a framebuffer of its own size, an input
// texture holding the demo figure (moving with the time when asked) and a copy of the same size,
// the unit the benchmark gives times in.
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "bench/CopyUnit.h"
#include "host/core/PluginInstance.h"
#include "host/core/PluginLibrary.h"

namespace zc::bench {

using Clock = std::chrono::steady_clock;

double Milliseconds(Clock::duration duration);

// Sets an option parameter by its label; throws std::runtime_error when there is none.
void SetOption(const host::PluginLibrary& plugin, host::PluginInstance& instance,
               const std::string& name, const std::string& label);

// Debris on: Material "Corvas" and Debris 1; off: Material "None".
void SwitchDebris(const host::PluginLibrary& plugin, host::PluginInstance& instance, bool on);

class SteadyFrame {
 public:
  // Creates the instance; throws std::runtime_error when the plugin refuses.
  SteadyFrame(const host::PluginLibrary& plugin, int width, int height, bool moving);
  ~SteadyFrame();
  SteadyFrame(const SteadyFrame&) = delete;
  SteadyFrame& operator=(const SteadyFrame&) = delete;

  host::PluginInstance& Instance() { return *instance; }
  // Frames before a steady one: programs built, targets made, fields settled. Throws
  // std::runtime_error on a refused frame.
  void WarmUp(int frames);
  // The host's side, never timed: the next time, a moving figure's new picture, the host's
  // framebuffer and viewport bound, and the GPU idle.
  bool Prepare();
  // The plugin's frame call, its GL calls and heap allocations counted; the GPU only queues it.
  bool Process();
  // Prepare, then Process timed with the GPU idle before and after; NaN for a refused frame.
  double TimedFrame();
  // Tells the instance of a new viewport and makes the host's side at that size.
  bool Resize(int newWidth, int newHeight);
  // The time of one copy, the GPU idle before and after.
  double CopyTime() const;

 private:
  void MakeHostSide();
  void ReleaseHostSide();

  int width;
  int height;
  bool moving;
  std::unique_ptr<host::PluginInstance> instance;
  FFTexture input{};
  GLuint output = 0;
  GLuint framebuffer = 0;
  std::unique_ptr<CopyUnit> copy;
  double time = 0.0;
};

}  // namespace zc::bench
