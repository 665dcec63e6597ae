#include <gtest/gtest.h>

#include "debris/DebrisLayer.h"
#include "debris/DebrisPresets.h"

namespace zc {
namespace {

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
  for (const auto& c : cases)
    EXPECT_EQ(DebrisPresetIndex(c.material, c.autoMaterial), c.preset)
        << c.material << " with auto " << c.autoMaterial;
}

TEST(DebrisPresets, EachMaterialHasItsLookAndItsDistinctPhysics) {
  const int shapes[kDebrisMaterials] = {0, 1, 2, 3, 3, 4, 5, 6, 7, 8};
  for (int i = 0; i < kDebrisMaterials; ++i) EXPECT_EQ(kDebrisPresets[i].mShape, shapes[i]) << i;
  EXPECT_LT(kDebrisPresets[5].mG, 0.0f) << "gas and fire rise";
  EXPECT_EQ(kDebrisPresets[6].mCollide, 0.0f) << "light passes through everything";
  EXPECT_GT(kDebrisPresets[3].mDrip, 0.0f);
  EXPECT_GT(kDebrisPresets[4].mDrip, 0.0f);
  EXPECT_GT(kDebrisPresets[9].mQuant, 0.5f) << "digital blocks snap to a grid";
  EXPECT_FLOAT_EQ(kDebrisPresets[8].mSpawn, 3.0f);
  EXPECT_FLOAT_EQ(kDebrisPresets[2].mFlutW, 5.0f);
}

TEST(DebrisPresets, DebrisRunsOnlyWithAMaterialAndAnAmount) {
  EXPECT_FALSE(DebrisLayer::Wanted(kMaterialNone, 1.0f));
  EXPECT_FALSE(DebrisLayer::Wanted(9, 0.001f));
  EXPECT_TRUE(DebrisLayer::Wanted(9, 0.0011f));
  EXPECT_TRUE(DebrisLayer::Wanted(kMaterialAuto, 0.35f));
}

TEST(DebrisPresets, TheSeedFollowsTheFrameCounterAndRepeatsAfter9973Frames) {
  EXPECT_FLOAT_EQ(DebrisSeed(0), 1.0f);
  EXPECT_FLOAT_EQ(DebrisSeed(1), 1.61803f);
  EXPECT_FLOAT_EQ(DebrisSeed(9973 + 5), DebrisSeed(5));
}

}  // namespace
}  // namespace zc
