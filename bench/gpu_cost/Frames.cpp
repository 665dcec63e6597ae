/*
 * Drives one plugin instance through a scenario's stretches of frames and gathers what GlTrace
 * sees of them. The scenario's probe kind picks a text edit and a reader. The reader adds one
 * sample per statistic for each probed frame into a local map, and the means of those samples
 * become the result's statistics. Draw recording is switched on only around the last frame and
 * probe reads only around the last probeFrames frames, so the returned draws describe a single
 * frame.
 */
#include "bench/gpu_cost/Frames.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <stdexcept>

#include "host/core/ParameterValues.h"
#include "host/core/PluginInstance.h"
#include "host/media/DemoFigure.h"
#include "plugin/ffgl/GL.h"

namespace zc::gpucost {

namespace {

// Frame times advance by 1/30 s; frame 15, for example, shows the demo figure at 0.5 s.
constexpr double kFramesPerSecond = 30.0;
// Block side in pixels: 8x8 = 64 pixels, one wave in the cost model.
constexpr int kBlock = 8;

// Inserts addition after the first anchor (or before it); false when the anchor is missing.
bool InsertAt(std::string& text, const std::string& anchor, const std::string& addition,
              bool after) {
  const size_t position = text.find(anchor);
  if (position == std::string::npos) return false;
  text.insert(after ? position + anchor.size() : position, addition);
  return true;
}

// The effect writes 1 where its outline band is above 0 and stops there.
bool BandEdit(std::string& text) {
  const size_t definition = text.find("float band =");
  if (definition == std::string::npos) return false;
  const size_t end = text.find(';', definition);
  if (end == std::string::npos) return false;
  // Placed right after the band's definition, so the return skips any later code that would
  // overwrite fragColor.
  text.insert(end + 1, "\n    fragColor = vec4(band > 0.0 ? 1.0 : 0.0); return;");
  return true;
}

// The composite writes, in 255ths, how many pieces its tile lists (red) and how many of them
// pass the reach test at the pixel (green). The picture it would have drawn stays alive behind a
// test the compiler cannot decide, so every uniform it reads keeps its location and value.
bool PiecesEdit(std::string& text) {
  // Works on a copy, so text stays as it was unless both anchors below are found.
  std::string edited = text;
  // rfind takes the last assignment, so the counts written after it override whatever the shader
  // drew.
  const size_t last = edited.rfind("fragColor =");
  const size_t end = last == std::string::npos ? last : edited.find(';', last);
  if (end == std::string::npos) return false;
  // bitCount counts the set bits in each lane of pieces. Masks holding 2, 0 and 3 bits give red =
  // 5/255.
  edited.insert(end + 1,
                "\n  if (uv.x > -1e30) fragColor = vec4(float(bitCount(pieces.x) + "
                "bitCount(pieces.y) + bitCount(pieces.z)) / 255.0, probeHits / 255.0, 0.0, 1.0);");
  // The counter is declared right after the tile's pieces are fetched and bumped after the reach
  // test's continue, so only pieces that pass the test are counted.
  const bool placed =
      InsertAt(edited, "uvec4 pieces = tilePieces();", "\n  float probeHits = 0.0;", true) &&
      InsertAt(edited, "if (dot(dp0, dp0) > ext * ext) continue;", " probeHits += 1.0;", true);
  if (placed) text = edited;
  return placed;
}

// The largest value of one channel over each 8x8 block.
std::vector<double> BlockMaxima(const std::vector<float>& rgba, int width, int height,
                                int channel) {
  // Block counts round up. 1920x1080 gives 240 columns by 135 rows, 32400 blocks, and a partial
  // edge block still gets one entry.
  const int columns = (width + kBlock - 1) / kBlock;
  const int rows = (height + kBlock - 1) / kBlock;
  std::vector<double> maxima(static_cast<size_t>(columns) * static_cast<size_t>(rows), 0.0);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      // Pixel (13, 9) lies in block row 1, column 1, so it lands in entry 1 * columns + 1.
      double& block = maxima[static_cast<size_t>(y / kBlock * columns + x / kBlock)];
      block = std::max(
          block, static_cast<double>(rgba[(static_cast<size_t>(y) * width + x) * 4 + channel]));
    }
  return maxima;
}

double Mean(const std::vector<double>& values) {
  double sum = 0.0;
  for (const double value : values) sum += value;
  // An empty list averages to 0 instead of dividing by zero.
  return values.empty() ? 0.0 : sum / static_cast<double>(values.size());
}

// Each read adds one sample per statistic; the scenario's statistics are their means.
using Samples = std::map<std::string, std::vector<double>>;

// An empty or unknown kind gives an empty Probe, which edits no text and reads nothing.
Probe MakeProbe(const std::string& kind, Samples& samples) {
  if (kind == "band")
    return {BandEdit, [&samples](const std::vector<float>& rgba, int width, int height) {
              std::vector<double> blocks = BlockMaxima(rgba, width, height, 0);
              // A block counts as band when any of its pixels has red above 0.5. The mean is then
              // the share of such blocks: 8100 of 32400 gives 0.25.
              for (double& block : blocks) block = block > 0.5 ? 1.0 : 0.0;
              samples["band blocks"].push_back(Mean(blocks));
            }};
  if (kind == "pieces")
    return {PiecesEdit, [&samples](const std::vector<float>& rgba, int width, int height) {
              std::vector<double> listed = BlockMaxima(rgba, width, height, 0);
              std::vector<double> reached = BlockMaxima(rgba, width, height, 1);
              std::vector<double> occupied(listed.size());
              for (size_t block = 0; block < listed.size(); ++block) {
                // Rounding undoes the 255ths the edit wrote, turning 0.0196 back into 5 pieces.
                listed[block] = std::round(listed[block] * 255.0);
                reached[block] = std::round(reached[block] * 255.0);
                // The mean of occupied is the share of blocks whose tile lists at least one piece.
                occupied[block] = listed[block] > 0 ? 1.0 : 0.0;
              }
              samples["pieces per block"].push_back(Mean(listed));
              samples["reaching pieces per block"].push_back(Mean(reached));
              samples["blocks with pieces"].push_back(Mean(occupied));
            }};
  return {};
}

void Apply(const host::PluginLibrary& plugin, host::PluginInstance& instance,
           const Settings& settings) {
  const std::vector<host::ParameterInfo> parameters = plugin.Parameters();
  for (const std::string& assignment : settings) {
    // Settings stay in force for the following stretches until a later assignment changes them.
    const host::ParameterSetting setting = host::ResolveParameter(assignment, parameters);
    if (!instance.SetParameter(setting.index, setting.value))
      throw std::runtime_error("the plugin refused " + assignment);
  }
}

}  // namespace

