// Fixture for the debris pass tests: the piece pool reaches the GPU as the four stage textures.
#pragma once

#include <cstdint>
#include <random>
#include <vector>

#include "debris/DebrisLayer.h"
#include "debris/DebrisPasses.h"
#include "tests/gl/PassTest.h"
#include "tests/reference/DebrisReference.h"

namespace zc::test {

// What the composite's culling must survive, for an output of width × height pixels cut into
// tiles of tileSize: pieces whose reach ends just past a tile border or a frame edge (a tenth of a
// pixel beyond the first pixel centre across it), tiny and large ones, pieces on and near the
// floor, some inside the frame only through their shadow, dead ones, and a random crowd. No
// reach ends within 1e-4 frame heights of a pixel centre, so single precision decides every
// pixel as the reference does.
inline std::vector<reference::debris::Piece> CrowdedPool(int width, int height, int tileSize,
                                                         double aspect, double lastDt,
                                                         const DebrisPreset& preset) {
  using reference::debris::Piece;
  std::mt19937 random(7);
  const auto uniform = [&](double lo, double hi) {
    return lo + (hi - lo) * static_cast<double>(random()) / 4294967296.0;
  };
  const double px = aspect / width;  // a pixel across, in frame heights
  const double py = 1.0 / height;
  const double zNear = -0.2;  // in front of the picture
  const double persp = 2.0 / (2.0 + zNear);
  // A still piece whose projected centre is (cx, cy).
  const auto still = [&](double cx, double cy, double size) {
    Piece p;
    p.x = (0.5 * aspect + (cx - 0.5 * aspect) / persp) / aspect;
    p.y = 0.5 + (cy - 0.5) / persp;
    p.life = 0.8;
    p.size = size;
    p.seed = uniform(0.0, 6.0);
    p.angle = uniform(0.0, 6.0);
    p.z = zNear;
    return p;
  };
  const auto reach = [&](double size) {
    Piece p;
    p.size = size;
    p.z = zNear;
    return reference::debris::Project(p, aspect, lastDt, preset).ext;
  };
  const double sizes[] = {0.003, 0.02, 0.07};
  const int tilesX = (width + tileSize - 1) / tileSize;
  const int tilesY = (height + tileSize - 1) / tileSize;

  std::vector<Piece> pool;
  for (int k = 0; k < 12; ++k) {
    const double size = sizes[k % 3];
    const double beyond = k % 2 ? 0.6 : -0.6;  // into the right (upper) or left (lower) tile
    const double across = (tileSize * (1 + k % std::max(tilesX - 1, 1)) + beyond) * px;
    const double along = ((k * 17) % height + 0.5) * py;
    pool.push_back(still(across - (k % 2 ? 1.0 : -1.0) * reach(size), along, size));
    const double up = (tileSize * (1 + k % std::max(tilesY - 1, 1)) + beyond) * py;
    const double side = ((k * 29) % width + 0.5) * px;
    pool.push_back(still(side, up - (k % 2 ? 1.0 : -1.0) * reach(size), size));
  }
  for (int k = 0; k < 8; ++k) {
    const double size = sizes[1 + k % 2];
    const double r = reach(size);
    const double at = 0.2 + 0.15 * k;
    if (k < 2) pool.push_back(still(0.6 * px - r, at, size));
    if (k >= 2 && k < 4) pool.push_back(still(aspect - 0.6 * px + r, at, size));
    if (k >= 4 && k < 6) pool.push_back(still(at, 0.6 * py - r, size));
    if (k >= 6) pool.push_back(still(at, 1.0 - 0.6 * py + r, size));
  }
  const double floorHeights[] = {-0.01, 0.0, 0.03, 0.05, 0.1, 0.2, 0.229, 0.25};
  const double floorSizes[] = {0.001, 0.01, 0.05, 0.12};
  for (int k = 0; k < 16; ++k) {
    Piece p;
    // The first two lie outside the frame, which only their shadows reach.
    p.x = k < 2 ? -0.4 + 1.7 * k : uniform(-0.1, 1.1);
    p.y = floorHeights[k % 8];
    p.vx = uniform(-0.5, 0.5);
    p.life = k == 5 ? 0.0005 : k == 9 ? 0.0 : uniform(0.1, 1.0);
    p.size = k < 2 ? 0.12 : floorSizes[k % 4];
    p.seed = uniform(0.0, 6.0);
    p.z = uniform(-0.3, 0.5);
    pool.push_back(p);
  }
  while (static_cast<int>(pool.size()) < 96) {
    Piece p;
    p.x = uniform(-0.2, 1.2);
    p.y = uniform(-0.1, 1.1);
    p.vx = uniform(-1.0, 1.0);
    p.vy = uniform(-1.0, 1.0);
    const double fate = uniform(0.0, 1.0);
    p.life = fate < 0.1 ? 0.0 : fate < 0.2 ? -0.3 : uniform(0.05, 1.0);
    p.angle = uniform(0.0, 6.3);
    p.size = 0.0005 * std::pow(400.0, uniform(0.0, 1.0));
    p.seed = uniform(0.0, 6.0);
    p.z = uniform(-0.6, 1.2);
    p.tilt = uniform(-1.5, 1.5);
    pool.push_back(p);
  }

  // Nudges sizes until no reach ends next to a pixel centre.
  for (Piece& p : pool) {
    for (int attempt = 0; attempt < 50; ++attempt) {
      const auto seen = reference::debris::Project(p, aspect, lastDt, preset);
      bool close = false;
      for (int y = 0; y < height && !close; ++y)
        for (int x = 0; x < width && !close; ++x) {
          const reference::debris::V2 d{(x + 0.5) * px - seen.cp.x, (y + 0.5) * py - seen.cp.y};
          close = std::fabs(reference::debris::Length(d) - seen.ext) < 1e-4;
        }
      if (!close) break;
      p.size *= 1.003;
    }
  }
  return pool;
}

// Every value of every piece within absolute + relative × |expected|.
inline void ExpectPiecesNear(const std::vector<reference::debris::Piece>& got,
                             const std::vector<reference::debris::UpdateResult>& want,
                             double absolute, double relative) {
  static const char* const kNames[16] = {
      "x",    "y",    "vx",      "vy",        "life", "gravity", "angle", "spin",
      "size", "seed", "spawned", "lifeScale", "z",    "vz",      "tilt",  "tiltSpeed"};
  int failures = 0;
  for (std::size_t i = 0; i < want.size(); ++i) {
    EXPECT_FALSE(want[i].closeCall) << "piece " << i << ": a birth decision is too close to call";
    for (int stage = 0; stage < 4; ++stage) {
      const reference::Vec4 a = reference::debris::StageTexel(got[i], stage);
      const reference::Vec4 b = reference::debris::StageTexel(want[i].piece, stage);
      const double gotValues[4] = {a.r, a.g, a.b, a.a};
      const double wantValues[4] = {b.r, b.g, b.b, b.a};
      for (int c = 0; c < 4; ++c) {
        if (std::fabs(gotValues[c] - wantValues[c]) <=
            absolute + relative * std::fabs(wantValues[c]))
          continue;
        if (++failures <= 10)
          ADD_FAILURE() << "piece " << i << " " << kNames[stage * 4 + c] << ": got " << gotValues[c]
                        << ", want " << wantValues[c];
      }
    }
  }
  EXPECT_EQ(failures, 0) << "values out of tolerance";
}

// Pieces as a running layer holds them: over and around the frame, moving every way at up to
// 1.5 frame heights a second, turning and tilted, at every age from newborn to fading out, from
// well in front of the picture to far behind it, of the preset's sizes and up to twice its largest.
inline std::vector<reference::debris::Piece> MovingPool(unsigned seed, const DebrisPreset& preset) {
  using reference::debris::Piece;
  std::mt19937 random(seed);
  const auto uniform = [&](double lo, double hi) {
    return lo + (hi - lo) * static_cast<double>(random()) / 4294967296.0;
  };
  std::vector<Piece> pool(DebrisLayer::kPieces);
  for (Piece& p : pool) {
    p.x = uniform(-0.1, 1.1);
    p.y = uniform(0.0, 1.05);
    p.vx = uniform(-1.5, 1.5);
    p.vy = uniform(-1.5, 1.5);
    p.life = uniform(0.0, 1.0);
    p.gravity = 2.0;
    p.angle = uniform(0.0, 6.3);
    p.spin = uniform(-3.0, 3.0);
    p.size = uniform(preset.mSizeMin, 2.0 * preset.mSizeMax);
    p.seed = uniform(0.0, 6.0);
    p.lifeScale = 1.0;
    p.z = uniform(-0.6, 1.2);
    p.tilt = uniform(-3.0, 3.0);
  }
  return pool;
}

// A small piece alive for a while, moving but not turning.
inline reference::debris::Piece Live(double x, double y, double vx, double vy) {
  reference::debris::Piece p;
  p.x = x;
  p.y = y;
  p.vx = vx;
  p.vy = vy;
  p.life = 0.5;
  p.gravity = 2.0;
  p.size = 0.006;
  p.seed = 3.0;
  p.lifeScale = 1.0;
  return p;
}

// The pool held by four stage textures of 96 × 1.
inline std::vector<reference::debris::Piece> ReadPool(const GLuint (&stages)[4]) {
  std::vector<reference::Image> images;
  for (GLuint stage : stages)
    images.emplace_back(DebrisLayer::kPieces, 1, ReadTexture(stage, DebrisLayer::kPieces, 1));
  std::vector<reference::debris::Piece> pool(DebrisLayer::kPieces);
  for (int i = 0; i < DebrisLayer::kPieces; ++i)
    pool[i] = reference::debris::FromStages(images[0].Texel(i, 0), images[1].Texel(i, 0),
                                            images[2].Texel(i, 0), images[3].Texel(i, 0));
  return pool;
}

// Writes the pool into four existing stage textures.
inline void WritePool(const std::vector<reference::debris::Piece>& pool,
                      const GLuint (&stages)[4]) {
  for (int stage = 0; stage < 4; ++stage) {
    const reference::Image texels = reference::debris::StageImage(pool, stage);
    glBindTexture(GL_TEXTURE_2D, stages[stage]);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, texels.width, 1, GL_RGBA, GL_FLOAT, texels.rgba.data());
  }
  glBindTexture(GL_TEXTURE_2D, 0);
}

