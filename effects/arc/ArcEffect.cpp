/*
 * Gives Arc its ten parameters in host order, flags it as reading motion, and hands its shader to
 * ConfigureEffect with a 3D variant, automatic material index 7 and default mask 0, person by
 * alpha.
 */
#include "effects/arc/ArcEffect.h"

#include "effects/arc/arc_effect.glsl.h"

ArcEffect::ArcEffect() {
  // Defining Motion_Sens here means ConfigureEffect adds none of the framework's motion
  // parameters, as it looks that name up.
  usesMotion = true;
  AddParam(ffglqs::ParamRange::Create("Intensity", 1.8f, {0.0f, 4.0f}));
  AddParam(ffglqs::ParamRange::Create("Reach", 0.5f, {0.0f, 1.0f}));
  AddParam(ffglqs::ParamRange::Create("Flicker", 14.0f, {1.0f, 40.0f}));
  AddParam(ffglqs::ParamRange::Create("Hue", 0.6f, {0.0f, 1.0f}));
  AddParam(ffglqs::ParamRange::Create("Thickness", 0.5f, {0.0f, 1.0f}));
  AddParam(ffglqs::ParamRange::Create("Motion_Boost", 0.7f, {0.0f, 1.0f}));
  AddParam(ffglqs::ParamRange::Create("Motion_Sens", 0.6f, {0.0f, 1.0f}));
  AddParam(ffglqs::ParamRange::Create("Motion_Decay", 0.92f, {0.0f, 0.99f}));
  AddParam(ffglqs::ParamRange::Create("Volume_3D", 0.0f, {0.0f, 1.0f}));
  AddParam(ffglqs::ParamRange::Create("Mix", 1.0f, {0.0f, 1.0f}));
  ConfigureEffect(kArcEffect, 1, 7, 0);
}

ArcEffect::~ArcEffect() = default;
