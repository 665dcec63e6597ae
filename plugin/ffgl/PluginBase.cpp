/*
 * Default bodies for the parameter list and the plugin instance. Parameters are found by index or
 * by exact name, in the order they were appended. The host's setters store the viewport, time and
 * beat values, checking them first. Parameter calls go through the index lookup to the Param
 * object and fail for an index past the end.
 */
#include "plugin/ffgl/PluginBase.h"

#include <cmath>
#include <cstring>

#include "plugin/ffgl/QuickStart.h"

CFFGLPluginManager::CFFGLPluginManager() = default;
CFFGLPluginManager::~CFFGLPluginManager() = default;

ffglqs::Param* CFFGLPluginManager::GetParamByIndex(FFUInt32 index) const {
  return index < params.size() ? params[index].get() : nullptr;
}

ffglqs::Param* CFFGLPluginManager::FindParam(std::string_view name) const {
  for (const auto& param : params)
    if (param->GetName() == name) return param.get();
  return nullptr;
}

void CFFGLPluginManager::AppendParam(std::shared_ptr<ffglqs::Param> param) {
  params.push_back(std::move(param));
}

CFFGLPlugin::CFFGLPlugin() = default;
CFFGLPlugin::~CFFGLPlugin() = default;

FFResult CFFGLPlugin::InitGL(const FFViewport& value) {
  viewport = value;
  return FF_SUCCESS;
}

FFResult CFFGLPlugin::DeInitGL() {
  return FF_SUCCESS;
}
FFResult CFFGLPlugin::ProcessOpenGL(const FFProcessOpenGL&) {
  return FF_SUCCESS;
}

FFResult CFFGLPlugin::Resize(const FFViewport& value) {
  viewport = value;
  return FF_SUCCESS;
}

FFResult CFFGLPlugin::SetTime(double seconds) {
  // A misbehaving host's NaN, infinity or garbage would poison every time-based uniform.
  return hostClock.Set(seconds) ? FF_SUCCESS : FF_FAIL;
}

FFResult CFFGLPlugin::SetBeatInfo(float newBpm, float newBarPhase) {
  // A non-finite bpm or bar phase is dropped and the previous value stays; the call still reports
  // success.
  if (std::isfinite(newBpm)) bpm = newBpm;
  if (std::isfinite(newBarPhase)) barPhase = newBarPhase;
  return FF_SUCCESS;
}

FFResult CFFGLPlugin::SetHostInfo(const char*, const char*) {
  return FF_SUCCESS;
}
FFResult CFFGLPlugin::SetSampleRate(FFUInt32) {
  return FF_SUCCESS;
}

FFResult CFFGLPlugin::SetFloatParameter(FFUInt32 index, float value) {
  ffglqs::Param* param = GetParamByIndex(index);
  if (!param) return FF_FAIL;
  param->SetValue(value);
  return FF_SUCCESS;
}

FFResult CFFGLPlugin::SetTextParameter(FFUInt32, const char*) {
  // The base keeps only float values, so every text set fails here.
  return FF_FAIL;
}

FFMixed CFFGLPlugin::GetParameter(FFUInt32 index) const {
  FFMixed result{};
  const ffglqs::Param* param = GetParamByIndex(index);
  if (!param) {
    // For an unknown index the failure code goes in the integer slot instead of float bits.
    result.UIntValue = FF_FAIL;
    return result;
  }
  const float value = param->GetValue();
  // memcpy carries the float's bits into the integer member without a type-punning cast; e.g. 1.0f
  // arrives as 0x3F800000.
  std::memcpy(&result.UIntValue, &value, sizeof value);
  return result;
}

const char* CFFGLPlugin::GetParameterDisplay(FFUInt32 index) const {
  const ffglqs::Param* param = GetParamByIndex(index);
  return param ? param->GetValueText() : nullptr;
}
