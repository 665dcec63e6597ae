// The cost of a steady frame of the plugin, driven in-process through its dispatcher as a host
// drives plugMain: the time of each group of passes and of the whole frame, in milliseconds and
// in copies (bench/CopyUnit.h), and the heap allocations, GL calls and state queries the frame
// makes. Copies are timed between the frames they measure, so that a machine whose load changes
// during the run slows both alike. Besides Google Benchmark's report it prints one table per
// size.
//   --quick        one small size, two iterations each, then checks that everything was
//                  measured and that the GL counting counts (exit status 1 when not)
//   --by-function  also the GL calls of a steady frame per function
//   --max-gl-calls=N, --max-gl-gets=N
//                  with --quick: a steady frame with default parameters that makes more GL calls,
//                  or more glGet* calls, fails the check
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "bench/CopyUnit.h"
#include "bench/FirstFrames.h"
#include "bench/GlCallCounter.h"
#include "bench/SteadyFrame.h"
#include "diagnostics/PassTimer.h"
#include "host/core/CountingNew.h"
#include "host/core/HeadlessGL.h"
#include "host/core/PluginInstance.h"
#include "host/core/PluginLibrary.h"
#include "host/media/DemoFigure.h"
#include "plugin/ffgl/Dispatcher.h"

namespace {

using zc::bench::Clock;
using zc::bench::GlCounts;
using zc::bench::Milliseconds;
using zc::bench::SteadyFrame;
using zc::diagnostics::kPassSlots;

constexpr const char* kGroups[kPassSlots] = {"stab",  "fields", "hist", "pre",
                                             "state", "main",   "blit", "debris"};
// What a filter left out, or what was not measured.
constexpr double kMissing = std::numeric_limits<double>::quiet_NaN();

// A size with the frames its benchmarks run: large frames on llvmpipe take a second each.
struct Size {
  int width;
  int height;
  int frameIterations;
};

// Copies timed after each measured frame, each frame of the groups included.
constexpr int kCopiesPerFrame = 2;

// Default parameters, or debris on: "Corvas" material, Debris 1 and a figure that moves.
struct Case {
  Size size;
  bool debris;
};

std::string Label(const Size& size) {
  return std::to_string(size.width) + "x" + std::to_string(size.height);
}

std::string Label(const Case& frameCase) {
  return std::string(frameCase.debris ? "debris/" : "default/") + Label(frameCase.size);
}

struct CaseResult {
  double copyMs = 0.0;  // summed over copyCount copies
  int copyCount = 0;
  double frameMs = kMissing;
  std::array<double, kPassSlots> groupMs{kMissing, kMissing, kMissing, kMissing,
                                         kMissing, kMissing, kMissing, kMissing};
  bool groupsComplete = true;  // every observed frame entered each group and closed the last
  double allocations = 0.0;    // over the counted frames, as are the GL counts
  GlCounts gl;
  int countedFrames = 0;
  std::vector<zc::bench::GlFunctionCount> byFunction;
};

std::map<std::string, CaseResult> results;  // by case label

double CopyMs(const CaseResult& result) {
  return result.copyCount > 0 ? result.copyMs / result.copyCount : kMissing;
}

// Adds the time of each of a few copies.
void TimeCopies(const SteadyFrame& frame, CaseResult& result) {
  for (int count = 0; count < kCopiesPerFrame; ++count) {
    result.copyMs += frame.CopyTime();
    ++result.copyCount;
  }
}

// Waits for the GPU at every group switch and gives the time since the previous switch to the
// group that just ended.
struct GroupClock {
  std::array<double, kPassSlots> ms{};
  std::array<bool, kPassSlots> entered{};
  int open = -1;
  bool closed = false;
  Clock::time_point since;

