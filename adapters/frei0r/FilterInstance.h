// One frei0r instance: the effect's parameter values as the host set them, and, from the first
// frame on, the effect instantiated on the face's render thread, which draws every frame the
// host hands over while the host's thread waits. Every call on it is serialised (melt updates one
// instance from two threads at once).
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "adapters/frei0r/CallerFrames.h"
#include "adapters/frei0r/Effect.h"
#include "host/core/StartRetry.h"

namespace zc::frei0r {

class FilterInstance {
 public:
  // Cheap: hosts construct instances only to read parameters. No GL until the first frame.
  FilterInstance(const Effect& effect, unsigned width, unsigned height);
  ~FilterInstance();
  FilterInstance(const FilterInstance&) = delete;
  FilterInstance& operator=(const FilterInstance&) = delete;

  // value points at a double for a number parameter, at a char* for an option's label.
  void SetParameter(int index, const void* value);
  void GetParameter(int index, void* value);
  // One frame of straight-alpha RGBA8, top row first, in and out, from the code at callSite (the
  // caller's return address in the entry point), whose library decides the time's unit and the
  // rows' layout (CallerFrames). A null frame is refused untouched; when the effect cannot draw,
  // the input passes through and standard error says why, once, and a start is tried again after
  // a pause.
  void Update(double time, const std::uint32_t* in, std::uint32_t* out,
              const void* callSite = nullptr);

  // Whether the GL side exists.
  bool Started();

 private:
  struct Gl;
  // Started, or started now when no failure's pause is running.
  bool Running(host::StartRetry::Clock::time_point now);
  bool Start(std::string* why);
  bool StartGl(std::string* why);
  void Frame(double time, const std::uint32_t* in, std::uint32_t* out);
  bool Draw(double time, const std::uint32_t* in, std::uint32_t* out, std::string* why);
  void ApplyParameters();
  void Failed(host::StartRetry::Clock::time_point now, const std::string& why);
  void PassThrough(const std::uint32_t* in, std::uint32_t* out, const std::string& why) const;
  void StopGl();

  const Effect& effect;
  unsigned width;
  unsigned height;
  std::mutex mutex;
  std::vector<float> values;         // the effect's values as the host last set them
  std::vector<float> applied;        // what the effect instance holds
  std::vector<std::string> texts;    // options as labels, for get_param_value
  std::vector<std::string> refused;  // each option's last refused text, said once
  std::vector<std::uint8_t> frame;   // premultiplied, bottom row first, in and then out
  std::unique_ptr<Gl> gl;            // made, used and freed on the render thread
  host::StartRetry retry;
  std::string failure;  // why frames pass through until the next start
  CallerFrames caller;
  bool inputJudged = false;  // whether the first frame was checked for an outline
};

}  // namespace zc::frei0r
