// The debris layer as a component: what PrepareDebris makes and keeps, what a frame advances,
// and what Release frees and keeps.
#include <cmath>
#include <vector>

#include "debris/DebrisLayer.h"
#include "pipeline/RenderTarget.h"
#include "plugin/ffgl/ScopedBindings.h"
#include "tests/support/GlTest.h"

namespace zc::test {
namespace {

constexpr GLint kHostViewport[4] = {0, 0, 48, 27};

// Started tiles along a side of this many output pixels.
GLuint TilesAlong(int pixels) {
  return static_cast<GLuint>(std::ceil(pixels / static_cast<double>(DebrisLayer::kTileSize)));
}

class DebrisLayerTest : public GlTest {
 protected:
  void SetUp() override {
    GlTest::SetUp();
    ASSERT_TRUE(quad.Initialise());
    ASSERT_TRUE(host.Initialise(48, 27, GL_RGBA8));
    // Still, empty fields: no piece is ever born.
    const std::vector<float> zero(16 * 16 * 4, 0.0f);
    field = MakeTexture(16, 16, GL_RGBA16F, zero);
    glBindFramebuffer(GL_FRAMEBUFFER, host.GetGLID());
    glViewport(kHostViewport[0], kHostViewport[1], kHostViewport[2], kHostViewport[3]);
  }

  void TearDown() override {
    layer.Release();
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteTextures(1, &field);
    host.Release();
    quad.Release();
    GlTest::TearDown();
  }

  DebrisFrame Frame(float dt) const {
    DebrisFrame frame;
    frame.preset = 7;
    frame.amount = 1.0f;
    frame.dt = dt;
    frame.maskField = field;
    frame.physField = field;
    for (int i = 0; i < 4; ++i) frame.hostViewport[i] = kHostViewport[i];
    return frame;
  }

  // The effect picture of this frame: one flat colour.
  void DrawEffect() {
    ffglex::ScopedFBOBinding bind(layer.Target().GetGLID());
    glViewport(0, 0, static_cast<GLsizei>(layer.Target().GetWidth()),
               static_cast<GLsizei>(layer.Target().GetHeight()));
    glClearColor(0.2f, 0.4f, 0.1f, 0.6f);
    glClear(GL_COLOR_BUFFER_BIT);
    glViewport(kHostViewport[0], kHostViewport[1], kHostViewport[2], kHostViewport[3]);
  }

  // A frame at this render size for the host viewport's output.
  bool Prepare(int width, int height) {
    return layer.PrepareDebris(width, height, kHostViewport[2], kHostViewport[3]);
  }

  bool AllZero(GLuint texture, int width, int height) {
    for (float value : ReadTexture(texture, width, height))
      if (value != 0.0f) return false;
    return true;
  }

