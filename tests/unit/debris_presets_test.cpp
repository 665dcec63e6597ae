/*
 * Checks the debris material table and its helpers. The tests cover how a material option picks a
 * preset row, whether every row matches an independent copy of its values, and the traits that set
 * materials apart. They also check when DebrisLayer runs at all and how the seed repeats over
 * frames.
 */
#include <gtest/gtest.h>

#include <array>

#include "debris/DebrisLayer.h"
#include "debris/DebrisPresets.h"

namespace zc {
namespace {

// The cases show the mapping. Option 1 (Auto) uses the effect's material as the row, and options
// from 2 upward take row option minus 2. Both results are clamped to rows 0 through 9; for
// example, 12 - 2 = 10 becomes 9 and -4 becomes 0.
TEST(DebrisPresets, MaterialOptionsMapToTheTableInLabelOrder) {
  const struct {
    int material;
    int autoMaterial;
    int preset;
  } cases[] = {
      {1, 7, 7},   // "Auto" with the arc effect's material
      {1, 0, 0},   // "Auto" with the framework's default
      {2, 7, 0},   // "Fragment"
      {9, 0, 7},   // "Corvas"
      {11, 3, 9},  // "Digital"
      {12, 3, 9},  // beyond the labels
      {-4, 3, 0},  // below them
      {1, 12, 9},  // an effect's material beyond the table
  };
  // The message streams both inputs so a failing row of the table can be identified.
  for (const auto& c : cases)
    EXPECT_EQ(DebrisPresetIndex(c.material, c.autoMaterial), c.preset)
        << c.material << " with auto " << c.autoMaterial;
}

TEST(DebrisPresets, EveryRowHoldsTheMaterialsValues) {
  // Written out here, apart from the table the product reads, so a typo in either shows.
  // clang-format off
  const DebrisPreset rows[kDebrisMaterials] = {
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
  const char* const names[] = {
      "mG",      "mTau",     "mInherit",  "mPop",  "mSpin",    "mFlutA",   "mFlutW", "mStretch",
      "mExpand", "mTwinkle", "mAdditive", "mLife", "mSizeMin", "mSizeMax", "mSpawn", "mDrip",
      "mQuant",  "mTurb",    "mSizeBy",   "mRest", "mFric",    "mCollide"};
  // Collects the 22 float fields in one fixed order that must match names[], so a mismatch is
  // reported under the right field name. mShape is an int and is compared on its own below.
  const auto floats = [](const DebrisPreset& p) {
    return std::array<float, 22>{
        p.mG,      p.mTau,     p.mInherit,  p.mPop,  p.mSpin,    p.mFlutA,   p.mFlutW, p.mStretch,
        p.mExpand, p.mTwinkle, p.mAdditive, p.mLife, p.mSizeMin, p.mSizeMax, p.mSpawn, p.mDrip,
        p.mQuant,  p.mTurb,    p.mSizeBy,   p.mRest, p.mFric,    p.mCollide};
  };
  for (int i = 0; i < kDebrisMaterials; ++i) {
    const std::array<float, 22> got = floats(kDebrisPresets[i]);
    const std::array<float, 22> want = floats(rows[i]);
    // Exact float equality holds because both sides come from the same decimal literals.
    for (std::size_t f = 0; f < got.size(); ++f)
      EXPECT_EQ(got[f], want[f]) << "material " << i << " " << names[f];
    // The table's shape column is checked against the written-out rows here.
    EXPECT_EQ(kDebrisPresets[i].mShape, rows[i].mShape) << "material " << i << " mShape";
  }
}

TEST(DebrisPresets, EachMaterialHasItsLookAndItsDistinctPhysics) {
  // Water and Viscous share shape 3, so the sequence repeats 3 before rising by one again.
  const int shapes[kDebrisMaterials] = {0, 1, 2, 3, 3, 4, 5, 6, 7, 8};
  for (int i = 0; i < kDebrisMaterials; ++i) EXPECT_EQ(kDebrisPresets[i].mShape, shapes[i]) << i;
  // Row 5 is the only one with negative gravity in the table above.
  EXPECT_LT(kDebrisPresets[5].mG, 0.0f) << "gas and fire rise";
  EXPECT_EQ(kDebrisPresets[6].mCollide, 0.0f) << "light passes through everything";
  EXPECT_GT(kDebrisPresets[3].mDrip, 0.0f);
  EXPECT_GT(kDebrisPresets[4].mDrip, 0.0f);
  EXPECT_GT(kDebrisPresets[9].mQuant, 0.5f) << "digital blocks snap to a grid";
  EXPECT_FLOAT_EQ(kDebrisPresets[8].mSpawn, 3.0f);
  EXPECT_FLOAT_EQ(kDebrisPresets[2].mFlutW, 5.0f);
}

// An amount of 0.001 is still off while 0.0011 runs, so the cutoff lies between them;
// kMaterialNone stays off even at full amount.
TEST(DebrisPresets, DebrisRunsOnlyWithAMaterialAndAnAmount) {
  EXPECT_FALSE(DebrisLayer::Wanted(kMaterialNone, 1.0f));
  EXPECT_FALSE(DebrisLayer::Wanted(9, 0.001f));
  EXPECT_TRUE(DebrisLayer::Wanted(9, 0.0011f));
  EXPECT_TRUE(DebrisLayer::Wanted(kMaterialAuto, 0.35f));
}

TEST(DebrisPresets, TheSeedFollowsTheFrameCounterAndRepeatsAfter9973Frames) {
  EXPECT_FLOAT_EQ(DebrisSeed(0), 1.0f);
  EXPECT_FLOAT_EQ(DebrisSeed(1), 1.61803f);
  // Frame 9978 giving the same seed as frame 5 shows a period of 9973 frames.
  EXPECT_FLOAT_EQ(DebrisSeed(9973 + 5), DebrisSeed(5));
}

}  // namespace
}  // namespace zc