class DebrisPassTest : public PassTest {
 protected:
  void TearDown() override {
    tilesProgram.FreeGLResources();
    tileTarget.Release();
    PassTest::TearDown();
  }

  // Uploads the pool, padded to every piece, as the four stage textures and replaces it with
  // what GL stored, so the reference reads what the pass reads.
  void UploadPool(std::vector<reference::debris::Piece>& pool, GLuint (&textures)[4]) {
    pool.resize(DebrisLayer::kPieces);
    std::vector<reference::Image> stages;
    for (int stage = 0; stage < 4; ++stage) {
      stages.push_back(reference::debris::StageImage(pool, stage));
      textures[stage] = Upload(stages.back(), GL_RGBA32F);
    }
    for (int i = 0; i < DebrisLayer::kPieces; ++i)
      pool[i] = reference::debris::FromStages(stages[0].Texel(i, 0), stages[1].Texel(i, 0),
                                              stages[2].Texel(i, 0), stages[3].Texel(i, 0));
  }

  // Runs the tile pass over the inputs' output size into a new tile target, as the layer does
  // before its composite, and points the inputs at it. Leaves the viewport at the tile target.
  void MarkTiles(DebrisCompositeInputs& in, const DebrisPreset& preset) {
    if (!tilesProgram.IsReady()) {
      ASSERT_TRUE(CompilePassProgram(tilesProgram, DebrisTilesText()));
    }
    tileTarget.Release();
    ASSERT_TRUE(tileTarget.Initialise(
        static_cast<GLuint>(DebrisTileCount(in.outputWidth, in.tileSize)),
        static_cast<GLuint>(DebrisTileCount(in.outputHeight, in.tileSize)), GL_RGBA32UI));
    RunDebrisTiles(tilesProgram, quad, tileTarget, in, preset);
    in.tiles = tileTarget.GetTextureID();
  }

  ffglex::FFGLShader tilesProgram;
  RenderTarget tileTarget;
};

}  // namespace zc::test
