// The debris materials: every physical constant of a piece and the look it is drawn with.
#pragma once

#include <algorithm>

namespace zc {

struct DebrisPreset {
  float mG;         // gravity (uv/s²); 0 to below 0.5 gives a weak random gravity
  float mTau;       // drag time constant (s) at mid size
  float mInherit;   // share of the body velocity taken at birth
  float mPop;       // outward pop speed at birth
  float mSpin;      // spin at birth (rad/s scale)
  float mFlutA;     // flutter amplitude
  float mFlutW;     // flutter rate (rad/s)
  float mStretch;   // stretch along travel
  float mExpand;    // growth over life
  float mTwinkle;   // twinkle depth
  float mAdditive;  // self-lit share of the gas shape
  float mLife;      // base lifetime (s)
  float mSizeMin;   // smallest typical size
  float mSizeMax;   // largest typical size
  float mSpawn;     // birth rate factor
  float mDrip;      // drips from slow lower edges when above 0
  float mQuant;     // snap to a pixel grid when above 0.5
  float mTurb;      // turbulence strength
  int mShape;       // look: flake, chip, leaf, droplet, gas puff, glint, hot streak, grain, block
  float mSizeBy;    // size response to violent moves (+ bigger, − smaller)
  float mRest;      // restitution
  float mFric;      // friction
  float mCollide;   // collision strength
};

inline constexpr int kDebrisMaterials = 10;

// In the order of the Material labels, "Fragment" to "Digital".
// clang-format off
inline constexpr DebrisPreset kDebrisPresets[kDebrisMaterials] = {
  // mG    mTau   mInh  mPop   mSpin mFlutA mFlutW mStr   mExp  mTwk  mAdd  mLife mSzMin  mSzMax  mSpawn mDrip mQuant mTurb mShape mSizeBy mRest  mFric mCollide
  {0.03f,  0.3f,  2.0f, 0.13f, 3.5f, 0.0f,  0.0f,  0.0f,  0.0f, 0.0f, 0.0f, 1.8f, 0.012f, 0.034f, 1.0f,  0.0f, 0.0f,  0.0f,  0,  0.3f,  0.25f, 0.4f,  1.0f},  // Fragment
  {4.9f,   2.5f,  1.2f, 0.35f, 6.0f, 0.0f,  0.0f,  0.0f,  0.0f, 0.0f, 0.0f, 2.2f, 0.012f, 0.03f,  1.0f,  0.0f, 0.0f,  0.0f,  1,  1.0f,  0.45f, 0.3f,  1.0f},  // Solid
  {4.9f,   0.09f, 1.4f, 0.2f,  1.5f, 0.28f, 5.0f,  0.0f,  0.0f, 0.0f, 0.0f, 3.0f, 0.016f, 0.032f, 1.0f,  0.0f, 0.0f,  0.0f,  2,  0.5f,  0.1f,  0.6f,  1.0f},  // Leaf Paper
  {4.9f,   1.5f,  1.3f, 0.45f, 0.0f, 0.0f,  0.0f,  0.12f, 0.0f, 0.0f, 0.0f, 1.4f, 0.004f, 0.012f, 2.2f,  1.0f, 0.0f,  0.0f,  3, -1.0f,  0.05f, 0.25f, 1.0f},  // Water
  {4.9f,   0.9f,  0.9f, 0.15f, 0.0f, 0.0f,  0.0f,  0.25f, 0.0f, 0.0f, 0.0f, 1.6f, 0.008f, 0.022f, 1.0f,  1.0f, 0.0f,  0.0f,  3, -0.5f,  0.0f,  0.9f,  1.0f},  // Viscous
  {-0.9f,  0.45f, 0.8f, 0.1f,  0.8f, 0.0f,  0.0f,  0.0f,  2.2f, 0.0f, 0.5f, 2.0f, 0.02f,  0.045f, 1.2f,  0.0f, 0.0f,  0.25f, 4,  1.0f,  0.0f,  0.05f, 1.0f},  // Gas Fire
  {0.0f,   0.35f, 0.7f, 0.08f, 0.0f, 0.0f,  0.0f,  0.0f,  0.0f, 1.0f, 1.0f, 1.0f, 0.006f, 0.016f, 1.6f,  0.0f, 0.0f,  0.05f, 5,  0.0f,  0.0f,  0.0f,  0.0f},  // Light
  {2.2f,   0.7f,  1.6f, 0.3f,  0.0f, 0.0f,  0.0f,  0.35f, 0.0f, 0.3f, 1.0f, 0.9f, 0.004f, 0.01f,  2.0f,  0.0f, 0.0f,  0.0f,  6, -0.3f,  0.5f,  0.2f,  1.0f},  // Corvas
  {4.9f,   0.22f, 1.1f, 0.15f, 0.0f, 0.0f,  0.0f,  0.05f, 0.0f, 0.0f, 0.0f, 1.6f, 0.003f, 0.007f, 3.0f,  0.0f, 0.0f,  0.02f, 7,  0.0f,  0.2f,  0.5f,  1.0f},  // Sand Dust
  {3.0f,   0.6f,  1.0f, 0.12f, 0.0f, 0.0f,  0.0f,  0.0f,  0.0f, 0.0f, 0.0f, 1.2f, 0.008f, 0.02f,  1.2f,  0.0f, 1.0f,  0.0f,  8,  0.5f,  0.3f,  0.3f,  1.0f},  // Digital
};
// clang-format on

// The looks mShape selects.
inline constexpr int kDebrisShapes = 9;

constexpr bool ShapesInRange() {
  for (const DebrisPreset& preset : kDebrisPresets)
    if (preset.mShape < 0 || preset.mShape >= kDebrisShapes) return false;
  return true;
}
static_assert(ShapesInRange(), "every preset's look has its composite");

// The Material option's index: 0 "None", 1 "Auto", 2 to 11 the table in order.
inline constexpr int kMaterialNone = 0;
inline constexpr int kMaterialAuto = 1;

// Preset for a Material index: "Auto" gives the effect's own material; clamped to the table.
constexpr int DebrisPresetIndex(int material, int autoMaterial) {
  return std::clamp(material == kMaterialAuto ? autoMaterial : material - 2, 0,
                    kDebrisMaterials - 1);
}

}  // namespace zc
