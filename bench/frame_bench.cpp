// One steady frame of the plugin through the host: the time it takes, and the heap allocations
// made while the plugin draws it.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <iostream>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "bench/AllocationCounter.h"
#include "host/DemoFigure.h"
#include "host/HeadlessGL.h"
#include "host/PluginInstance.h"
#include "host/PluginLibrary.h"

namespace {

using zc::host::Image;

constexpr int kWarmUpFrames = 10;
constexpr double kFramesPerSecond = 30.0;

GLuint MakeTexture(int width, int height, const void* pixels) {
  GLuint texture = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glBindTexture(GL_TEXTURE_2D, 0);
  return texture;
}

// GL keeps the bottom row first.
std::vector<std::uint8_t> BottomUp(const Image& image) {
  std::vector<std::uint8_t> rows(image.rgba.size());
  const std::size_t row = static_cast<std::size_t>(image.width) * 4;
  for (int y = 0; y < image.height; ++y)
    std::copy_n(image.Pixel(0, y), row, rows.begin() + (image.height - 1 - y) * row);
  return rows;
}

// One instance with the demo figure uploaded once, drawing into a framebuffer of its own size.
// The frame goes straight to plugMain, so the host's own per-frame work is not measured.
class SteadyFrame {
 public:
  SteadyFrame(const zc::host::PluginLibrary& plugin, int width, int height)
      : width(width), height(height) {
    std::string error;
    instance = zc::host::PluginInstance::Create(plugin, {width, height}, &error);
    if (!instance) throw std::runtime_error(error);
    const Image figure = zc::host::DemoFigure(width, height, 0.0);
    input = {static_cast<FFUInt32>(width), static_cast<FFUInt32>(height),
             static_cast<FFUInt32>(width), static_cast<FFUInt32>(height),
             MakeTexture(width, height, BottomUp(figure).data())};
    output = MakeTexture(width, height, nullptr);
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, output, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    for (int frame = 0; frame < kWarmUpFrames; ++frame) {
      if (!Draw()) throw std::runtime_error("the plugin refused a warm-up frame");
      Finish();
    }
  }
  ~SteadyFrame() {
    instance.reset();
    glDeleteFramebuffers(1, &framebuffer);
    const GLuint textures[] = {input.Handle, output};
    glDeleteTextures(2, textures);
  }
  SteadyFrame(const SteadyFrame&) = delete;
  SteadyFrame& operator=(const SteadyFrame&) = delete;

  // The host's side of a frame: its framebuffer and viewport bound, the time, the frame.
  bool Draw() {
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glViewport(0, 0, width, height);
    FFTexture* inputs[] = {&input};
    FFProcessOpenGL frame{1, inputs, framebuffer};
    time += 1.0 / kFramesPerSecond;
    return instance->SetTime(time) &&
           instance->Call(ffcode::kProcessOpenGL, zc::host::MixedPointer(&frame)).UIntValue ==
               FF_SUCCESS;
  }
  // Waits for the GPU, which only queued the frame.
  static void Finish() { glFinish(); }

 private:
  int width;
  int height;
  std::unique_ptr<zc::host::PluginInstance> instance;
  FFTexture input{};
  GLuint output = 0;
  GLuint framebuffer = 0;
  double time = 0.0;
};

// The context and the plugin for the whole run, and one warmed-up instance per size; they go in
// the reverse order, the instances first.
struct Host {
  std::unique_ptr<zc::host::HeadlessContext> context;
  std::unique_ptr<zc::host::PluginLibrary> plugin;
  std::map<std::pair<int, int>, std::unique_ptr<SteadyFrame>> frames;

  SteadyFrame& FrameAt(int width, int height) {
    std::unique_ptr<SteadyFrame>& frame = frames[{width, height}];
    if (!frame) frame = std::make_unique<SteadyFrame>(*plugin, width, height);
    return *frame;
  }
};
Host* host = nullptr;

void SteadyFrameTime(benchmark::State& state) {
  SteadyFrame& frame =
      host->FrameAt(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  for (auto _ : state) {
    if (!frame.Draw()) {
      state.SkipWithError("the plugin refused a frame");
      break;
    }
    SteadyFrame::Finish();
  }
}
BENCHMARK(SteadyFrameTime)
    ->Args({1280, 720})
    ->Args({1920, 1080})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void SteadyFrameAllocations(benchmark::State& state) {
  SteadyFrame& frame = host->FrameAt(1280, 720);
  zc::bench::ResetAllocationCount();
  for (auto _ : state) {
    zc::bench::CountAllocations(true);
    const bool drawn = frame.Draw();
    zc::bench::CountAllocations(false);
    if (!drawn) {
      state.SkipWithError("the plugin refused a frame");
      break;
    }
    SteadyFrame::Finish();
  }
  state.counters["allocations_per_frame"] = benchmark::Counter(
      static_cast<double>(zc::bench::AllocationsCounted()), benchmark::Counter::kAvgIterations);
}
BENCHMARK(SteadyFrameAllocations)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  std::string error;
  Host state;
  state.context = zc::host::HeadlessContext::Create({}, &error);
  if (state.context) state.plugin = zc::host::PluginLibrary::Load(ZC_PLUGIN_PATH, &error);
  if (!state.plugin) {
    std::cerr << "zc_bench: " << error << '\n';
    return 1;
  }
  host = &state;
  try {
    benchmark::RunSpecifiedBenchmarks();
  } catch (const std::exception& fault) {
    std::cerr << "zc_bench: " << fault.what() << '\n';
    return 1;
  }
  benchmark::Shutdown();
  return 0;
}
