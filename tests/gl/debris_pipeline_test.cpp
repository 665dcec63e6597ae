// The debris layer inside the frame, looked at from inside an instance driven through plugMain.
#include <gtest/gtest.h>

#include <vector>

#include "host/media/DemoFigure.h"
#include "pipeline/RenderTarget.h"
#include "tests/support/InProcessPlugin.h"

namespace {

using zc::host::DemoFigure;
using zc::host::PluginInstance;

constexpr float kNone = 0.0f;
constexpr float kCorvas = 9.0f;

class DebrisPipeline : public zc::test::InProcessPluginTest {
 protected:
  // Frames of the demo figure, walking from `start` or standing still.
  void Frames(PluginInstance& instance, int count, double start, bool moving) {
    for (int i = 0; i < count; ++i) {
      const double time = start + i / 30.0;
      ASSERT_TRUE(instance.SetTime(time));
      ASSERT_TRUE(
          instance.Process(DemoFigure(instance.Width(), instance.Height(), moving ? time : 0.4)));
      for (const std::string& change : instance.StateChanges())
        ADD_FAILURE() << "host state changed: " << change;
    }
  }
};

double AlphaSum(const zc::host::Image& image) {
  double sum = 0.0;
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x) sum += image.Pixel(x, y)[3];
  return sum;
}

TEST_F(DebrisPipeline, AtThreeQuartersTheEffectDrawsIntoTheDebrisTargetAndTheCompositeFillsIt) {
  auto instance = Instantiate(320, 180);
  ASSERT_TRUE(instance);
  ASSERT_TRUE(instance->SetParameter("Render_Scale", 2.0f));
  ASSERT_TRUE(instance->SetParameter("Material", kCorvas));
  ASSERT_TRUE(instance->SetParameter("Debris", 1.0f));
  ASSERT_TRUE(instance->SetParameter("Mix", 0.0f));
  Frames(*instance, 2, 0.0, false);
  const FXBase::PipelineState state = Effect(*instance).GetPipelineState();
  EXPECT_TRUE(state.debrisRan);
  EXPECT_EQ(state.debrisWidth, 240);
  EXPECT_EQ(state.debrisHeight, 135);
  EXPECT_EQ(state.scaleWidth, 0) << "no blit";
  ASSERT_NE(state.debrisTarget, nullptr);
  EXPECT_EQ(state.debrisTarget->target.GetWidth(), 240u);
  // With Mix 0 the picture is the still input: scaled down and enlarged again by the composite,
  // its matte covers what the input's does.
  const double input = AlphaSum(DemoFigure(320, 180, 0.4));
  EXPECT_NEAR(AlphaSum(instance->ReadOutput()), input, 0.01 * input);
  ExpectNoGlErrors();
}

TEST_F(DebrisPipeline, AFrameWithoutDebrisLeavesThePiecesAndTheClockAsTheyAre) {
  auto instance = Instantiate(160, 90);
  ASSERT_TRUE(instance);
  ASSERT_TRUE(instance->SetParameter("Material", kCorvas));
  ASSERT_TRUE(instance->SetParameter("Debris", 1.0f));
  Frames(*instance, 4, 0.0, true);
  const FXBase::PipelineState running = Effect(*instance).GetPipelineState();
  ASSERT_TRUE(running.debrisRan);
  EXPECT_EQ(running.debrisFrames, 4u);
  const std::vector<float> pieces =
      zc::test::ReadTexture(running.debrisStageTextures[0], zc::DebrisLayer::kPieces, 1);
  const std::vector<float> atlas = zc::test::ReadTexture(
      running.debrisAtlasTexture, zc::DebrisLayer::kAtlasWidth, zc::DebrisLayer::kAtlasHeight);
  bool alive = false;
  for (std::size_t i = 0; i < pieces.size(); i += 4) alive = alive || pieces[i] != 0.0f;
  ASSERT_TRUE(alive) << "the walking figure shed pieces";

  ASSERT_TRUE(instance->SetParameter("Material", kNone));
  Frames(*instance, 2, 4.0 / 30.0, true);
  const FXBase::PipelineState paused = Effect(*instance).GetPipelineState();
  EXPECT_FALSE(paused.debrisRan);
  EXPECT_EQ(paused.debrisFrames, running.debrisFrames);
  EXPECT_EQ(paused.debrisClock, running.debrisClock);
  EXPECT_EQ(paused.debrisStageTextures[0], running.debrisStageTextures[0]);
  EXPECT_EQ(zc::test::ReadTexture(paused.debrisStageTextures[0], zc::DebrisLayer::kPieces, 1),
            pieces);
  EXPECT_EQ(zc::test::ReadTexture(paused.debrisAtlasTexture, zc::DebrisLayer::kAtlasWidth,
                                  zc::DebrisLayer::kAtlasHeight),
            atlas);

  ASSERT_TRUE(instance->SetParameter("Material", kCorvas));
  Frames(*instance, 1, 6.0 / 30.0, true);
  EXPECT_EQ(Effect(*instance).GetPipelineState().debrisFrames, 5u) << "the pool continues";
}

TEST_F(DebrisPipeline, ReleasingTheGpuFreesTheDebrisButKeepsItsClock) {
  const std::size_t poolBefore = zc::SharedTargetPoolSize();
  auto instance = Instantiate(160, 90);
  ASSERT_TRUE(instance);
  ASSERT_TRUE(instance->SetParameter("Material", kCorvas));
  Frames(*instance, 2, 0.0, true);
  FXBase& effect = const_cast<FXBase&>(Effect(*instance));
  const FXBase::PipelineState used = effect.GetPipelineState();
  ASSERT_TRUE(used.debrisRan);
  EXPECT_EQ(zc::SharedTargetPoolSize(), poolBefore + 1);

  effect.ReleaseGpu();
  effect.ReleaseGpu();
  const FXBase::PipelineState released = effect.GetPipelineState();
  EXPECT_EQ(released.debrisTarget, nullptr);
  EXPECT_EQ(released.debrisWidth, 0);
  EXPECT_FALSE(glIsTexture(used.debrisStageTextures[0]));
  EXPECT_FALSE(glIsTexture(used.debrisAtlasTexture));
  EXPECT_EQ(zc::SharedTargetPoolSize(), poolBefore);
  EXPECT_EQ(released.debrisClock, used.debrisClock);
  EXPECT_EQ(released.debrisFrames, used.debrisFrames);

  ASSERT_EQ(effect.InitialiseGpu(), FF_SUCCESS);
  Frames(*instance, 1, 2.0 / 30.0, true);
  const FXBase::PipelineState again = effect.GetPipelineState();
  EXPECT_TRUE(again.debrisRan);
  EXPECT_EQ(again.debrisWidth, 160);
  EXPECT_EQ(again.debrisFrames, used.debrisFrames + 1);
}

}  // namespace
