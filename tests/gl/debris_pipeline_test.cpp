// The debris layer inside the frame, looked at from inside an instance driven through plugMain.
#include <gtest/gtest.h>

#include <vector>

#include "host/media/DemoFigure.h"
#include "pipeline/RenderTarget.h"
#include "tests/gl/DebrisPassTest.h"
#include "tests/reference/DebrisReference.h"
#include "tests/support/InProcessPlugin.h"

namespace {

using zc::host::DemoFigure;
using zc::host::PluginInstance;

// Material parameter values: kNone turns the effect that feeds the debris off, and kCorvas is
// checked below against kDebrisPresets[7].
constexpr float kNone = 0.0f;
// The Material parameter takes the plain index 9 here, while the reference uses kDebrisPresets[7].
constexpr float kCorvas = 9.0f;

class DebrisPipeline : public zc::test::InProcessPluginTest {
 protected:
  // Frames of the demo figure, walking from `start` or standing still.
  void Frames(PluginInstance& instance, int count, double start, bool moving) {
    // Frames step at 30 per second from `start`; a standing figure is always drawn at pose 0.4, so
    // its input is the same every frame.
    for (int i = 0; i < count; ++i) {
      const double time = start + i / 30.0;
      ASSERT_TRUE(instance.SetTime(time));
      ASSERT_TRUE(
          instance.Process(DemoFigure(instance.Width(), instance.Height(), moving ? time : 0.4)));
      // Any host GL state the plugin leaves changed after a frame is reported as a failure for
      // that frame.
      for (const std::string& change : instance.StateChanges())
        ADD_FAILURE() << "host state changed: " << change;
    }
  }
};

// Sums the alpha channel over every pixel, as a measure of how much of the picture the matte
// covers.
double AlphaSum(const zc::host::Image& image) {
  double sum = 0.0;
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x) sum += image.Pixel(x, y)[3];
  return sum;
}

TEST_F(DebrisPipeline, AtThreeQuartersTheEffectDrawsIntoTheDebrisTargetAndTheCompositeFillsIt) {
  auto instance = Instantiate(320, 180);
  ASSERT_TRUE(instance);
  // A Render_Scale of 2.0 gives 240 × 135 on a 320 × 180 output, three quarters of each side.
  ASSERT_TRUE(instance->SetParameter("Render_Scale", 2.0f));
  ASSERT_TRUE(instance->SetParameter("Material", kCorvas));
  ASSERT_TRUE(instance->SetParameter("Debris", 1.0f));
  ASSERT_TRUE(instance->SetParameter("Mix", 0.0f));
  Frames(*instance, 2, 0.0, false);
  const FXBase::PipelineState state = Effect(*instance).GetPipelineState();
  EXPECT_TRUE(state.debrisRan);
  EXPECT_EQ(state.debrisWidth, 240);
  EXPECT_EQ(state.debrisHeight, 135);
  // A scaleWidth of 0 means no separate scaling blit ran: the composite itself enlarges the 240 ×
  // 135 picture to the output.
  EXPECT_EQ(state.scaleWidth, 0) << "no blit";
  ASSERT_NE(state.debrisTarget, nullptr);
  EXPECT_EQ(state.debrisTarget->target.GetWidth(), 240u);
  // With Mix 0 the picture is the still input: scaled down and enlarged again by the composite,
  // its matte covers what the input's does.
  const double input = AlphaSum(DemoFigure(320, 180, 0.4));
  // The alpha sum of the output must be within 1% of the unscaled still input's.
  EXPECT_NEAR(AlphaSum(instance->ReadOutput()), input, 0.01 * input);
  ExpectNoGlErrors();
}

// The centre of a field texel well inside the subject, where its wide blur still slopes.
zc::reference::debris::Piece InsideTheBody(const zc::reference::Image& mask) {
  // The scan goes row by row and returns the first texel that matches, placing a live piece at its
  // centre.
  for (int y = 0; y < mask.height; ++y)
    for (int x = 0; x < mask.width; ++x) {
      const zc::reference::Vec4 m = mask.Texel(x, y);
      if (m.r > 0.95 && m.b > 0.6 && m.b < 0.8)
        return zc::test::Live((x + 0.5) / mask.width, (y + 0.5) / mask.height, 0.2, 0.0);
    }
  // When no texel matches, the test fails here and a default piece is returned so that the caller
  // can still go on.
  ADD_FAILURE() << "no texel inside the subject";
  return {};
}

