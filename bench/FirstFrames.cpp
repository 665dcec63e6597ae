/*
 * Measures how a plugin's first frames cost against its steady frames. Each size runs in a child
 * process of its own, so programs built by one measurement never help another. FirstFramesTable
 * runs this same executable twice for each size, once warm and once with Mesa's shader cache
 * disabled. It reads back the one line MeasureFirstFrames prints and shows ratios to a plain
 * texture copy, so the table compares across sizes and machines. A child that fails, or prints no
 * full line, leaves its column all NaN; that column shows as "-" and counts as a failure.
 */
#include "bench/FirstFrames.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <stdexcept>

#include "bench/CopyUnit.h"
#include "bench/SteadyFrame.h"

namespace zc::bench {

namespace {

// Marks a figure no child gave. It is NaN so that every ratio built from it also stays NaN.
constexpr double kMissing = std::numeric_limits<double>::quiet_NaN();
// Frames after the first whose worst is reported: where programs built over later frames land.
constexpr int kEarlyFrames = 9;
// Frames left out before a steady frame is timed, and steady frames averaged.
constexpr int kSettleFrames = 8;
constexpr int kSteadyFrames = 4;
constexpr int kCopies = 3;

// The figures of one child, in the order it prints them.
enum Figure {
  kCreated,        // ms
  kCreationCopy,   // ms of a 1920x1080 copy
  kSecondCreated,  // ms
  kSecondFirst,    // the second instance's first frame, its programs drawn with before: ms
  kFirst,          // ms
  kEarly,          // worst of the next kEarlyFrames, ms
  kSteady,         // ms
  kCopy,           // ms of a copy at the size
  kDebrisOn,       // ms
  kDebrisSteady,   // ms
  kResized,        // ms
  kResizedSteady,  // ms
  kResizedCopy,    // ms
  kFigures
};
using Figures = std::array<double, kFigures>;

// The mean of kCopies copy times at the frame's own size.
double MeanCopy(const SteadyFrame& frame) {
  double total = 0.0;
  for (int copy = 0; copy < kCopies; ++copy) total += frame.CopyTime();
  return total / kCopies;
}

// Keeps the slowest of the frames rather than their mean, so one late program build shows in full.
double Worst(SteadyFrame& frame, int frames) {
  double worst = 0.0;
  for (int count = 0; count < frames; ++count) worst = std::max(worst, frame.TimedFrame());
  return worst;
}

// Settles, then the mean of a few timed frames.
double Steady(SteadyFrame& frame) {
  frame.WarmUp(kSettleFrames);
  double total = 0.0;
  for (int count = 0; count < kSteadyFrames; ++count) total += frame.TimedFrame();
  return total / kSteadyFrames;
}

// Times copies at a fixed 1920x1080, so creation costs compare across all the sizes measured. Four
// copies run and the first is dropped: the loop counts 0 to 3 and averages counts 1 to 3. Each
// copy is bracketed by glFinish, so only its own GPU work is timed.
double CreationCopy() {
  const std::vector<std::uint8_t> picture(std::size_t{1920} * 1080 * 4, 128);
  const CopyUnit copy(1920, 1080, picture.data());
  double total = 0.0;
  for (int count = 0; count <= kCopies; ++count) {
    glFinish();
    const Clock::time_point start = Clock::now();
    copy.Draw();
    glFinish();
    // The first copy builds the copy's own program.
    if (count > 0) total += Milliseconds(Clock::now() - start);
  }
  return total / kCopies;
}

std::string SizeText(FrameSize size) {
  return std::to_string(size.width) + "x" + std::to_string(size.height);
}

// readlink writes no terminating nul, so the length it returns bounds the string. An unreadable
// link gives an empty path.
std::string SelfPath() {
  std::array<char, 4096> path{};
  const ssize_t length = readlink("/proc/self/exe", path.data(), path.size() - 1);
  return length > 0 ? std::string(path.data(), static_cast<std::size_t>(length)) : std::string();
}

// Runs a child and reads its one line of figures; all NaN when it failed.
Figures RunChild(FrameSize size, FrameSize resized, bool cold) {
  Figures figures;
  figures.fill(kMissing);
  // A cold child gets Mesa's shader cache switched off through its environment, and the path is
  // quoted for the shell. Sizes 1280x720 and 1920x1080 give the option followed by
  // 1280x720:1920x1080.
  const std::string command = std::string(cold ? "MESA_SHADER_CACHE_DISABLE=true " : "") + "'" +
                              SelfPath() + "' " + kFirstFramesOption + SizeText(size) + ":" +
                              SizeText(resized);
  FILE* child = popen(command.c_str(), "r");
  if (!child) return figures;
  char line[1024];
  while (std::fgets(line, sizeof line, child)) {
    Figures read;
    int offset = 0;
    // %n stores the offset only when the literal prefix matched, and sscanf returns 0 either way.
    // So a zero offset, or EOF on an empty line, marks something else the child printed.
    if (std::sscanf(line, "first-frames%n", &offset) != 0 || offset == 0) continue;
    const char* cursor = line + offset;
    int taken = 0;
    for (double& value : read) {
      int used = 0;
      // A line with fewer numbers stops early, and its partial values are discarded.
      if (std::sscanf(cursor, "%lf%n", &value, &used) != 1) break;
      cursor += used;
      ++taken;
    }
    // Only a full line replaces the figures; when several appear, the last full one wins.
    if (taken == kFigures) figures = read;
  }
  // A child that exits with a non-zero status loses even a full line it printed.
  if (pclose(child) != 0) figures.fill(kMissing);
  return figures;
}

std::string Cell(double value) {
  if (std::isnan(value)) return "-";
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", value);
  return text;
}

// Prints the name padded to 44 characters, then one 10-wide cell per column, each computed by
// `of`.
void Row(const char* name, const std::vector<Figures>& columns, double (*of)(const Figures&)) {
  std::printf("%-44s", name);
  for (const Figures& figures : columns) std::printf("%10s", Cell(of(figures)).c_str());
  std::printf("\n");
}

}  // namespace

// Accepts "WxH:WxH" with nothing after it. %n must reach the end of the text, so
// "640x480:800x600x" is refused, and every dimension must be positive.
bool ParseSizes(const std::string& text, FrameSize& size, FrameSize& resized) {
  int used = 0;
  return std::sscanf(text.c_str(), "%dx%d:%dx%d%n", &size.width, &size.height, &resized.width,
                     &resized.height, &used) == 4 &&
         used == static_cast<int>(text.size()) && size.width > 0 && size.height > 0 &&
         resized.width > 0 && resized.height > 0;
}

// Runs in the child process. The 1920x1080 copy is timed before any plugin instance exists. A
// second instance is made and dropped once the first is steady. Debris is switched on and off with
// frames timed in between, and then the frame is resized. The figures print on one line in enum
// order, the form RunChild reads back.
void MeasureFirstFrames(const host::PluginLibrary& plugin, FrameSize size, FrameSize resized) {
  Figures figures;
  figures[kCreationCopy] = CreationCopy();
  SteadyFrame frame(plugin, size.width, size.height, true);
  figures[kCreated] = frame.Instance().InstantiateMilliseconds();
  figures[kFirst] = frame.TimedFrame();
  figures[kEarly] = Worst(frame, kEarlyFrames);
  figures[kSteady] = Steady(frame);
  figures[kCopy] = MeanCopy(frame);
  {
    SteadyFrame second(plugin, size.width, size.height, true);
    figures[kSecondCreated] = second.Instance().InstantiateMilliseconds();
    figures[kSecondFirst] = second.TimedFrame();
  }

  SwitchDebris(plugin, frame.Instance(), true);
  figures[kDebrisOn] = frame.TimedFrame();
  figures[kDebrisSteady] = Steady(frame);
  SwitchDebris(plugin, frame.Instance(), false);
  // Settles the frame after debris is switched off, so the first frame after the resize carries no
  // cost of the switch.
  frame.WarmUp(kSettleFrames);

  if (!frame.Resize(resized.width, resized.height))
    throw std::runtime_error("the plugin refused a new viewport");
  figures[kResized] = frame.TimedFrame();
  figures[kResizedSteady] = Steady(frame);
  figures[kResizedCopy] = MeanCopy(frame);

  std::printf("first-frames");
  for (double value : figures) std::printf(" %.4f", value);
  std::printf("\n");
}

// Each size is resized to the next one in the list, wrapping around. With sizes A, B and C, A goes
// to B and C goes to A; a single size is resized to itself.
int FirstFramesTable(const std::vector<FrameSize>& sizes) {
  if (sizes.empty()) return 0;
  const auto resizedFor = [&](std::size_t index) { return sizes[(index + 1) % sizes.size()]; };
  // Fills the shader cache, so that the warm children find everything there.
  RunChild(sizes[0], resizedFor(0), false);
  std::vector<Figures> columns;
  std::printf("\nfirst frames, each column a process of its own");
  for (std::size_t index = 0; index < sizes.size(); ++index) {
    // Adds two columns per size, warm then cold, in the order the headers below are printed.
    columns.push_back(RunChild(sizes[index], resizedFor(index), false));
    columns.push_back(RunChild(sizes[index], resizedFor(index), true));
  }
  std::printf("\n%-44s", "");
  // Each size heads its pair of 10-wide columns, hence a width of 20.
  for (const FrameSize& size : sizes) std::printf("%20s", SizeText(size).c_str());
  std::printf("\n%-44s", "");
  for (std::size_t index = 0; index < sizes.size(); ++index)
    std::printf("%10s%10s", "warm", "cold");
  std::printf("\n");
  Row("instance created, 1920x1080 copies", columns,
      [](const Figures& f) { return f[kCreated] / f[kCreationCopy]; });
  Row("second instance created, 1920x1080 copies", columns,
      [](const Figures& f) { return f[kSecondCreated] / f[kCreationCopy]; });
  Row("steady frame, copies", columns, [](const Figures& f) { return f[kSteady] / f[kCopy]; });
  Row("first frame / steady frame", columns,
      [](const Figures& f) { return f[kFirst] / f[kSteady]; });
  Row("second instance's first frame / steady", columns,
      [](const Figures& f) { return f[kSecondFirst] / f[kSteady]; });
  Row("worst of the next 9 frames / steady frame", columns,
      [](const Figures& f) { return f[kEarly] / f[kSteady]; });
  Row("debris switch-on / steady debris frame", columns,
      [](const Figures& f) { return f[kDebrisOn] / f[kDebrisSteady]; });
  Row("after a resize to the other size / steady", columns,
      [](const Figures& f) { return f[kResized] / f[kResizedSteady]; });
  Row("steady frame, ms", columns, [](const Figures& f) { return f[kSteady]; });
  Row("steady frame after the resize, copies there", columns,
      [](const Figures& f) { return f[kResizedSteady] / f[kResizedCopy]; });
  // A column with any NaN counts once. That count is the return value, so zero means every child
  // gave all of its figures.
  int failures = 0;
  for (const Figures& figures : columns)
    if (std::any_of(figures.begin(), figures.end(), [](double value) { return std::isnan(value); }))
      ++failures;
  if (failures > 0)
    std::fprintf(stderr, "zc_bench: %d first-frame measurements failed\n", failures);
  return failures;
}

}  // namespace zc::bench
