// The tile pass against a CPU reference of which pieces touch each tile: every piece the
// composite can draw at a pixel of a tile, or take a non-zero floor shadow from there, must be in
// that tile's mask. The pass may keep more (it bounds the reach over the whole tile and widens
// the tile by a pixel against rounding), but only pieces close to the tile.
#include <algorithm>
#include <array>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "debris/DebrisLayer.h"
#include "debris/DebrisPasses.h"
#include "tests/gl/DebrisPassTest.h"
#include "tests/reference/DebrisReference.h"

namespace zc::test {
namespace {

using reference::Point;
using reference::debris::Piece;
using Mask = std::array<std::uint32_t, 4>;

constexpr int kOutputWidth = 112;
constexpr int kOutputHeight = 63;
constexpr double kAspect = 112.0 / 63.0;
constexpr double kLastDt = 1.0 / 60.0;

struct TileCase {
  const char* name;
  int material;
  int tileSize;
};

void PrintTo(const TileCase& c, std::ostream* os) {
  *os << c.name;
}

std::vector<Mask> ReadMasks(const RenderTarget& tiles) {
  std::vector<Mask> masks(tiles.GetWidth() * tiles.GetHeight());
  glBindFramebuffer(GL_READ_FRAMEBUFFER, tiles.GetGLID());
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, static_cast<GLsizei>(tiles.GetWidth()),
               static_cast<GLsizei>(tiles.GetHeight()), GL_RGBA_INTEGER, GL_UNSIGNED_INT,
               masks.data());
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  return masks;
}

bool Has(const Mask& mask, int piece) {
  return (mask[static_cast<std::size_t>(piece / 32)] >> (piece % 32)) & 1u;
}

// Output pixels [x0, x1) × [y0, y1).
struct PixelRange {
  int x0, y0, x1, y1;
};

PixelRange TilePixels(int tx, int ty, int tileSize) {
  return {tx * tileSize, ty * tileSize, std::min((tx + 1) * tileSize, kOutputWidth),
          std::min((ty + 1) * tileSize, kOutputHeight)};
}

Point PixelCentre(int x, int y) {
  return {(x + 0.5) / kOutputWidth, (y + 0.5) / kOutputHeight};
}

// The composite can draw the piece at some pixel of the range, or shade it with its shadow.
bool TouchesAny(const Piece& piece, const PixelRange& r, const DebrisPreset& preset) {
  for (int y = r.y0; y < r.y1; ++y)
    for (int x = r.x0; x < r.x1; ++x)
      if (reference::debris::Touches(piece, PixelCentre(x, y), kAspect, kLastDt, preset))
        return true;
  return false;
}

// A loose bound on what a tile may keep: alive, and within its reach of the tile widened by three
// pixels, or casting a floor shadow there whose exponent stays under 130 (single precision
// rounds exp(-104) and beyond to 0).
bool Near(const Piece& piece, const PixelRange& r, const DebrisPreset& preset) {
  if (piece.life <= 0.0) return false;
  const auto seen = reference::debris::Project(piece, kAspect, kLastDt, preset);
  const double pixel = 1.0 / kOutputHeight;
  const double lo[2] = {(r.x0 - 3) * kAspect / kOutputWidth, (r.y0 - 3) * pixel};
  const double hi[2] = {(r.x1 + 3) * kAspect / kOutputWidth, (r.y1 + 3) * pixel};
  const double dx = std::max({lo[0] - seen.cp.x, seen.cp.x - hi[0], 0.0});
  const double dy = std::max({lo[1] - seen.cp.y, seen.cp.y - hi[1], 0.0});
  if (dx * dx + dy * dy <= seen.ext * seen.ext) return true;
  if (lo[1] >= 0.08 || piece.y - 0.03 >= 0.201) return false;
  const double sy = 5.0 * std::max({lo[1] - 0.03, 0.03 - hi[1], 0.0});
  return dx * dx + sy * sy <= 130.0 * std::max(2.0 * seen.sz0 * seen.sz0, 1e-6);
}

class DebrisTileMasks : public DebrisPassTest, public ::testing::WithParamInterface<TileCase> {};

TEST_P(DebrisTileMasks, EveryTileHoldsEveryPieceThatTouchesItAndOnlyNearbyOnes) {
  const TileCase& c = GetParam();
  const DebrisPreset& preset = kDebrisPresets[c.material];
  std::vector<Piece> pool =
      CrowdedPool(kOutputWidth, kOutputHeight, c.tileSize, kAspect, kLastDt, preset);
  DebrisCompositeInputs in;
  UploadPool(pool, in.stages);
  in.outputWidth = kOutputWidth;
  in.outputHeight = kOutputHeight;
  in.tileSize = c.tileSize;
  in.lastDt = static_cast<float>(kLastDt);
  in.aspect = static_cast<float>(kAspect);
  MarkTiles(in, preset);
  const int tilesX = DebrisTileCount(kOutputWidth, c.tileSize);
  const int tilesY = DebrisTileCount(kOutputHeight, c.tileSize);
  ASSERT_EQ(static_cast<int>(tileTarget.GetWidth()), tilesX);
  ASSERT_EQ(static_cast<int>(tileTarget.GetHeight()), tilesY);
  const std::vector<Mask> masks = ReadMasks(tileTarget);

  int touching = 0;
  int skipped = 0;
  for (int ty = 0; ty < tilesY; ++ty)
    for (int tx = 0; tx < tilesX; ++tx) {
      const Mask& mask = masks[static_cast<std::size_t>(ty * tilesX + tx)];
      EXPECT_EQ(mask[3], 0u) << "tile " << tx << ", " << ty;
      const PixelRange pixels = TilePixels(tx, ty, c.tileSize);
      for (int i = 0; i < DebrisLayer::kPieces; ++i) {
        const Piece& piece = pool[static_cast<std::size_t>(i)];
        if (TouchesAny(piece, pixels, preset)) {
          ++touching;
          EXPECT_TRUE(Has(mask, i)) << "piece " << i << " touches tile " << tx << ", " << ty;
        } else if (!Has(mask, i)) {
          ++skipped;
        }
        if (Has(mask, i)) {
          EXPECT_TRUE(Near(piece, pixels, preset))
              << "piece " << i << " is far from tile " << tx << ", " << ty;
        }
      }
    }
  // The pool does exercise both sides.
  EXPECT_GT(touching, 2 * tilesX * tilesY);
  EXPECT_GT(skipped, 20 * tilesX * tilesY);
}

INSTANTIATE_TEST_SUITE_P(CrowdedPools, DebrisTileMasks,
                         ::testing::Values(TileCase{"glintsOnEightPixelTiles", 6, 8},
                                           TileCase{"streaksOnTheLayersTiles", 7,
                                                    DebrisLayer::kTileSize},
                                           TileCase{"flutteringLeavesOnThirteenPixelTiles", 2, 13},
                                           TileCase{"growingGasOnFivePixelTiles", 5, 5},
                                           TileCase{"snappedBlocksOnEightPixelTiles", 9, 8}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zc::test