ScenarioResult RunScenario(const host::PluginLibrary& plugin, const Scenario& scenario) {
  ScenarioResult result;
  Samples samples;
  // The probe is set before the instance exists, because it applies only to shaders created
  // afterwards. Its reader writes into the local samples, so it is cleared again before returning.
  SetProbe(MakeProbe(scenario.probe, samples));
  std::string error;
  host::InstanceOptions options;
  options.width = scenario.width;
  options.height = scenario.height;
  auto instance = host::PluginInstance::Create(plugin, options, &error);
  if (!instance) throw std::runtime_error(error);
  int total = 0;
  // The total locates the last frame and the last probeFrames frames: 30 frames with 10 probed
  // read frames 20 to 29.
  for (const Stretch& stretch : scenario.stretches) total += stretch.frames;
  int frame = 0;
  for (const Stretch& stretch : scenario.stretches) {
    Apply(plugin, *instance, stretch.settings);
    for (int step = 0; step < stretch.frames; ++step, ++frame) {
      const double time = frame / kFramesPerSecond;
      // Both switches are turned on before the frame and off right after it, before a refused
      // frame can throw.
      RecordDraws(frame == total - 1);
      ReadProbes(frame >= total - scenario.probeFrames);
      const bool drawn = instance->SetTime(time) &&
                         instance->Process(host::DemoFigure(scenario.width, scenario.height, time));
      RecordDraws(false);
      ReadProbes(false);
      if (!drawn) throw std::runtime_error("the plugin refused a frame of " + scenario.name);
    }
  }
  // Waits until every GL command issued so far has finished before the draws and statistics are
  // taken.
  glFinish();
  result.draws = TakeDraws();
  for (const auto& [name, values] : samples) result.statistics[name] = Mean(values);
  instance.reset();
  SetProbe({});
  return result;
}

}  // namespace zc::gpucost