  static void Switch(int slot, void* user) {
    GroupClock& clock = *static_cast<GroupClock*>(user);
    glFinish();
    const Clock::time_point now = Clock::now();
    if (clock.open >= 0) clock.ms[clock.open] += Milliseconds(now - clock.since);
    if (slot >= 0 && slot < kPassSlots) clock.entered[slot] = true;
    clock.closed = slot < 0;
    clock.open = slot;
    clock.since = now;
  }
  bool Complete() const {
    for (bool groupEntered : entered)
      if (!groupEntered) return false;
    return closed;
  }
};

// The context and the plugin for the whole run, and one instance at a time, so that the
// largest size does not hold every smaller one's memory too.
struct Session {
  std::unique_ptr<zc::host::HeadlessContext> context;
  std::unique_ptr<zc::host::PluginLibrary> plugin;
  int warmUpFrames = 0;
  std::string frameLabel;
  std::unique_ptr<SteadyFrame> frame;

  SteadyFrame& FrameFor(const Case& frameCase) {
    if (frameLabel != Label(frameCase)) {
      frame.reset();
      frame = std::make_unique<SteadyFrame>(*plugin, frameCase.size.width, frameCase.size.height,
                                            frameCase.debris);
      if (frameCase.debris) zc::bench::SwitchDebris(*plugin, frame->Instance(), true);
      frame->WarmUp(warmUpFrames);
      frameLabel = Label(frameCase);
    }
    return *frame;
  }
};
Session* session = nullptr;

void Refused(benchmark::State& state) {
  state.SkipWithError("the plugin refused a frame");
}

// Whole frames, without the group observer and its waits.
void FrameTime(benchmark::State& state, const Case& frameCase) {
  SteadyFrame& frame = session->FrameFor(frameCase);
  CaseResult& result = results[Label(frameCase)];
  zc::host::ResetAllocationCount();
  zc::bench::ResetGlCallCount();
  double total = 0.0;
  int frames = 0;
  for (auto _ : state) {
    if (!frame.Prepare()) return Refused(state);
    const Clock::time_point start = Clock::now();
    const bool drawn = frame.Process();
    glFinish();
    const double ms = Milliseconds(Clock::now() - start);
    if (!drawn) return Refused(state);
    state.SetIterationTime(ms / 1000.0);
    total += ms;
    ++frames;
    TimeCopies(frame, result);
  }
  if (frames == 0) return;
  result.frameMs = total / frames;
  result.countedFrames = frames;
  result.allocations = static_cast<double>(zc::host::AllocationsCounted());
  result.gl = zc::bench::GlCallsCounted();
  result.byFunction = zc::bench::GlCallsByFunction();
  state.counters["copy_ms"] = CopyMs(result);
  state.counters["copies"] = result.frameMs / CopyMs(result);
  state.counters["allocations"] = result.allocations / frames;
  state.counters["gl_calls"] = static_cast<double>(result.gl.calls) / frames;
  state.counters["state_queries"] = static_cast<double>(result.gl.queries) / frames;
}

// Frames with the observer waiting at every group switch; each group's mean in milliseconds.
void GroupTimes(benchmark::State& state, const Case& frameCase) {
  SteadyFrame& frame = session->FrameFor(frameCase);
  CaseResult& result = results[Label(frameCase)];
  std::array<double, kPassSlots> total{};
  bool complete = true;
  int frames = 0;
  for (auto _ : state) {
    if (!frame.Prepare()) return Refused(state);
    GroupClock clock;
    zc::diagnostics::SetPassSlotObserver(&GroupClock::Switch, &clock);
    const Clock::time_point start = Clock::now();
    const bool drawn = frame.Process();
    glFinish();
    const double ms = Milliseconds(Clock::now() - start);
    zc::diagnostics::SetPassSlotObserver(nullptr, nullptr);
    if (!drawn) return Refused(state);
    state.SetIterationTime(ms / 1000.0);
    for (int slot = 0; slot < kPassSlots; ++slot) total[slot] += clock.ms[slot];
    complete = complete && clock.Complete();
    ++frames;
    TimeCopies(frame, result);
  }
  if (frames == 0) return;
  for (int slot = 0; slot < kPassSlots; ++slot) {
    result.groupMs[slot] = total[slot] / frames;
    state.counters[std::string(kGroups[slot]) + "_ms"] = result.groupMs[slot];
  }
  result.groupsComplete = complete;
}

struct Plan {
  std::vector<Size> sizes;
  std::vector<Size> debrisSizes;  // of the sizes, those measured with debris on as well
  // Before a steady frame: programs built (those queued at creation take a frame each), targets
  // made, fields settled.
  int warmUpFrames;
  std::vector<zc::bench::FrameSize> firstFrameSizes;
};

void RegisterCase(const Case& frameCase) {
  const std::string label = Label(frameCase);
  benchmark::RegisterBenchmark(("frame/" + label).c_str(), FrameTime, frameCase)
      ->Iterations(frameCase.size.frameIterations)
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark(("groups/" + label).c_str(), GroupTimes, frameCase)
      ->Iterations(frameCase.size.frameIterations)
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond);
}

