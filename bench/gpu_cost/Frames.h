// The plugin's frames as the GPU cost report and check drive them: the demo figure, at a size,
// with parameters set, and what the last frame drew.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "bench/gpu_cost/GlTrace.h"
#include "host/core/PluginLibrary.h"

namespace zc::gpucost {

// Parameters by name or display name, and an option by its label, as zc-host's --param takes them.
using Settings = std::vector<std::string>;

// A stretch of frames with the same settings.
struct Stretch {
  Settings settings;
  int frames = 1;
};

struct Scenario {
  std::string name;
  int width = 1920;
  int height = 1080;
  std::vector<Stretch> stretches;
  // The picture statistic read back, if any: "band" or "pieces", averaged over the last frames.
  std::string probe;
  int probeFrames = 10;
};

// Picture statistics, by name, of the 8x8 blocks of the probed pass.
using Statistics = std::map<std::string, double>;

struct ScenarioResult {
  std::vector<Draw> draws;  // of the last frame
  Statistics statistics;
};

// Runs one instance through the scenario; throws std::runtime_error on a refused frame.
ScenarioResult RunScenario(const host::PluginLibrary& plugin, const Scenario& scenario);

}  // namespace zc::gpucost
