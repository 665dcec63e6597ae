// The atlas capture and the composite against their CPU references: one piece of each look,
// every output pixel, and the properties every frame must have.
#include <algorithm>
#include <cmath>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "debris/DebrisLayer.h"
#include "debris/DebrisPasses.h"
#include "plugin/ffgl/ScopedBindings.h"
#include "tests/gl/DebrisPassTest.h"
#include "tests/reference/DebrisReference.h"

namespace zc::test {
namespace {

using reference::Image;
using reference::Point;
using reference::Vec4;
using reference::debris::Piece;

constexpr int kPieces = DebrisLayer::kPieces;
// The effect picture at render size, and the larger output it is composited into.
constexpr int kPictureWidth = 64;
constexpr int kPictureHeight = 36;
constexpr int kOutputWidth = 112;
constexpr int kOutputHeight = 63;
constexpr float kAspect = 64.0f / 36.0f;

// A smooth premultiplied picture; transparent where the subject's surroundings would be.
Image EffectPicture(bool opaqueLeftHalf) {
  return reference::Render(kPictureWidth, kPictureHeight, [=](Point p) {
    double a = 0.35 + 0.5 * p.v;
    if (opaqueLeftHalf) a = p.u < 0.5 ? 1.0 : 0.0;
    return Vec4{(0.3 + 0.5 * p.u) * a, (0.6 - 0.3 * p.v) * a, (0.4 + 0.2 * std::sin(5.0 * p.u)) * a,
                a};
  });
}

// Every tile a smooth premultiplied patch of its own colour.
Image Atlas() {
  return reference::Render(DebrisLayer::kAtlasWidth, DebrisLayer::kAtlasHeight, [](Point p) {
    const double tile = std::floor(p.u * 12.0) + 12.0 * std::floor(p.v * 8.0);
    const double a = 0.7 + 0.3 * reference::debris::Fract(p.u * 12.0);
    return Vec4{(0.2 + 0.006 * tile + 0.3 * p.v) * a, (0.8 - 0.005 * tile) * a,
                (0.3 + 0.4 * reference::debris::Fract(p.v * 8.0)) * a, a};
  });
}

// Where the composite draws and which pieces it visits.
struct Placement {
  int x = 0;  // the output's corner in a framebuffer larger by a margin on every side
  int y = 0;
  bool everyPiece = false;  // a tile mask of all ones in place of the tile pass's
};

class DebrisComposite : public DebrisPassTest {
 protected:
  void SetUp() override {
    PassTest::SetUp();
    UseProgram(DebrisRenderText());
  }

  // Marks the tiles and draws the composite into an RGBA32F output, as the layer does, and reads
  // the output back; the inputs are replaced by what GL stored.
  Image Composite(std::vector<Piece>& pool, Image& effect, Image& atlas, int material, float ptime,
                  int tileSize = DebrisLayer::kTileSize, Placement placement = {}) {
    const int margin = placement.x + placement.y;
    MakeTarget(kOutputWidth + 2 * margin, kOutputHeight + 2 * margin, GL_RGBA32F);
    DebrisCompositeInputs in;
    UploadPool(pool, in.stages);
    in.outputWidth = kOutputWidth;
    in.outputHeight = kOutputHeight;
    in.tileSize = tileSize;
    // Float pictures: the GPU filters 8-bit textures to 8 bits, which straight colour would
    // magnify, and the test is about the formula, not the format.
    in.effect = Upload(effect, GL_RGBA32F);
    in.atlas = Upload(atlas, GL_RGBA32F);
    in.lastDt = 1.0f / 60.0f;
    in.aspect = kAspect;
    in.ptime = ptime;
    MarkTiles(in, kDebrisPresets[material]);
    if (placement.everyPiece) {
      ffglex::ScopedFBOBinding bind(tileTarget.GetGLID());
      const GLuint all[4] = {~0u, ~0u, ~0u, 0u};
      glClearBufferuiv(GL_COLOR, 0, all);
    }
    {
      ffglex::ScopedFBOBinding bind(target.GetGLID());
      glViewport(placement.x, placement.y, kOutputWidth, kOutputHeight);
      RunDebrisComposite(program, quad, in, kDebrisPresets[material]);
    }
    const Image whole = Result();
    target.Release();
    Image out(kOutputWidth, kOutputHeight);
    for (int y = 0; y < kOutputHeight; ++y)
      for (int x = 0; x < kOutputWidth; ++x)
        out.Set(x, y, whole.Texel(placement.x + x, placement.y + y));
    return out;
  }

