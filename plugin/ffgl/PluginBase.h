// The plugin base classes the dispatcher talks to: parameter bookkeeping and the GL instance.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "plugin/ffgl/FFGLAbi.h"
#include "plugin/ffgl/HostClock.h"

namespace ffglqs {
class Param;
}

// Holds what a host may ask of an instance without a GL context: its parameters and inputs.
class CFFGLPluginManager {
 public:
  CFFGLPluginManager();
  virtual ~CFFGLPluginManager();
  CFFGLPluginManager(const CFFGLPluginManager&) = delete;
  CFFGLPluginManager& operator=(const CFFGLPluginManager&) = delete;

  FFUInt32 GetNumParams() const { return static_cast<FFUInt32>(params.size()); }
  // Null for an index past the end.
  ffglqs::Param* GetParamByIndex(FFUInt32 index) const;
  // Null when no parameter has exactly this name; never allocates.
  ffglqs::Param* FindParam(std::string_view name) const;

  int GetMinInputs() const { return minInputs; }
  int GetMaxInputs() const { return maxInputs; }

 protected:
  void SetMinInputs(int count) { minInputs = count; }
  void SetMaxInputs(int count) { maxInputs = count; }
  void AppendParam(std::shared_ptr<ffglqs::Param> param);
  const std::vector<std::shared_ptr<ffglqs::Param>>& Params() const { return params; }

 private:
  std::vector<std::shared_ptr<ffglqs::Param>> params;
  int minInputs = 1;
  int maxInputs = 1;
};

// One plugin instance as the host sees it. Defaults answer with success and do nothing.
class CFFGLPlugin : public CFFGLPluginManager {
 public:
  CFFGLPlugin();
  ~CFFGLPlugin() override;

  virtual FFResult InitGL(const FFViewport& viewport);
  virtual FFResult DeInitGL();
  virtual FFResult ProcessOpenGL(const FFProcessOpenGL& frame);
  virtual FFResult Resize(const FFViewport& viewport);
  virtual FFResult SetTime(double seconds);
  virtual FFResult SetBeatInfo(float bpm, float barPhase);
  virtual FFResult SetHostInfo(const char* name, const char* version);
  virtual FFResult SetSampleRate(FFUInt32 rate);

  // A text or file parameter goes to the text setter, every other type to the float setter.
  virtual FFResult SetFloatParameter(FFUInt32 index, float value);
  virtual FFResult SetTextParameter(FFUInt32 index, const char* text);
  // Float bits of the value; for a text parameter the text pointer travels instead.
  virtual FFMixed GetParameter(FFUInt32 index) const;
  // The value as text; null for an unknown index.
  virtual const char* GetParameterDisplay(FFUInt32 index) const;

  const FFViewport& GetViewport() const { return viewport; }
  // The host's latest time in seconds, whatever unit it sends (see HostClock); 0 before any.
  double GetHostTime() const { return hostClock.Seconds(); }
  bool HasHostTime() const { return hostClock.HasTime(); }
  float GetBpm() const { return bpm; }
  float GetBarPhase() const { return barPhase; }

 protected:
  void SetViewport(const FFViewport& value) { viewport = value; }
  // Once for every frame drawn, before it reads the host time.
  void StepHostClock() { hostClock.BeginFrame(); }

 private:
  FFViewport viewport{0, 0, 0, 0};
  ffgl::HostClock hostClock;
  float bpm = 120.0f;
  float barPhase = 0.0f;
};
