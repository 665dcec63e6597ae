/*
 * Appends one instance's frame timing to the log while the shared switch is on. FrameStart looks
 * at the switch at most every 3 seconds and, when on, notes the CPU start and writes a GPU begin
 * timestamp; FrameEnd writes the end timestamp, adds the CPU time, and every 5 seconds writes a
 * line and starts a new period. GPU time uses a ring of four begin/end timestamp pairs; a pair
 * stays pending until its end result is available, and the next FrameStart collects it, so results
 * are read only once ready. Everything outside goes through PerfLogSystem so a test can replace
 * it.
 */
#include "diagnostics/PerfLog.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>

#include "diagnostics/SettingsFolders.h"
#include "plugin/ffgl/ContextNames.h"
#include "plugin/ffgl/Dispatcher.h"

namespace zc::diagnostics {

namespace {
constexpr double kSwitchPeriod = 3.0;    // seconds between looks at the switch
constexpr double kClockWentBack = 10.0;  // a next look further ahead than this is stale
constexpr double kLogPeriod = 5.0;
constexpr const char* kMarkerName = "perf_on";
constexpr const char* kLogName = "perf.log";
}  // namespace

// Steady-clock nanoseconds divided by 1e9, so wall-clock changes do not move it.
double PerfLogSystem::MonotonicSeconds() const {
  const auto since = std::chrono::steady_clock::now().time_since_epoch();
  return static_cast<double>(std::chrono::duration_cast<std::chrono::nanoseconds>(since).count()) /
         1e9;
}

bool PerfLogSystem::PerfVariableSet() const {
  return std::getenv("FX_PERF") != nullptr;
}

const std::vector<std::string>& PerfLogSystem::Folders() const {
  return SettingsFolders();
}

bool PerfLogSystem::PathExists(const std::string& path) const {
  return diagnostics::PathExists(path);
}

std::FILE* PerfLogSystem::OpenForAppend(const std::string& path) const {
  return diagnostics::OpenForAppend(path);
}

void PerfLogSystem::LocalTimeStamp(char (&stamp)[32]) const {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
#if defined(_WIN32)
  localtime_s(&local, &now);
#else
  localtime_r(&now, &local);
#endif
  // strftime returns 0 when the text does not fit; the stamp is then left empty.
  if (std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local) == 0) stamp[0] = '\0';
}

const char* PerfLogSystem::PluginName() const {
  return ffgl::RegisteredPluginName();
}

const PerfLogSystem& ProcessPerfLogSystem() {
  static const PerfLogSystem system;
  return system;
}

void PerfSwitch::Refresh(double now, const PerfLogSystem& system) {
  // Not due yet returns, unless the next look lies more than 10 s ahead: with now 5 and next 6 it
  // returns, with now 5 and next 20 (15 s ahead) it looks again at once.
  if (now < nextEvaluation && nextEvaluation - now <= kClockWentBack) return;
  nextEvaluation = now + kSwitchPeriod;
  enabled = system.PerfVariableSet();
  folder.clear();
  const std::vector<std::string>& folders = system.Folders();
  for (const std::string& candidate : folders) {
    // Folders end in the separator, so the marker path is the folder followed directly by
    // "perf_on".
    probe.assign(candidate).append(kMarkerName);
    if (!system.PathExists(probe)) continue;
    // The first folder holding the marker wins and turns the log on even without FX_PERF.
    enabled = true;
    folder = candidate;
    break;
  }
  // Switched on by the variable alone.
  if (enabled && folder.empty() && !folders.empty()) folder = folders.front();
}

// Touched only from the host's render thread.
PerfSwitch& ProcessPerfSwitch() {
  static PerfSwitch shared;
  return shared;
}

void WritePerfLine(std::FILE* file, const PerfLine& line) {
  // -1 marks a period in which no GPU pair finished.
  const double gpuAverage = line.gpuSamples > 0 ? line.gpuSum / line.gpuSamples : -1.0;
  // The frame rate divides by at least 1 ms of period and the CPU average by at least one frame,
  // so an empty period prints finite numbers.
  std::fprintf(file,
               "%s  %-16.16s  %5dx%-5d scale %3.0f%%  %5.1f fps  gpu %6.2f ms (max %6.2f)  cpu "
               "%5.2f ms (max %5.2f)\n",
               line.stamp, line.name, line.width, line.height, line.scale * 100.0,
               line.frames / std::max(line.seconds, 0.001), gpuAverage, line.gpuMax,
               line.cpuSum / std::max(line.frames, 1), line.cpuMax);
}

PerfLog::PerfLog() : PerfLog(ProcessPerfLogSystem(), ProcessPerfSwitch()) {}

