// The debris layer as a component: what PrepareDebris makes and keeps, what a frame advances,
// and what Release frees and keeps.
#include <cmath>
#include <vector>

#include "debris/DebrisLayer.h"
#include "pipeline/RenderTarget.h"
#include "plugin/ffgl/ScopedBindings.h"
#include "tests/gl/DebrisPassTest.h"
#include "tests/reference/DebrisReference.h"
#include "tests/support/GlTest.h"

namespace zc::test {
namespace {

// The host output is 48 × 27 pixels; every test checks that the layer hands this viewport back
// after preparing or running, and reads the composite from the host target at this size.
constexpr GLint kHostViewport[4] = {0, 0, 48, 27};

// Started tiles along a side of this many output pixels.
GLuint TilesAlong(int pixels) {
  // The division is done in double and rounded up, so a side that is an exact multiple of the tile
  // size gets no extra tile, while a side one pixel longer than two tiles gets three.
  return static_cast<GLuint>(std::ceil(pixels / static_cast<double>(DebrisLayer::kTileSize)));
}

class DebrisLayerTest : public GlTest {
 protected:
  void SetUp() override {
    GlTest::SetUp();
    // An ASSERT in SetUp ends the test before its body runs, so no test reaches the layer without
    // a quad and a host target.
    ASSERT_TRUE(quad.Initialise());
    ASSERT_TRUE(host.Initialise(48, 27, GL_RGBA8));
    // Still, empty fields: no piece is ever born.
    const std::vector<float> zero(16 * 16 * 4, 0.0f);
    // One all-zero 16 × 16 half-float texture serves as both the mask and the physics field of the
    // default frame.
    field = MakeTexture(16, 16, GL_RGBA16F, zero);
    // The host framebuffer and viewport are bound before each test so that the tests can check
    // that PrepareDebris and Run leave the caller's binding and viewport as they found them.
    glBindFramebuffer(GL_FRAMEBUFFER, host.GetGLID());
    glViewport(kHostViewport[0], kHostViewport[1], kHostViewport[2], kHostViewport[3]);
  }

  void TearDown() override {
    // The layer is released first, while the host, the field texture and the quad it may have used
    // still exist and before GlTest::TearDown runs.
    layer.Release();
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteTextures(1, &field);
    host.Release();
    quad.Release();
    GlTest::TearDown();
  }

  // The default frame uses preset 7 at full amount, with the still, empty field as both mask and
  // physics field, so no piece is born and only the clock, the counter and the composite change.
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
    // The binding lasts only for this block; the viewport is set to the render size for the clear
    // and then put back to the host's by hand.
    ffglex::ScopedFBOBinding bind(layer.Target().GetGLID());
    glViewport(0, 0, static_cast<GLsizei>(layer.Target().GetWidth()),
               static_cast<GLsizei>(layer.Target().GetHeight()));
    glClearColor(0.2f, 0.4f, 0.1f, 0.6f);
    glClear(GL_COLOR_BUFFER_BIT);
    glViewport(kHostViewport[0], kHostViewport[1], kHostViewport[2], kHostViewport[3]);
  }

  // A frame at this render size for the host viewport's output.
  bool Prepare(int width, int height) {
    // Only the render size varies here; the output size is always the host viewport's 48 × 27.
    return layer.PrepareDebris(width, height, kHostViewport[2], kHostViewport[3]);
  }

  // Returns true when every channel of every texel reads exactly zero; it stops at the first
  // non-zero value.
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
  // A successful prepare takes one target from the shared pool; the release test later checks that
  // it is given back.
  EXPECT_EQ(SharedTargetPoolSize(), poolBefore + 1);
  // A fresh pool is cleared: all four stage textures (one texel per piece, one row) and the atlas
  // read as zero.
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

  // The stage texture is remembered so that a change of render size can be shown to keep the same
  // pieces texture rather than a new, cleared one.
  const GLuint pieces = layer.StageTexture(0);
  ASSERT_TRUE(Prepare(36, 20));
  EXPECT_EQ(layer.Target().GetWidth(), 36u);
  EXPECT_EQ(layer.LastHeight(), 20);
  EXPECT_EQ(layer.StageTexture(0), pieces) << "a new size keeps the pieces";

