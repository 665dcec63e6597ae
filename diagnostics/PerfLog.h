// Per-instance frame timing appended to "perf.log" in a settings folder every 5 seconds, while
// FX_PERF is set or a "perf_on" marker sits in one of the settings folders. GPU time comes from
// timestamp queries read only once available, so the log never stalls the frame.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "plugin/ffgl/GL.h"

namespace zc::diagnostics {

// What the perf log asks of the world outside; the process's answers unless a test injects its
// own.
class PerfLogSystem {
 public:
  virtual ~PerfLogSystem() = default;
  // A steady clock in seconds.
  virtual double MonotonicSeconds() const;
  virtual bool PerfVariableSet() const;
  virtual const std::vector<std::string>& Folders() const;
  virtual bool PathExists(const std::string& path) const;
  virtual std::FILE* OpenForAppend(const std::string& path) const;
  // The local wall-clock time as "%Y-%m-%d %H:%M:%S".
  virtual void LocalTimeStamp(char (&stamp)[32]) const;
  virtual const char* PluginName() const;
};

const PerfLogSystem& ProcessPerfLogSystem();

// Whether the log is on and where it goes, shared by every instance and looked up again at most
// every 3 seconds, so the marker costs one file-status query per folder that often.
class PerfSwitch {
 public:
  // Looks again when due, or at once when the clock went back.
  void Refresh(double now, const PerfLogSystem& system);
  bool Enabled() const { return enabled; }
  const std::string& Folder() const { return folder; }

 private:
  bool enabled = false;
  std::string folder;
  std::string probe;  // reused so a look allocates nothing once warm
  double nextEvaluation = 0.0;
};

PerfSwitch& ProcessPerfSwitch();

// One period's figures, as they go into a line of the log.
struct PerfLine {
  const char* stamp = "";
  const char* name = "";
  int width = 0;
  int height = 0;
  double scale = 1.0;
  int frames = 0;
  double seconds = 0.0;
  double gpuSum = 0.0;
  double gpuMax = 0.0;
  int gpuSamples = 0;
  double cpuSum = 0.0;
  double cpuMax = 0.0;
};

void WritePerfLine(std::FILE* file, const PerfLine& line);

class PerfLog {
 public:
  PerfLog();
  PerfLog(const PerfLogSystem& system, PerfSwitch& sharedSwitch);

  // Right after the frame has read the host's viewport, before any pass.
  void FrameStart();
  // The frame's last step, with the host viewport's size and the render scale (1 = full size).
  void FrameEnd(int width, int height, float scale);
  // Deletes the queries; the next frame makes them again.
  void Release();

  bool On() const { return on; }
  bool QueriesMade() const { return queriesMade; }
  const std::string& Folder() const { return folder; }

 private:
  static constexpr int kPairs = 4;

  void startPeriod(double now);
  void checkSwitch(double now);
  void collectFinishedPairs();
  void writeLine(double now, int width, int height, float scale);

  const PerfLogSystem* system;
  PerfSwitch* sharedSwitch;

  bool on = false;
  bool queriesMade = false;
  GLuint queries[2 * kPairs] = {};
  bool pending[kPairs] = {};
  int currentPair = 0;
  double nextCheck = 0.0;
  double nextLog = 0.0;
  double periodStart = 0.0;
  double frameStart = 0.0;
  double cpuSum = 0.0;
  double cpuMax = 0.0;
  double gpuSum = 0.0;
  double gpuMax = 0.0;
  int frames = 0;
  int gpuSamples = 0;
  std::string folder;
  std::string logPath;
};

}  // namespace zc::diagnostics