TEST_F(DebrisPipeline, AFrameStepsThePoolWithTheFramesFieldsParametersSeedAndAspect) {
  // At 75% of 90 × 50 the effect picture is 68 × 38: not quite the output's shape.
  auto instance = Instantiate(90, 50);
  ASSERT_TRUE(instance);
  const struct {
    const char* name;
    float value;
  } settings[] = {{"Render_Scale", 2.0f}, {"Material", kCorvas}, {"Debris", 1.0f},
                  {"Collide", 0.5f},      {"Ground", 0.4f},      {"Inertia", 1.7f}};
  for (const auto& setting : settings)
    ASSERT_TRUE(instance->SetParameter(setting.name, setting.value)) << setting.name;
  // Four moving frames run before the pool is read, so the comparison is made on a pool that is
  // already in use.
  Frames(*instance, 4, 0.0, true);

  // Pieces on the floor line, at the left wall and inside the body join the pool.
  const FXBase::PipelineState running = Effect(*instance).GetPipelineState();
  const auto read = [](GLuint texture, int width, int height) {
    return zc::reference::Image(width, height, zc::test::ReadTexture(texture, width, height));
  };
  std::vector<zc::reference::debris::Piece> before =
      zc::test::ReadPool(running.debrisStageTextures);
  before[0] = zc::test::Live(0.3, 0.02, 0.0, -0.5);
  before[1] = zc::test::Live(0.001, 0.8, -0.4, 0.0);
  before[2] =
      InsideTheBody(read(running.maskFieldTexture, running.fieldWidth, running.fieldHeight));
  // The edited pool is written and read back, so the reference starts from the stored, rounded
  // values.
  zc::test::WritePool(before, running.debrisStageTextures);
  before = zc::test::ReadPool(running.debrisStageTextures);

  // The fifth frame, at 4/30 seconds, is the one compared: the counter becomes 5, and
  // DebrisSeed(5) below is derived from it.
  Frames(*instance, 1, 4.0 / 30.0, true);
  const FXBase::PipelineState state = Effect(*instance).GetPipelineState();
  ASSERT_TRUE(state.debrisRan);
  ASSERT_EQ(state.debrisFrames, 5u);
  // 90 × 50 at three quarters is 67.5 × 37.5, which the layer renders as 68 × 38.
  ASSERT_EQ(state.debrisWidth, 68);
  ASSERT_EQ(state.debrisHeight, 38);
  const zc::reference::Image effect = read(state.debrisTarget->target.GetTextureID(), 68, 38);
  const zc::reference::Image mask =
      read(state.maskFieldTexture, state.fieldWidth, state.fieldHeight);
  const zc::reference::Image phys =
      read(state.physFieldTexture, state.fieldWidth, state.fieldHeight);
  const zc::reference::Image motion =
      read(state.motionFieldTexture, state.fieldWidth, state.fieldHeight);
  const zc::DebrisPreset& corvas = zc::kDebrisPresets[7];
  // The seed of this frame's counter after its increment; the aspect of the effect picture.
  const zc::reference::debris::UpdateScene scene{effect,
                                                 phys,
                                                 mask,
                                                 motion,
                                                 true,
                                                 state.frameDt,
                                                 1.0,
                                                 1.7,
                                                 zc::DebrisSeed(5),
                                                 68.0 / 38.0,
                                                 corvas.mCollide * 0.5,
                                                 0.4,
                                                 corvas};
  std::vector<zc::reference::debris::UpdateResult> want;
  int born = 0;
  for (int i = 0; i < zc::DebrisLayer::kPieces; ++i) {
    want.push_back(zc::reference::debris::UpdatePiece(scene, i, before[i]));
    born += want.back().candidate >= 0;
  }
  zc::test::ExpectPiecesNear(zc::test::ReadPool(state.debrisStageTextures), want, 2e-5, 1e-4);
  // More than three births show that the compared frame spawned pieces of its own.
  EXPECT_GT(born, 3) << "pieces born in the compared frame";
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
  // A piece counts as alive when the first channel of its texel is non-zero.
  for (std::size_t i = 0; i < pieces.size(); i += 4) alive = alive || pieces[i] != 0.0f;
  ASSERT_TRUE(alive) << "the walking figure shed pieces";

  // Switching Material to none stops the debris; the two frames that follow must leave the
  // counter, the clock, the pieces and the atlas untouched.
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
  // After switching back, the counter goes from 4 to 5, so the same pool goes on rather than
  // starting over.
  EXPECT_EQ(Effect(*instance).GetPipelineState().debrisFrames, 5u) << "the pool continues";
}

TEST_F(DebrisPipeline, ReleasingTheGpuFreesTheDebrisButKeepsItsClock) {
  const std::size_t poolBefore = zc::SharedTargetPoolSize();
  auto instance = Instantiate(160, 90);
  ASSERT_TRUE(instance);
  ASSERT_TRUE(instance->SetParameter("Material", kCorvas));
  Frames(*instance, 2, 0.0, true);
  // Effect returns a const reference, and the cast is what allows ReleaseGpu and InitialiseGpu to
  // be called on it.
  FXBase& effect = const_cast<FXBase&>(Effect(*instance));
  const FXBase::PipelineState used = effect.GetPipelineState();
  ASSERT_TRUE(used.debrisRan);
  EXPECT_EQ(zc::SharedTargetPoolSize(), poolBefore + 1);

  effect.ReleaseGpu();
  // The second release must change nothing: the pool size stays where the first release left it.
  effect.ReleaseGpu();
  const FXBase::PipelineState released = effect.GetPipelineState();
  EXPECT_EQ(released.debrisTarget, nullptr);
  EXPECT_EQ(released.debrisWidth, 0);
  EXPECT_FALSE(glIsTexture(used.debrisStageTextures[0]));
  EXPECT_FALSE(glIsTexture(used.debrisAtlasTexture));
  EXPECT_EQ(zc::SharedTargetPoolSize(), poolBefore);
  // The clock and the frame counter survive releasing the GPU, as DebrisLayer::Release keeps them.
  EXPECT_EQ(released.debrisClock, used.debrisClock);
  EXPECT_EQ(released.debrisFrames, used.debrisFrames);

  // After InitialiseGpu one frame makes the debris again at the full 160-pixel width, and the
  // counter goes on from where it stopped.
  ASSERT_EQ(effect.InitialiseGpu(), FF_SUCCESS);
  Frames(*instance, 1, 2.0 / 30.0, true);
  const FXBase::PipelineState again = effect.GetPipelineState();
  EXPECT_TRUE(again.debrisRan);
  EXPECT_EQ(again.debrisWidth, 160);
  EXPECT_EQ(again.debrisFrames, used.debrisFrames + 1);
}

}  // namespace