  // Only the output size changes here, from 48 × 27 to 200 × 33: the tile target is rebuilt for
  // the new output while the pieces stay.
  ASSERT_TRUE(layer.PrepareDebris(36, 20, 200, 33));
  EXPECT_EQ(layer.Tiles().GetWidth(), TilesAlong(200)) << "the tiles follow the output size";
  EXPECT_EQ(layer.Tiles().GetHeight(), TilesAlong(33));
  EXPECT_EQ(layer.StageTexture(0), pieces);
}

TEST_F(DebrisLayerTest, AFrameAdvancesTheClockAndCounterAndCompositesAtTheHostViewport) {
  float expected = 0.0f;
  // Every frame prepares, draws the flat effect and runs with a dt of 1000, so the clock passes
  // the wrap within five frames.
  for (int frame = 1; frame <= 5; ++frame) {
    ASSERT_TRUE(Prepare(24, 14));
    DrawEffect();
    const GLuint before = layer.StageTexture(0);
    layer.Run(quad, Frame(1000.0f));
    // The expected clock is kept the same way the layer is expected to keep it: 1000, 2000, 3000,
    // 4000, then 5000 mod 4096 = 904.
    expected = std::fmod(expected + 1000.0f, DebrisLayer::kClockWrap);
    EXPECT_EQ(layer.FrameCount(), static_cast<std::uint32_t>(frame));
    EXPECT_FLOAT_EQ(layer.Clock(), expected);
    // Each Run swaps the current and previous stage textures, so stage 0 is a different texture
    // after every frame.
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

TEST_F(DebrisLayerTest, ABirthFrameStepsThePoolAsTheReferenceAndDrawsTheNewbornPieces) {
  // The subject fills the right quarter; the wide blur is mid-way everywhere, so the whole
  // picture is outline, and the body moves fast.
  const auto fieldAt = [](reference::Point p) {
    const double inside = p.u > 0.75 ? 1.0 : 0.0;
    return reference::Vec4{inside, 0.5 + 0.4 * inside, 0.2 + 0.6 * p.u, 0.0};
  };
  reference::Image mask = reference::Render(16, 16, fieldAt);
  reference::Image phys = reference::Render(16, 16, [](reference::Point) {
    return reference::Vec4{0.5, 0.3, 0, 0};
  });
  const GLuint maskTexture = MakeTexture(16, 16, GL_RGBA16F, mask.rgba);
  const GLuint physTexture = MakeTexture(16, 16, GL_RGBA16F, phys.rgba);
  // The fields are read back from the half-float textures so that the reference sees the same
  // rounded values as the GPU.
  mask.rgba = ReadTexture(maskTexture, 16, 16);
  phys.rgba = ReadTexture(physTexture, 16, 16);

  // A render size of another shape than the output: the pieces' aspect is the picture's.
  ASSERT_TRUE(Prepare(30, 18));
  {
    ffglex::ScopedFBOBinding bind(layer.Target().GetGLID());
    glViewport(0, 0, 30, 18);
    glClearColor(0.1f, 0.5f, 0.3f, 0.8f);
    glClear(GL_COLOR_BUFFER_BIT);
    glViewport(kHostViewport[0], kHostViewport[1], kHostViewport[2], kHostViewport[3]);
  }
  // The cleared effect picture is read back at the 30 × 18 render size and becomes the reference's
  // input.
  const reference::Image effect(30, 18, ReadTexture(layer.Target().GetTextureID(), 30, 18));
  // On the floor, at the left wall and inside the body, the rest dead.
  std::vector<reference::debris::Piece> before(DebrisLayer::kPieces);
  // Three live pieces are placed by hand: one near the floor, one against the left wall and one
  // inside the subject; every other piece stays dead.
  before[0] = Live(0.3, 0.02, 0.0, -0.5);
  before[1] = Live(0.001, 0.5, -0.4, 0.0);
  before[2] = Live(0.9, 0.5, -0.3, 0.0);
  const GLuint current[4] = {layer.StageTexture(0), layer.StageTexture(1), layer.StageTexture(2),
                             layer.StageTexture(3)};
  // The pool is written and then read back, so `before` holds the stored, rounded values that the
  // pass will step.
  WritePool(before, current);
  before = ReadPool(current);

  DebrisFrame frame = Frame(1.0f / 30.0f);
  frame.preset = 0;
  frame.collide = 0.6f;
  frame.ground = 0.4f;  // no floor
  frame.inertia = 1.5f;
  frame.maskField = maskTexture;
  frame.physField = physTexture;
  // The reference below is given the mask in the motion field's place, which is consistent with
  // this texture not being read.
  frame.motionField = field;  // no motion anywhere: it would stop every birth if it were read
  frame.usesMotion = false;
  layer.Run(quad, frame);

  const GLuint stages[4] = {layer.StageTexture(0), layer.StageTexture(1), layer.StageTexture(2),
                            layer.StageTexture(3)};
  const std::vector<reference::debris::Piece> after = ReadPool(stages);
  const DebrisPreset& preset = kDebrisPresets[0];
  // The aspect is that of the 30 × 18 render, about 1.667, not that of the 48 × 27 output, about
  // 1.778.
  const float aspect = 30.0f / 18.0f;
  // The first frame's counter after its increment gives the seed; without motion analysis the
  // mask field stands in for the motion field.
  const reference::debris::UpdateScene scene{effect,
                                             phys,
                                             mask,
                                             mask,
                                             false,
                                             frame.dt,
                                             frame.amount,
                                             frame.inertia,
                                             DebrisSeed(1),
                                             aspect,
                                             preset.mCollide * frame.collide,
                                             frame.ground,
                                             preset};
  // Each piece is stepped by the CPU reference with its own index; a result whose candidate is
  // zero or more counts as a birth.
  std::vector<reference::debris::UpdateResult> want;
  int born = 0;
  for (int i = 0; i < DebrisLayer::kPieces; ++i) {
    want.push_back(reference::debris::UpdatePiece(scene, i, before[i]));
    born += want.back().candidate >= 0;
  }
  // The GPU pool must match the reference for every piece, with the two tolerances given here.
  ExpectPiecesNear(after, want, 2e-5, 1e-4);
  // More than 20 births in one frame show that spawning, and not only the three placed pieces, was
  // exercised.
  EXPECT_GT(born, 20);

  // The composite drew this frame's pieces, newborn ones included, from this frame's atlas.
  const reference::Image atlas(
      DebrisLayer::kAtlasWidth, DebrisLayer::kAtlasHeight,
      ReadTexture(layer.AtlasTexture(), DebrisLayer::kAtlasWidth, DebrisLayer::kAtlasHeight));
  // The reference composite uses the pieces after the step, the atlas of this frame and the clock
  // after its advance.
  const reference::debris::CompositeScene composite{effect, atlas,         after, frame.dt,
                                                    aspect, layer.Clock(), preset};
  const reference::Image output(48, 27, ReadTexture(host.GetTextureID(), 48, 27));
  const reference::Image drawn = reference::Render(
      48, 27, [&](reference::Point p) { return reference::debris::CompositeAt(composite, p); });
  // The output may differ from the reference by up to 2.5 8-bit steps per channel.
  ExpectImagesNear(output, drawn, 2.5 / 255.0, 0.0);
  int newborn = 0;
  for (int y = 0; y < 27; ++y)
    for (int x = 0; x < 48; ++x) {
      const reference::Vec4 o = output.Texel(x, y);
      // A pixel counts as showing a piece when its summed colour distance from the cleared effect
      // colour (0.1, 0.5, 0.3) exceeds 0.05.
      newborn += std::fabs(o.r - 0.1) + std::fabs(o.g - 0.5) + std::fabs(o.b - 0.3) > 0.05;
    }
  EXPECT_GT(newborn, 20) << "pixels showing pieces";
  glDeleteTextures(1, &maskTexture);
  glDeleteTextures(1, &physTexture);
}

TEST_F(DebrisLayerTest, ReleaseFreesEverythingButKeepsTheClockCounterAndIndex) {
  const std::size_t poolBefore = SharedTargetPoolSize();
  ASSERT_TRUE(Prepare(24, 14));
  DrawEffect();
  layer.Run(quad, Frame(0.5f));
  // The handles are saved before release so that glIsTexture can show afterwards that each of them
  // was deleted.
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
  // Release forgets the render size, so the next prepare starts a new pool instead of reusing the
  // old one.
  EXPECT_EQ(layer.LastWidth(), 0);
  EXPECT_EQ(layer.LastHeight(), 0);
  EXPECT_FLOAT_EQ(layer.Clock(), 0.5f);
  EXPECT_EQ(layer.FrameCount(), 1u);
  // One frame has swapped the pair once, so the current index is 1, and release keeps it along
  // with the clock and the counter.
  EXPECT_EQ(layer.CurrentIndex(), 1);

  ASSERT_TRUE(Prepare(24, 14));
  // After release the pool is made again and cleared, even in the stage slot that the kept index
  // points at.
  EXPECT_TRUE(AllZero(layer.StageTexture(1), DebrisLayer::kPieces, 1));
  EXPECT_EQ(layer.LastWidth(), 24);
}

TEST_F(DebrisLayerTest, ATargetThatCannotBeMadeFailsOnlyThisFrame) {
  GLint largest = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &largest);
  // One texel over GL_MAX_TEXTURE_SIZE cannot be allocated; an empty error queue shows the size
  // was refused before any GL call was made.
  EXPECT_FALSE(Prepare(largest + 1, 14));
  EXPECT_TRUE(context->TakeErrors().empty()) << "refused before the driver could object";
  EXPECT_EQ(layer.PooledTarget(), nullptr);
  // A failed allocation does not count as a failed shader compile, so the layer stays usable.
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
  // The stage texture is the same handle as before the failed frame, so the pool outlives a frame
  // without a tile target.
  EXPECT_EQ(layer.StageTexture(0), pieces) << "the pieces outlive a frame without tiles";
}

}  // namespace
}  // namespace zc::test