  static Image Reference(const std::vector<Piece>& pool, const Image& effect, const Image& atlas,
                         int material, float ptime) {
    const reference::debris::CompositeScene scene{
        effect, atlas, pool, 1.0 / 60.0, kAspect, ptime, kDebrisPresets[material]};
    return reference::Render(kOutputWidth, kOutputHeight,
                             [&](Point p) { return reference::debris::CompositeAt(scene, p); });
  }
};

// A live piece in the middle of the picture.
Piece Alive(double x, double y, double size) {
  Piece p;
  p.x = x;
  p.y = y;
  p.vx = 0.3;
  p.vy = -0.2;
  p.life = 0.8;
  p.gravity = 2.0;
  p.angle = 0.6;
  p.spin = 1.0;
  p.size = size;
  p.seed = 2.7;
  p.lifeScale = 1.0;
  p.z = -0.02;
  p.tilt = 0.5;
  return p;
}

struct LookCase {
  const char* name;
  int material;
  Piece piece;
};

void PrintTo(const LookCase& c, std::ostream* os) {
  *os << c.name;
}

// Single precision on the GPU and a little leeway for its filtering.
constexpr double kAbsolute = 1e-3;

class DebrisLooks : public DebrisComposite, public ::testing::WithParamInterface<LookCase> {};

TEST_P(DebrisLooks, EveryPixelMatchesTheReference) {
  const LookCase& c = GetParam();
  std::vector<Piece> pool(kPieces);
  pool[40] = c.piece;
  Image effect = EffectPicture(false);
  Image atlas = Atlas();
  const float ptime = 1.23f;
  const Image got = Composite(pool, effect, atlas, c.material, ptime);
  const Image want = Reference(pool, effect, atlas, c.material, ptime);
  ExpectImagesNear(got, want, kAbsolute, 0.0);

  // The piece shows: its pixels differ from the enlarged effect picture.
  int changed = 0;
  for (int y = 0; y < kOutputHeight; ++y)
    for (int x = 0; x < kOutputWidth; ++x) {
      const Vec4 f =
          reference::Sample(effect, {(x + 0.5) / kOutputWidth, (y + 0.5) / kOutputHeight});
      const Vec4 o = got.Texel(x, y);
      if (std::fabs(o.r - f.r) + std::fabs(o.g - f.g) + std::fabs(o.b - f.b) +
              std::fabs(o.a - f.a) >
          0.02)
        ++changed;
    }
  EXPECT_GT(changed, 4);
}

Piece With(Piece p, double Piece::*field, double value) {
  p.*field = value;
  return p;
}

INSTANTIATE_TEST_SUITE_P(
    OnePieceOfEachLook, DebrisLooks,
    ::testing::Values(
        LookCase{"flake", 0, Alive(0.45, 0.5, 0.06)},
        LookCase{"chip", 1, With(Alive(0.45, 0.5, 0.06), &Piece::tilt, 2.8)},  // its back
        LookCase{"leaf", 2, Alive(0.5, 0.55, 0.07)},
        LookCase{"droplet", 3, With(Alive(0.5, 0.5, 0.04), &Piece::vy, -0.9)},
        LookCase{"gasPuff", 5, With(Alive(0.5, 0.5, 0.04), &Piece::z, -0.3)},
        LookCase{"glint", 6, Alive(0.5, 0.5, 0.03)},
        LookCase{"hotStreak", 7, With(Alive(0.5, 0.5, 0.02), &Piece::vx, 0.8)},
        LookCase{"grainNearTheFloor", 8, With(Alive(0.5, 0.06, 0.03), &Piece::z, 0.6)},
        LookCase{"pixelBlock", 9, With(Alive(0.5, 0.5, 0.05), &Piece::life, 0.2)}),
    [](const auto& info) { return std::string(info.param.name); });

struct CullingCase {
  const char* name;
  int material;
  int tileSize;
};

void PrintTo(const CullingCase& c, std::ostream* os) {
  *os << c.name;
}

class DebrisCulling : public DebrisComposite, public ::testing::WithParamInterface<CullingCase> {};

// The reference visits every piece at every pixel; the composite only its tile's pieces.
TEST_P(DebrisCulling, SkippingOtherTilesPiecesChangesNoPixel) {
  const CullingCase& c = GetParam();
  const DebrisPreset& preset = kDebrisPresets[c.material];
  std::vector<Piece> pool =
      CrowdedPool(kOutputWidth, kOutputHeight, c.tileSize, kAspect, 1.0 / 60.0, preset);
  Image effect = EffectPicture(false);
  Image atlas = Atlas();
  const float ptime = 0.7f;
  const Image got = Composite(pool, effect, atlas, c.material, ptime, c.tileSize);
  ExpectImagesNear(got, Reference(pool, effect, atlas, c.material, ptime), kAbsolute, 0.0);
}

// Culling may only skip work: away from the framebuffer's origin, the composite of a crowded
// pool over an effect picture smaller than the output is bit for bit the one visiting every piece.
TEST_P(DebrisCulling, TheCulledCompositeIsTheOneVisitingEveryPieceBitForBit) {
  const CullingCase& c = GetParam();
  std::vector<Piece> pool = CrowdedPool(kOutputWidth, kOutputHeight, c.tileSize, kAspect,
                                        1.0 / 60.0, kDebrisPresets[c.material]);
  Image effect = EffectPicture(false);
  Image atlas = Atlas();
  const Image culled = Composite(pool, effect, atlas, c.material, 0.7f, c.tileSize, {21, 13});
  const Image every = Composite(pool, effect, atlas, c.material, 0.7f, c.tileSize, {21, 13, true});
  int differing = 0;
  for (std::size_t i = 0; i < every.rgba.size(); ++i)
    if (culled.rgba[i] != every.rgba[i] && ++differing <= 8)
      ADD_FAILURE() << "texel (" << i / 4 % kOutputWidth << ", " << i / 4 / kOutputWidth
                    << ") channel "
                    << "rgba"[i % 4] << ": culled " << culled.rgba[i] << ", every piece "
                    << every.rgba[i];
  EXPECT_EQ(differing, 0);
}

// Glints show their halo up to the very end of their reach, so a piece dropped from a tile it
// reaches by a single pixel shows.
INSTANTIATE_TEST_SUITE_P(CrowdedPools, DebrisCulling,
                         ::testing::Values(CullingCase{"glintsOnEightPixelTiles", 6, 8},
                                           CullingCase{"glintsOnTheLayersTiles", 6,
                                                       DebrisLayer::kTileSize},
                                           CullingCase{"streaksOnThirteenPixelTiles", 7, 13},
                                           CullingCase{"flutteringLeavesOnEightPixelTiles", 2, 8},
                                           CullingCase{"growingGasOnFivePixelTiles", 5, 5}),
                         [](const auto& info) { return std::string(info.param.name); });

// The composite of one look, drawn once it is built, is the full composite with that look bit
// for bit, for every material whose look has one: over a crowded pool and over pools of moving,
// ageing pieces at different depths.
TEST_F(DebrisComposite, EachLooksOwnCompositeDrawsWhatTheFullOneDraws) {
  constexpr unsigned kMovingPools = 8;
  for (int material = 0; material < kDebrisMaterials; ++material) {
    const DebrisPreset& preset = kDebrisPresets[material];
    if (!DebrisLookCompositeExact(preset.mShape)) continue;
    std::vector<std::vector<Piece>> pools = {CrowdedPool(
        kOutputWidth, kOutputHeight, DebrisLayer::kTileSize, kAspect, 1.0 / 60.0, preset)};
    for (unsigned seed = 1; seed <= kMovingPools; ++seed) pools.push_back(MovingPool(seed, preset));
    for (std::size_t index = 0; index < pools.size(); ++index) {
      SCOPED_TRACE(::testing::Message() << "material " << material << ", pool " << index);
      std::vector<Piece>& pool = pools[index];
      const float ptime = 0.7f + 0.37f * static_cast<float>(index);
      Image effect = EffectPicture(false);
      Image atlas = Atlas();
      UseProgram(DebrisRenderText());
      const Image full = Composite(pool, effect, atlas, material, ptime);
      UseProgram(DebrisRenderText(preset.mShape));
      const Image own = Composite(pool, effect, atlas, material, ptime);
      ASSERT_EQ(own.rgba.size(), full.rgba.size());
      std::size_t differing = 0;
      for (std::size_t i = 0; i < full.rgba.size(); ++i)
        differing += own.rgba[i] != full.rgba[i] ? 1 : 0;
      EXPECT_EQ(differing, 0u);
      std::vector<Piece> dead(pool.size());
      EXPECT_NE(full.rgba, Composite(dead, effect, atlas, material, ptime).rgba)
          << "the pieces drew nothing";
    }
  }
}

// Late in life a block is at its largest, and the grid can put its centre up to half a cell's
// diagonal from the piece's own: its far corner then lies beyond the plain reach of 1.7 sizes.
TEST_F(DebrisComposite, ASnappedBlockLateInLifeIsDrawnWhole) {
  constexpr int kDigital = 9;
  constexpr int kIndex = 40;
  Piece block = Alive(0.5, 0.5, 0.1);
  block.vx = block.vy = 0.0;
  block.life = 0.3;
  block.z = -0.3;  // in front of the picture
  const double persp = 2.0 / (2.0 + block.z);
  const double sz0 = block.size * persp;
  const double endB = 1.0 - reference::Smoothstep(0.0, 0.5, block.life);
  const double sz = sz0 * (1.0 + 0.35 * endB);
  // The projected centre just past a grid corner, so the block is drawn about half a cell up
  // and to the right of it.
  const reference::debris::V2 cp{(std::floor(0.5 * kAspect / sz) + 0.03) * sz,
                                 (std::floor(0.5 / sz) + 0.03) * sz};
  block.x = (0.5 * kAspect + (cp.x - 0.5 * kAspect) / persp) / kAspect;
  block.y = 0.5 + (cp.y - 0.5) / persp;
  const reference::debris::V2 centre{(std::floor(cp.x / sz) + 0.5) * sz,
                                     (std::floor(cp.y / sz) + 0.5) * sz};
  // The first fifteenth of a second in which the block does not drop out.
  float ptime = 0.0f;
  while (reference::debris::H21(kIndex, std::floor(15.0f * ptime)) < 0.18) ptime += 1.0f / 15.0f;

  std::vector<Piece> pool(kPieces);
  pool[kIndex] = block;
  Image effect = EffectPicture(false);
  Image atlas = Atlas();
  const Image got = Composite(pool, effect, atlas, kDigital, ptime);
  ExpectImagesNear(got, Reference(pool, effect, atlas, kDigital, ptime), kAbsolute, 0.0);

  int inside = 0;
  int beyondPlainReach = 0;
  for (int y = 0; y < kOutputHeight; ++y)
    for (int x = 0; x < kOutputWidth; ++x) {
      const Point uv{(x + 0.5) / kOutputWidth, (y + 0.5) / kOutputHeight};
      const reference::debris::V2 P{uv.u * kAspect, uv.v};
      const reference::debris::V2 fromCentre = P - centre;
      // Well inside the block's square, away from its edge.
      if (std::max(std::fabs(fromCentre.x), std::fabs(fromCentre.y)) > 0.66 * sz) continue;
      ++inside;
      if (reference::debris::Length(P - cp) > 1.7 * sz0) ++beyondPlainReach;
      const Vec4 f = reference::Sample(effect, uv);
      const Vec4 o = got.Texel(x, y);
      EXPECT_GT(
          std::fabs(o.r - f.r) + std::fabs(o.g - f.g) + std::fabs(o.b - f.b) + std::fabs(o.a - f.a),
          0.05)
          << "pixel " << x << ", " << y << " of the block is missing";
    }
  EXPECT_GT(inside, 50);
  EXPECT_GT(beyondPlainReach, 0) << "no corner of the block lies beyond the plain reach";
}

TEST_F(DebrisComposite, WithoutALivePieceTheOutputIsTheEffectPictureEnlarged) {
  // Dead pieces near the floor, with sizes and positions left over: no piece and no shadow.
  std::vector<Piece> pool(kPieces);
  for (int i = 0; i < kPieces; ++i) {
    pool[i] = Alive(0.01 * i, 0.04, 0.05);
    pool[i].life = 0.0;
  }
  Image effect = EffectPicture(false);
  Image atlas = Atlas();
  const Image got = Composite(pool, effect, atlas, 0, 0.5f);
  const Image enlarged = reference::Render(kOutputWidth, kOutputHeight,
                                           [&](Point p) { return reference::Sample(effect, p); });
  ExpectImagesNear(got, enlarged, kAbsolute, 0.0);
}

TEST_F(DebrisComposite, GlowsNeverPushAlphaAboveOneOrColourAboveAlpha) {
  // Every piece a large glint in one spot, over a picture that is opaque in part.
  std::vector<Piece> pool(kPieces);
  for (int i = 0; i < kPieces; ++i) {
    pool[i] = Alive(0.3 + 0.002 * i, 0.5, 0.08);
    pool[i].z = i % 2 ? -0.2 : 0.0;
  }
  Image effect = EffectPicture(true);
  Image atlas = Atlas();
  const Image got = Composite(pool, effect, atlas, 6, 0.5f);
  const Image want = Reference(pool, effect, atlas, 6, 0.5f);
  ExpectImagesNear(got, want, kAbsolute, 0.0);
  int saturated = 0;
  for (int y = 0; y < kOutputHeight; ++y)
    for (int x = 0; x < kOutputWidth; ++x) {
      const Vec4 o = got.Texel(x, y);
      ASSERT_LE(o.a, 1.0) << x << ", " << y;
      for (double channel : {o.r, o.g, o.b}) {
        ASSERT_GE(channel, 0.0) << x << ", " << y;
        ASSERT_LE(channel, o.a) << x << ", " << y;
      }
      if (o.a == 1.0 && o.r == 1.0) ++saturated;
    }
  EXPECT_GT(saturated, 10) << "the glows add up to the limit";
}

TEST_F(DebrisComposite, OnlyPiecesFlyingAtTheCameraCoverTheOpaquePicture) {
  // Left half opaque, right half transparent; a piece at the performer's depth and one flying at
  // the camera on each side.
  Image effect = EffectPicture(true);
  Image atlas = Atlas();
  std::vector<Piece> pool(kPieces);
  pool[10] = With(Alive(0.2, 0.3, 0.05), &Piece::z, -0.04);  // behind, over the opaque part
  pool[11] = With(Alive(0.2, 0.7, 0.05), &Piece::z, -0.3);   // in front, over the opaque part
  pool[12] = With(Alive(0.8, 0.3, 0.05), &Piece::z, 0.0);    // behind, over the transparent part
  pool[13] = With(Alive(0.8, 0.7, 0.05), &Piece::z, -0.3);   // in front, over the transparent part
  const Image got = Composite(pool, effect, atlas, 1, 0.5f);
  ExpectImagesNear(got, Reference(pool, effect, atlas, 1, 0.5f), kAbsolute, 0.0);

  // Output pixel under a piece's projected centre, and the enlarged picture there.
  const auto pixel = [&](const Piece& p) {
    const double persp = 2.0 / (2.0 + p.z);
    const double u = (0.5 * kAspect + (p.x * kAspect - 0.5 * kAspect) * persp) / kAspect;
    const double v = 0.5 + (p.y - 0.5) * persp;
    return std::pair<int, int>{static_cast<int>(u * kOutputWidth),
                               static_cast<int>(v * kOutputHeight)};
  };
  const auto outputAt = [&](const Piece& p) {
    const auto [x, y] = pixel(p);
    return got.Texel(x, y);
  };
  const auto pictureAt = [&](const Piece& p) {
    const auto [x, y] = pixel(p);
    return reference::Sample(effect, {(x + 0.5) / kOutputWidth, (y + 0.5) / kOutputHeight});
  };
  EXPECT_NEAR(outputAt(pool[10]).r, pictureAt(pool[10]).r, kAbsolute) << "hidden behind";
  EXPECT_GT(std::fabs(outputAt(pool[11]).r - pictureAt(pool[11]).r), 0.05) << "in front";
  EXPECT_GT(outputAt(pool[12]).a, 0.5) << "shows through the transparent part";
  EXPECT_GT(outputAt(pool[13]).a, 0.5);
}

TEST_F(DebrisComposite, TheAtlasKeepsTheBirthPointOfNewPiecesOnly) {
  UseProgram(DebrisAtlasText());
  MakeTarget(DebrisLayer::kAtlasWidth, DebrisLayer::kAtlasHeight, GL_RGBA8);
  std::vector<Piece> pool(kPieces);
  pool[0] = Alive(0.3, 0.4, 0.05);
  pool[0].spawned = 1.0;
  pool[25] = Alive(0.9, 0.1, 0.02);  // born at the edge: the square is clamped
  pool[25].spawned = 1.0;
  pool[26] = Alive(0.5, 0.5, 0.05);  // alive, not new: keeps its tile
  pool[95] = Alive(0.7, 0.8, 0.1);
  pool[95].spawned = 1.0;
  Image effect = EffectPicture(false);
  Image previous = Atlas();
  std::vector<Image> stages;
  for (int stage : {0, 2}) {
    stages.push_back(reference::debris::StageImage(pool, stage));
  }
  const GLuint s0 = Upload(stages[0], GL_RGBA32F);
  const GLuint s2 = Upload(stages[1], GL_RGBA32F);
  RunDebrisAtlas(program, quad, target, Upload(effect, GL_RGBA8), Upload(previous, GL_RGBA8), s0,
                 s2, kAspect);
  ExpectImagesNear(Result(), reference::debris::AtlasCapture(effect, previous, pool, kAspect),
                   kByteAbsolute, 0.0);
}

}  // namespace
}  // namespace zc::test
