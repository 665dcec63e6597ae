// Framework parameters, feature switches and the assembled shader texts of an effect.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "framework/FXBase.h"
#include "framework/ShaderAssembly.h"

namespace {

using ParamList = std::vector<std::shared_ptr<ffglqs::Param>>;

// Highest automatic material, the last of the preset table's ten entries.
constexpr int kMaxMaterial = 9;
constexpr int kMaxHistoryFrames = 4;

// Appended only when the effect has not defined Motion_Sens itself.
ParamList frameworkMotionParams() {
  return {
      ffglqs::ParamOption::Create("Motion_Mode", {"No Motion", "Motion"}, 0),
      ffglqs::ParamRange::Create("Motion", 1.0f, {0.0f, 1.0f}),
      ffglqs::ParamRange::Create("Motion_Sens", 0.6f, {0.0f, 1.0f}),
      ffglqs::ParamRange::Create("Motion_Decay", 0.92f, {0.0f, 0.99f}),
  };
}

// defaultMask: 0 person by alpha, 1 person by luma key, 2 full frame.
ParamList frameworkParams(int defaultMask) {
  const ffglqs::Range unit{0.0f, 1.0f};
  // Appended after the effect's own parameters and Studio_3D, so their indices follow them. Scope
  // defaults to Person unless the mask is 2, and Mask_Source to Luma Key only for 1.
  return {
      ffglqs::ParamRange::Create("Debris", 0.35f, unit),
      ffglqs::ParamRange::Create("Collide", 1.0f, unit),
      ffglqs::ParamRange::Create("Ground", 1.0f, unit),
      ffglqs::ParamOption::Create(
          "Material",
          {"None", "Auto", "Fragment", "Solid", "Leaf Paper", "Water", "Viscous", "Gas Fire",
           "Light", "Corvas", "Sand Dust", "Digital"},
          0),
      ffglqs::ParamRange::Create("Edge_Smooth", 0.8f, unit),
      ffglqs::ParamRange::Create("Inertia", 1.0f, {0.0f, 2.0f}),
      ffglqs::ParamOption::Create("Scope", {"Full Frame", "Person"}, defaultMask != 2 ? 1u : 0u),
      ffglqs::ParamOption::Create("Mask_Source", {"Alpha (ZemAlpha)", "Luma Key"},
                                  defaultMask == 1 ? 1u : 0u),
      ffglqs::ParamRange::Create("Luma_Key", 0.12f, unit),
      ffglqs::ParamOption::Create("Render_Scale", {"Auto", "Full", "75%", "50%"}, 0),
  };
}

// Underscores become spaces for the host: "Motion_Sens" shows as "Motion Sens".
std::string hostDisplayName(std::string name) {
  std::replace(name.begin(), name.end(), '_', ' ');
  return name;
}

// An effect that reads the body velocity or the inertia itself moves its own picture.
bool readsInertiaItself(const std::string& source) {
  // A plain substring search, so the words count anywhere in the source text.
  return source.find("bodyVel") != std::string::npos || source.find("inertia") != std::string::npos;
}

}  // namespace

void FXBase::ConfigureEffect(const char* source, int make3D, int autoMaterialIndex,
                             int defaultMask) {
  const std::string effectSource(source);
  autoMaterial = std::clamp(autoMaterialIndex, 0, kMaxMaterial);

  // Checked before any framework parameter is added, so only the effect's own parameters can
  // match.
  frameworkMotion = FindParam("Motion_Sens") == nullptr;
  if (frameworkMotion) {
    for (auto& param : frameworkMotionParams()) AddParam(std::move(param));
    usesMotion = true;
  }
  genericInertia = !readsInertiaItself(effectSource);
  if (make3D != 0) AddParam(ffglqs::ParamRange::Create("Studio_3D", 0.0f, {0.0f, 1.0f}));
  for (auto& param : frameworkParams(defaultMask)) AddParam(std::move(param));

  // Runs over every parameter, the effect's own included, once all are added.
  for (FFUInt32 index = 0; index < GetNumParams(); ++index) {
    SetParamDisplayName(index, hostDisplayName(GetParamByIndex(index)->GetName()), false);
  }

  const zc::EffectFeatures features{genericInertia, make3D != 0, frameworkMotion, brandOverlay};
  SetFragmentShader(zc::AssembleEffectText(effectSource, features));
  // A 3D effect also gets the same text built without 3D, kept in flatText.
  if (features.make3D) {
    zc::EffectFeatures flat = features;
    flat.make3D = false;
    flatText = zc::AssembleEffectText(effectSource, flat);
  }
  // Pre and state texts are built only when EnablePre or EnableState ran before this call;
  // enabling them afterwards leaves the texts unbuilt.
  if (usesPre) preText = zc::AssemblePreText(effectSource);
  if (usesState) stateText = zc::AssembleStateText(effectSource);
}

void FXBase::EnablePre(float scale, double maxPixels, int fixedWidth, int fixedHeight) {
  usesPre = true;
  preScale = scale;
  preMaxPixels = maxPixels;
  preFixedWidth = fixedWidth;
  preFixedHeight = fixedHeight;
}

void FXBase::EnableState(float scale, int iterations) {
  usesState = true;
  stateScale = scale;
  stateIterations = iterations;
}

void FXBase::EnableHistory(int frames, float scale, float interval) {
  // Clamped to 0..4 frames: asking for 6 keeps 4, and a negative count keeps none.
  historyFrames = std::clamp(frames, 0, kMaxHistoryFrames);
  historyScale = scale;
  historyInterval = interval;
}