std::vector<Case> RegisterAll(const Plan& plan) {
  std::vector<Case> cases;
  for (const Size& size : plan.sizes) {
    cases.push_back({size, false});
    RegisterCase(cases.back());
    const auto withDebris = [&](const Size& debris) { return Label(debris) == Label(size); };
    if (std::none_of(plan.debrisSizes.begin(), plan.debrisSizes.end(), withDebris)) continue;
    cases.push_back({size, true});
    RegisterCase(cases.back());
  }
  return cases;
}

std::string Cell(double value, const char* format) {
  if (std::isnan(value)) return "-";
  char text[32];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

using Cells = std::vector<std::pair<std::string, std::string>>;

void PrintRow(const std::string& name, const Cells& cells) {
  std::printf("%-24s", name.c_str());
  for (const auto& [first, second] : cells) std::printf("%10s%9s", first.c_str(), second.c_str());
  std::printf("\n");
}

double PerFrame(const CaseResult& result, double count) {
  return result.countedFrames > 0 ? count / result.countedFrames : kMissing;
}

// The glGet* calls among the state queries, over the counted frames.
double GetCalls(const CaseResult& result) {
  double calls = 0.0;
  for (const zc::bench::GlFunctionCount& function : result.byFunction)
    if (std::strncmp(function.name, "glGet", 5) == 0) calls += static_cast<double>(function.calls);
  return calls;
}

void PrintTable(const Size& size, const std::vector<Case>& cases, bool byFunction) {
  std::vector<const CaseResult*> columns;
  Cells header, units;
  for (const Case& frameCase : cases) {
    if (Label(frameCase.size) != Label(size)) continue;
    const auto found = results.find(Label(frameCase));
    if (found == results.end()) continue;
    columns.push_back(&found->second);
    header.emplace_back("", frameCase.debris ? "debris" : "default");
    units.emplace_back("ms", "copies");
  }
  if (columns.empty()) return;
  std::printf("\n");
  PrintRow(Label(size), header);
  PrintRow("group", units);
  auto timeRow = [&](const std::string& name, auto timeOf) {
    Cells cells;
    for (const CaseResult* result : columns) {
      const double ms = timeOf(*result);
      cells.emplace_back(Cell(ms, "%.2f"), Cell(ms / CopyMs(*result), "%.2f"));
    }
    PrintRow(name, cells);
  };
  timeRow("copy", CopyMs);
  for (int slot = 0; slot < kPassSlots; ++slot)
    timeRow(kGroups[slot], [slot](const CaseResult& result) { return result.groupMs[slot]; });
  timeRow("frame", [](const CaseResult& result) { return result.frameMs; });
  auto countRow = [&](const std::string& name, auto countOf) {
    Cells cells;
    for (const CaseResult* result : columns)
      cells.emplace_back(Cell(PerFrame(*result, countOf(*result)), "%.4g"), "");
    PrintRow(name, cells);
  };
  countRow("allocations per frame", [](const CaseResult& result) { return result.allocations; });
  countRow("GL calls per frame",
           [](const CaseResult& result) { return static_cast<double>(result.gl.calls); });
  countRow("state queries per frame",
           [](const CaseResult& result) { return static_cast<double>(result.gl.queries); });
  countRow("  of them glGet*", GetCalls);
  if (!byFunction) return;
  for (std::size_t column = 0; column < columns.size(); ++column) {
    std::printf("%s GL calls per frame:\n", header[column].second.c_str());
    for (const zc::bench::GlFunctionCount& function : columns[column]->byFunction)
      std::printf("  %-28s %8.4g%s\n", function.name,
                  PerFrame(*columns[column], static_cast<double>(function.calls)),
                  function.query ? "  query" : "");
  }
}

// Quick-mode check: one GL call inside a counted window counts exactly once, as a state query
// when it reads state back, and nothing counts outside a window.
int CheckCounting() {
  struct Probe {
    const char* what;
    void (*call)();
    bool counted;
    GlCounts expected;
  };
  const Probe probes[] = {
      {"glGetIntegerv",
       [] {
         GLint viewport[4];
         glGetIntegerv(GL_VIEWPORT, viewport);
       },
       true,
       {1, 1}},
      {"glViewport", [] { glViewport(0, 0, 16, 16); }, true, {1, 0}},
      {"glCheckFramebufferStatus", [] { glCheckFramebufferStatus(GL_FRAMEBUFFER); }, true, {1, 1}},
      {"glBindFramebuffer", [] { glBindFramebuffer(GL_FRAMEBUFFER, 0); }, true, {1, 0}},
      {"glGetIntegerv outside a window",
       [] {
         GLint viewport[4];
         glGetIntegerv(GL_VIEWPORT, viewport);
       },
       false,
       {0, 0}},
  };
  int failures = 0;
  for (const Probe& probe : probes) {
    zc::bench::ResetGlCallCount();
    zc::bench::CountGlCalls(probe.counted);
    probe.call();
    zc::bench::CountGlCalls(false);
    const GlCounts counts = zc::bench::GlCallsCounted();
    if (counts.calls == probe.expected.calls && counts.queries == probe.expected.queries) continue;
    std::fprintf(stderr, "zc_bench: %s counted %lld calls, %lld queries; expected %lld, %lld\n",
                 probe.what, static_cast<long long>(counts.calls),
                 static_cast<long long>(counts.queries),
                 static_cast<long long>(probe.expected.calls),
                 static_cast<long long>(probe.expected.queries));
    ++failures;
  }
  return failures;
}

struct Options {
  bool quick = false;
  std::string firstFrames;  // a child's sizes, WxH:WxH; empty in the parent
  bool byFunction = false;
  double maxCalls = kMissing;  // per steady frame with default parameters; NaN: no limit
  double maxGets = kMissing;
};

// Quick-mode check: every benchmark measured something, the frames were counted, and a frame
// with default parameters stays within the GL budget.
int CheckMeasured(const std::vector<Case>& cases, const Options& options) {
  int failures = 0;
  auto expect = [&failures](bool holds, const std::string& what) {
    if (holds) return;
    std::fprintf(stderr, "zc_bench: %s\n", what.c_str());
    ++failures;
  };
  for (const Case& frameCase : cases) {
    const std::string label = Label(frameCase);
    const CaseResult& result = results[label];
    expect(CopyMs(result) > 0.0, label + ": no copy time");
    expect(result.frameMs > 0.0, label + ": no frame time");
    expect(!std::isnan(result.groupMs[0]), label + ": no group times");
    expect(result.groupsComplete, label + ": a frame did not pass through every group");
    expect(result.gl.calls > 0, label + ": no GL call counted in a frame");
    expect(result.gl.queries <= result.gl.calls, label + ": more queries than calls");
    if (frameCase.debris) continue;
    const double calls = PerFrame(result, static_cast<double>(result.gl.calls));
    const double gets = PerFrame(result, GetCalls(result));
    expect(!(calls > options.maxCalls),
           label + ": " + std::to_string(calls) + " GL calls per frame, over the budget");
    expect(!(gets > options.maxGets),
           label + ": " + std::to_string(gets) + " glGet* calls per frame, over the budget");
  }
  return failures;
}

// The number after prefix in argument, or false when argument does not start with it.
bool TakeNumber(const char* argument, const char* prefix, double& number) {
  const std::size_t length = std::strlen(prefix);
  if (std::strncmp(argument, prefix, length) != 0) return false;
  number = std::strtod(argument + length, nullptr);
  return true;
}

// Takes this benchmark's own options out of the arguments, before Google Benchmark sees them.
Options TakeOwnOptions(int& argc, char** argv) {
  Options options;
  int kept = 1;
  for (int argument = 1; argument < argc; ++argument) {
    if (std::strcmp(argv[argument], "--quick") == 0)
      options.quick = true;
    else if (std::strcmp(argv[argument], "--by-function") == 0)
      options.byFunction = true;
    else if (std::strncmp(argv[argument], zc::bench::kFirstFramesOption,
                          std::strlen(zc::bench::kFirstFramesOption)) == 0)
      options.firstFrames = argv[argument] + std::strlen(zc::bench::kFirstFramesOption);
    else if (!TakeNumber(argv[argument], "--max-gl-calls=", options.maxCalls) &&
             !TakeNumber(argv[argument], "--max-gl-gets=", options.maxGets))
      argv[kept++] = argv[argument];
  }
  argc = kept;
  return options;
}

Plan PlanFor(const Options& options) {
  if (options.quick) return {{{320, 180, 2}}, {{320, 180, 2}}, 10, {{320, 180}, {384, 216}}};
  const Size hd720{1280, 720, 15};
  const Size hd{1920, 1080, 10};
  return {{hd720, hd, {3840, 2160, 5}}, {hd720, hd}, 10, {{1280, 720}, {1920, 1080}}};
}

// A child process of the first-frames table: one size from creation on.
int FirstFramesChild(const zc::host::PluginLibrary& plugin, const std::string& sizes) {
  zc::bench::FrameSize size{}, resized{};
  if (!zc::bench::ParseSizes(sizes, size, resized)) {
    std::fprintf(stderr, "zc_bench: %s takes WxH:WxH\n", zc::bench::kFirstFramesOption);
    return 2;
  }
  try {
    zc::bench::MeasureFirstFrames(plugin, size, resized);
  } catch (const std::exception& fault) {
    std::fprintf(stderr, "zc_bench: %s\n", fault.what());
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const Options options = TakeOwnOptions(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  std::string error;
  Session state;
  state.context = zc::host::HeadlessContext::Create({}, &error);
  if (state.context) {
    zc::bench::InstallGlCounting();
    state.plugin =
        zc::host::PluginLibrary::FromEntryPoints(&ffgl::Dispatch, &ffgl::SetLogCallback, &error);
  }
  if (!state.plugin) {
    std::fprintf(stderr, "zc_bench: %s\n", error.c_str());
    return 1;
  }
  if (!options.firstFrames.empty()) return FirstFramesChild(*state.plugin, options.firstFrames);
  session = &state;
  const Plan plan = PlanFor(options);
  state.warmUpFrames = plan.warmUpFrames;
  const std::vector<Case> cases = RegisterAll(plan);
  try {
    benchmark::RunSpecifiedBenchmarks();
  } catch (const std::exception& fault) {
    std::fprintf(stderr, "zc_bench: %s\n", fault.what());
    return 1;
  }
  state.frame.reset();
  for (const Size& size : plan.sizes) PrintTable(size, cases, options.byFunction);
  std::fflush(stdout);
  const int firstFrameFailures = zc::bench::FirstFramesTable(plan.firstFrameSizes);
  std::fflush(stdout);
  benchmark::Shutdown();
  if (!options.quick) return 0;
  return CheckCounting() + CheckMeasured(cases, options) + firstFrameFailures == 0 ? 0 : 1;
}