// With no settings folder at all the log goes to the current directory.
PerfLog::PerfLog(const PerfLogSystem& outside, PerfSwitch& shared)
    : system(&outside), sharedSwitch(&shared), logPath(kLogName) {}

void PerfLog::startPeriod(double now) {
  nextLog = now + kLogPeriod;
  periodStart = now;
  frames = 0;
  gpuSamples = 0;
  cpuSum = cpuMax = gpuSum = gpuMax = 0.0;
}

void PerfLog::checkSwitch(double now) {
  nextCheck = now + kSwitchPeriod;
  sharedSwitch->Refresh(now, *system);
  // The log path is rebuilt only when the shared folder changes; with no folders it keeps the bare
  // "perf.log".
  if (folder != sharedSwitch->Folder()) {
    folder = sharedSwitch->Folder();
    logPath = folder + kLogName;
  }
  if (!sharedSwitch->Enabled()) {
    on = false;
    return;
  }
  // A period starts when the log turns on, so the first line does not count time spent off.
  if (!on) startPeriod(now);
  on = true;
}

void PerfLog::FrameStart() {
  const double now = system->MonotonicSeconds();
  if (now < nextCheck) {
    if (!on) return;
  } else {
    checkSwitch(now);
    if (!on) return;
  }
  frameStart = now;
  if (!queriesMade) {
    // Made on the first frame the log is on, and again after Release; every pair starts free.
    glGenQueries(2 * kPairs, queries);
    queriesMade = true;
    std::fill(std::begin(pending), std::end(pending), false);
    currentPair = 0;
  }
  collectFinishedPairs();
  // A pending current pair means all four are still waiting, so no begin timestamp is written and
  // FrameEnd writes no end for this frame.
  if (!pending[currentPair]) glQueryCounter(queries[2 * currentPair], GL_TIMESTAMP);
}

void PerfLog::collectFinishedPairs() {
  for (int pair = 0; pair < kPairs; ++pair) {
    if (!pending[pair]) continue;
    GLint available = 0;
    // Only the end query's availability is checked before both results are read.
    glGetQueryObjectiv(queries[2 * pair + 1], GL_QUERY_RESULT_AVAILABLE, &available);
    if (!available) continue;
    GLuint64 begin = 0;
    GLuint64 end = 0;
    glGetQueryObjectui64v(queries[2 * pair], GL_QUERY_RESULT, &begin);
    glGetQueryObjectui64v(queries[2 * pair + 1], GL_QUERY_RESULT, &end);
    pending[pair] = false;
    // A pair whose end is not after its begin is dropped without counting a sample.
    if (end <= begin) continue;
    const double milliseconds = static_cast<double>(end - begin) / 1e6;
    gpuSum += milliseconds;
    gpuMax = std::max(gpuMax, milliseconds);
    ++gpuSamples;
  }
}

void PerfLog::FrameEnd(int width, int height, float scale) {
  if (!on) return;
  const double now = system->MonotonicSeconds();
  // With all four pairs still waiting, this frame's GPU time goes unmeasured.
  if (!pending[currentPair]) {
    glQueryCounter(queries[2 * currentPair + 1], GL_TIMESTAMP);
    pending[currentPair] = true;
    // The ring advances after each written end: pair 3 is followed by pair 0.
    currentPair = (currentPair + 1) % kPairs;
  }
  const double cpu = (now - frameStart) * 1000.0;
  cpuSum += cpu;
  cpuMax = std::max(cpuMax, cpu);
  ++frames;
  if (now < nextLog) return;
  writeLine(now, width, height, scale);
  startPeriod(now);
}

void PerfLog::writeLine(double now, int width, int height, float scale) {
  // The file is opened and closed for each line; when it cannot be opened the line is lost, but
  // FrameEnd still starts a new period.
  std::FILE* file = system->OpenForAppend(logPath);
  if (!file) return;
  char stamp[32] = {};
  system->LocalTimeStamp(stamp);
  PerfLine line;
  line.stamp = stamp;
  line.name = system->PluginName();
  line.width = width;
  line.height = height;
  line.scale = scale;
  line.frames = frames;
  line.seconds = now - periodStart;
  line.gpuSum = gpuSum;
  line.gpuMax = gpuMax;
  line.gpuSamples = gpuSamples;
  line.cpuSum = cpuSum;
  line.cpuMax = cpuMax;
  WritePerfLine(file, line);
  std::fclose(file);
}

void PerfLog::Release() {
  // Names and pending flags are cleared so the next FrameStart generates fresh queries.
  if (queriesMade) ffglex::DeleteGlNames(ffglex::GlNameKind::Query, 2 * kPairs, queries);
  std::fill(std::begin(queries), std::end(queries), 0u);
  std::fill(std::begin(pending), std::end(pending), false);
  queriesMade = false;
}

}  // namespace zc::diagnostics