  ffglex::FFGLScreenQuad quad;
  RenderTarget host;
  GLuint field = 0;
  DebrisLayer layer;
};

TEST_F(DebrisLayerTest, PrepareMakesAClearedPoolAndKeepsItWhenTheSizeChanges) {
  const std::size_t poolBefore = SharedTargetPoolSize();
  EXPECT_FALSE(Prepare(0, 27));
  EXPECT_FALSE(Prepare(48, -1));
  EXPECT_FALSE(layer.PrepareDebris(48, 27, 0, 27));
  EXPECT_FALSE(layer.PrepareDebris(48, 27, 48, -3));
  EXPECT_EQ(layer.PooledTarget(), nullptr);

  ASSERT_TRUE(Prepare(48, 27));
  EXPECT_EQ(layer.Target().GetWidth(), 48u);
  EXPECT_EQ(layer.LastWidth(), 48);
  EXPECT_EQ(SharedTargetPoolSize(), poolBefore + 1);
  for (int stage = 0; stage < 4; ++stage)
    EXPECT_TRUE(AllZero(layer.StageTexture(stage), DebrisLayer::kPieces, 1)) << stage;
  EXPECT_TRUE(AllZero(layer.AtlasTexture(), DebrisLayer::kAtlasWidth, DebrisLayer::kAtlasHeight));
  // One tile texel per started tile of the 48 × 27 output.
  EXPECT_EQ(layer.Tiles().GetWidth(), TilesAlong(48));
  EXPECT_EQ(layer.Tiles().GetHeight(), TilesAlong(27));
  EXPECT_EQ(layer.Tiles().GetInternalFormat(), static_cast<GLenum>(GL_RGBA32UI));
  GLint viewport[4];
  glGetIntegerv(GL_VIEWPORT, viewport);
  EXPECT_EQ(viewport[2], kHostViewport[2]) << "the caller's viewport is given back";
  EXPECT_EQ(viewport[3], kHostViewport[3]);

  const GLuint pieces = layer.StageTexture(0);
  ASSERT_TRUE(Prepare(36, 20));
  EXPECT_EQ(layer.Target().GetWidth(), 36u);
  EXPECT_EQ(layer.LastHeight(), 20);
  EXPECT_EQ(layer.StageTexture(0), pieces) << "a new size keeps the pieces";

  ASSERT_TRUE(layer.PrepareDebris(36, 20, 200, 33));
  EXPECT_EQ(layer.Tiles().GetWidth(), TilesAlong(200)) << "the tiles follow the output size";
  EXPECT_EQ(layer.Tiles().GetHeight(), TilesAlong(33));
  EXPECT_EQ(layer.StageTexture(0), pieces);
}

TEST_F(DebrisLayerTest, AFrameAdvancesTheClockAndCounterAndCompositesAtTheHostViewport) {
  float expected = 0.0f;
  for (int frame = 1; frame <= 5; ++frame) {
    ASSERT_TRUE(Prepare(24, 14));
    DrawEffect();
    const GLuint before = layer.StageTexture(0);
    layer.Run(quad, Frame(1000.0f));
    expected = std::fmod(expected + 1000.0f, DebrisLayer::kClockWrap);
    EXPECT_EQ(layer.FrameCount(), static_cast<std::uint32_t>(frame));
    EXPECT_FLOAT_EQ(layer.Clock(), expected);
    EXPECT_NE(layer.StageTexture(0), before) << "the pairs swap";
  }
  EXPECT_FLOAT_EQ(layer.Clock(), 904.0f) << "wraps at 4096";

  GLint bound = 0;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
  EXPECT_EQ(static_cast<GLuint>(bound), host.GetGLID());
  GLint viewport[4];
  glGetIntegerv(GL_VIEWPORT, viewport);
  EXPECT_EQ(viewport[2], kHostViewport[2]);
  // No piece: the flat effect picture fills the whole output.
  const std::vector<float> output = ReadTexture(host.GetTextureID(), 48, 27);
  for (std::size_t i = 0; i < output.size(); i += 4) {
    ASSERT_NEAR(output[i + 1], 0.4f, 1.0f / 255.0f) << "pixel " << i / 4;
    ASSERT_NEAR(output[i + 3], 0.6f, 1.0f / 255.0f) << "pixel " << i / 4;
  }
}

TEST_F(DebrisLayerTest, ReleaseFreesEverythingButKeepsTheClockCounterAndIndex) {
  const std::size_t poolBefore = SharedTargetPoolSize();
  ASSERT_TRUE(Prepare(24, 14));
  DrawEffect();
  layer.Run(quad, Frame(0.5f));
  const GLuint stage = layer.StageTexture(1);
  const GLuint atlas = layer.AtlasTexture();
  const GLuint tiles = layer.Tiles().GetTextureID();

  layer.Release();
  layer.Release();  // a second release in a row changes nothing
  EXPECT_FALSE(glIsTexture(stage));
  EXPECT_FALSE(glIsTexture(atlas));
  EXPECT_FALSE(glIsTexture(tiles));
  EXPECT_FALSE(layer.Tiles().Exists());
  EXPECT_EQ(layer.PooledTarget(), nullptr);
  EXPECT_EQ(SharedTargetPoolSize(), poolBefore);
  EXPECT_EQ(layer.LastWidth(), 0);
  EXPECT_EQ(layer.LastHeight(), 0);
  EXPECT_FLOAT_EQ(layer.Clock(), 0.5f);
  EXPECT_EQ(layer.FrameCount(), 1u);
  EXPECT_EQ(layer.CurrentIndex(), 1);

  ASSERT_TRUE(Prepare(24, 14));
  EXPECT_TRUE(AllZero(layer.StageTexture(1), DebrisLayer::kPieces, 1));
  EXPECT_EQ(layer.LastWidth(), 24);
}

TEST_F(DebrisLayerTest, ATargetThatCannotBeMadeFailsOnlyThisFrame) {
  GLint largest = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &largest);
  EXPECT_FALSE(Prepare(largest + 1, 14));
  EXPECT_TRUE(context->TakeErrors().empty()) << "refused before the driver could object";
  EXPECT_EQ(layer.PooledTarget(), nullptr);
  EXPECT_FALSE(layer.CompileFailed());
  EXPECT_TRUE(Prepare(24, 14)) << "the next frame tries again";

  // Tiles for an output wider than the GL can hold tiles of.
  const int tooWide = (largest + 1) * DebrisLayer::kTileSize;
  EXPECT_FALSE(layer.PrepareDebris(24, 14, tooWide, 14));
  EXPECT_TRUE(context->TakeErrors().empty());
  EXPECT_FALSE(layer.Tiles().Exists());
  const GLuint pieces = layer.StageTexture(0);
  EXPECT_TRUE(Prepare(24, 14));
  EXPECT_TRUE(layer.Tiles().Exists());
  EXPECT_EQ(layer.StageTexture(0), pieces) << "the pieces outlive a frame without tiles";
}

}  // namespace
}  // namespace zc::test
