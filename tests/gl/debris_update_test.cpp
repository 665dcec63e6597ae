// The piece update against a CPU reference of one step, read back from all four stage textures.
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "debris/DebrisLayer.h"
#include "debris/DebrisPasses.h"
#include "tests/gl/DebrisPassTest.h"
#include "tests/reference/DebrisReference.h"

namespace zc::test {
namespace {

using reference::Image;
using reference::Point;
using reference::Vec4;
using reference::debris::Piece;
using reference::debris::UpdateResult;
using reference::debris::UpdateScene;

constexpr int kPieces = DebrisLayer::kPieces;
constexpr int kFieldWidth = 40;
constexpr int kFieldHeight = 24;
constexpr int kPictureWidth = 64;
constexpr int kPictureHeight = 36;
constexpr float kAspect = 64.0f / 36.0f;

enum Material {
  kFragment,
  kSolid,
  kLeaf,
  kWater,
  kViscous,
  kGas,
  kLight,
  kCorvas,
  kSand,
  kDigital
};

// The pictures and fields a step reads, as the pipeline would hand them over.
struct Scene {
  Image effect = reference::Render(kPictureWidth, kPictureHeight, [](Point) { return Vec4{}; });
  Image phys = Uniform({});
  Image field = Uniform({});
  Image motion = Uniform({});

  static Image Uniform(Vec4 value) {
    return reference::Render(kFieldWidth, kFieldHeight, [value](Point) { return value; });
  }
};

// The step's uniforms besides the textures.
struct Step {
  Material material = kSolid;
  float dt = 1.0f / 60.0f;
  float amount = 1.0f;
  float inertia = 1.0f;
  float collide = 1.0f;
  float ground = 1.0f;
  bool useMotion = true;
  float seed = DebrisSeed(7);
};

// A piece alive for a while, well inside the frame, at the preset's mid size.
Piece Flying(double x, double y, double vx, double vy) {
  Piece p = Live(x, y, vx, vy);
  p.life = 0.7;
  p.gravity = 4.9;
  p.angle = 0.3;
  p.spin = 2.0;
  p.size = 0.02;
  p.seed = 12.5;
  p.lifeScale = 1.1;
  p.z = 0.05;
  p.vz = -0.2;
  p.tilt = 0.4;
  p.tiltSpeed = 1.5;
  return p;
}

class DebrisUpdate : public DebrisPassTest {
 protected:
  void SetUp() override {
    PassTest::SetUp();
    UseProgram(DebrisUpdateText());
    MakeTarget(kPieces, 1, GL_RGBA32F);
  }

  // Uploads pool and scene, runs the four stage draws and reads every stage back. The pool and
  // the scene are replaced by what GL stored, so the reference reads what the pass read.
  std::vector<Piece> RunStep(std::vector<Piece>& pool, Scene& scene, const Step& step) {
    DebrisUpdateInputs in;
    UploadPool(pool, in.stages);
    in.effect = Upload(scene.effect, GL_RGBA8);
    in.phys = Upload(scene.phys, GL_RGBA16F);
    in.field = Upload(scene.field, GL_RGBA16F);
    in.motion = step.useMotion ? Upload(scene.motion, GL_RGBA16F) : in.field;
    in.useMotion = step.useMotion;
    in.dt = step.dt;
    in.amount = step.amount;
    in.inertia = step.inertia;
    in.seed = step.seed;
    in.aspect = kAspect;
    in.collide = step.collide;
    in.floor = step.ground;

    std::vector<Image> results;
    for (int stage = 0; stage < 4; ++stage) {
      RunDebrisUpdate(program, quad, target, in, kDebrisPresets[step.material], stage);
      results.push_back(Result());
    }
    std::vector<Piece> after(kPieces);
    for (int i = 0; i < kPieces; ++i)
      after[i] = reference::debris::FromStages(results[0].Texel(i, 0), results[1].Texel(i, 0),
                                               results[2].Texel(i, 0), results[3].Texel(i, 0));
    return after;
  }

  static std::vector<UpdateResult> Reference(const std::vector<Piece>& pool, const Scene& scene,
                                             const Step& step) {
    const DebrisPreset& preset = kDebrisPresets[step.material];
    const UpdateScene s{scene.effect,
                        scene.phys,
                        scene.field,
                        step.useMotion ? scene.motion : scene.field,
                        step.useMotion,
                        step.dt,
                        step.amount,
                        step.inertia,
                        step.seed,
                        kAspect,
                        preset.mCollide * step.collide,
                        step.ground,
                        preset};
    std::vector<UpdateResult> out;
    for (int i = 0; i < kPieces; ++i) out.push_back(reference::debris::UpdatePiece(s, i, pool[i]));
    return out;
  }
};

constexpr double kAbsolute = 2e-5;
constexpr double kRelative = 1e-4;

TEST_F(DebrisUpdate, DragAndGravityFollowTheSamePathAtHalfTheFrameRate) {
  // No contacts and no turbulence: the motion is the exact solution of drag and gravity.
  std::vector<Piece> pool = {Flying(0.3, 0.8, 0.4, 0.5), Flying(0.6, 0.5, -0.3, -0.2),
                             Flying(0.5, 0.9, 0.0, 1.2)};
  pool[1].size = 0.006;  // small and light: a short drag time
  pool[2].size = 0.05;   // large: held longer than mid size
  Scene scene;
  Step step;
  step.collide = 0.0f;

  std::vector<Piece> once = pool;
  const std::vector<Piece> first = RunStep(once, scene, step);
  ExpectPiecesNear(first, Reference(once, scene, step), kAbsolute, kRelative);
  std::vector<Piece> twice = first;
  const std::vector<Piece> second = RunStep(twice, scene, step);

  std::vector<Piece> slow = pool;
  Step half = step;
  half.dt = 2.0f / 60.0f;
  const std::vector<Piece> halfRate = RunStep(slow, scene, half);
  ExpectPiecesNear(halfRate, Reference(slow, scene, half), kAbsolute, kRelative);
  // 1 − exp(−dt / tau) keeps few digits in single precision when the drag time is long.
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_NEAR(halfRate[i].x, second[i].x, 5e-5);
    EXPECT_NEAR(halfRate[i].y, second[i].y, 5e-5);
    EXPECT_NEAR(halfRate[i].vx, second[i].vx, 1e-4);
    EXPECT_NEAR(halfRate[i].vy, second[i].vy, 1e-4);
    EXPECT_NEAR(halfRate[i].life, second[i].life, 1e-5);
    EXPECT_LT(second[i].vy, pool[i].vy) << "gravity pulls down";
  }
}

TEST_F(DebrisUpdate, TurbulenceKicksEachPieceItsOwnWay) {
  std::vector<Piece> pool(kPieces);
  for (int i = 0; i < kPieces; ++i) pool[i] = Flying(0.2 + 0.006 * i, 0.6, 0.05, 0.1);
  Scene scene;
  Step step;
  step.material = kGas;
  step.collide = 0.0f;
  const std::vector<Piece> after = RunStep(pool, scene, step);
  ExpectPiecesNear(after, Reference(pool, scene, step), kAbsolute, kRelative);
}

TEST_F(DebrisUpdate, TheFloorBouncesAndSettlesBelowTheThreshold) {
  Piece fast = Flying(0.3, 0.035, 0.2, -0.9);  // bounces back up
  Piece slow = Flying(0.5, 0.035, 0.2, 0.0);   // bounces below 0.06: settles
  Piece rising = Flying(0.7, 0.03, 0.3, 0.3);  // below the floor line but not moving down
  rising.tilt = 2.9;
  std::vector<Piece> pool = {fast, slow, rising};
  Scene scene;
  Step step;
  const std::vector<Piece> after = RunStep(pool, scene, step);
  ExpectPiecesNear(after, Reference(pool, scene, step), kAbsolute, kRelative);

  const double floorY = 0.03 + 0.02 * 0.5;
  for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(after[i].y, floorY) << i;
  EXPECT_GT(after[0].vy, 0.06);
  EXPECT_EQ(after[1].vy, 0.0);
  EXPECT_GT(after[2].vy, 0.0) << "no bounce while rising";
  EXPECT_LT(after[2].vx, pool[2].vx * 0.99) << "sliding friction on the floor";
  EXPECT_GT(after[2].tilt, pool[2].tilt + 0.25 * (pool[2].tilt - 3.14159) / 2)
      << "lies down flat, towards pi";

  // Without Ground the same pieces fall through.
  step.ground = 0.0f;
  const std::vector<Piece> noFloor = RunStep(pool, scene, step);
  ExpectPiecesNear(noFloor, Reference(pool, scene, step), kAbsolute, kRelative);
  EXPECT_LT(noFloor[0].y, floorY);
}

TEST_F(DebrisUpdate, TheSideWallsBounceUnlessTheMaterialPassesThrough) {
  std::vector<Piece> pool = {Flying(0.001, 0.5, -0.4, 0.0), Flying(0.999, 0.5, 0.4, 0.0),
                             Flying(0.001, 0.5, 0.4, 0.0)};  // already moving back in
  Scene scene;
  Step step;
  const std::vector<Piece> after = RunStep(pool, scene, step);
  ExpectPiecesNear(after, Reference(pool, scene, step), kAbsolute, kRelative);
  EXPECT_EQ(after[0].x, 0.0);
  EXPECT_GT(after[0].vx, 0.0);
  EXPECT_EQ(after[1].x, 1.0);
  EXPECT_LT(after[1].vx, 0.0);

  step.material = kLight;  // collision strength 0
  const std::vector<Piece> light = RunStep(pool, scene, step);
  ExpectPiecesNear(light, Reference(pool, scene, step), kAbsolute, kRelative);
  EXPECT_LT(light[0].x, 0.0);
  EXPECT_GT(light[1].x, 1.0);
}

// The subject fills the right half; its wide blur rises to the right, the soft mask is deep.
Scene BodyOnTheRight(Vec4 bodyVelocity) {
  Scene scene;
  scene.field = reference::Render(kFieldWidth, kFieldHeight, [](Point p) {
    const double inside = p.u > 0.5 ? 1.0 : 0.0;
    return Vec4{inside, 0.5 + 0.4 * inside, 0.2 + 0.6 * p.u, 0.0};
  });
  scene.phys = Scene::Uniform(bodyVelocity);
  return scene;
}

TEST_F(DebrisUpdate, TheMovingBodyBouncesPiecesAndPushesThemOut) {
  Piece into = Flying(0.75, 0.5, 0.5, 0.1);      // moving into the body: bounces, tumbles
  Piece leaving = Flying(0.75, 0.6, -0.8, 0.0);  // already leaving: only pushed out
  Piece young = Flying(0.75, 0.4, 0.5, 0.0);     // just born: no contact yet
  young.life = 0.97;
  Piece deep = Flying(0.75, 0.3, 0.5, 0.0);  // far behind the performer
  deep.z = 0.5;
  std::vector<Piece> pool = {into, leaving, young, deep};
  Scene scene = BodyOnTheRight({-0.1, 0.05, 0.0, 0.0});
  Step step;
  const std::vector<Piece> after = RunStep(pool, scene, step);
  ExpectPiecesNear(after, Reference(pool, scene, step), kAbsolute, kRelative);

  const std::vector<Piece> free = [&] {
    Step off = step;
    off.collide = 0.0f;
    std::vector<Piece> copy = pool;
    return RunStep(copy, scene, off);
  }();
  EXPECT_LT(after[0].vx, 0.0) << "bounced back out";
  EXPECT_NE(after[0].spin, free[0].spin) << "a glancing hit makes it tumble";
  EXPECT_LT(after[1].x, free[1].x) << "pushed outwards";
  EXPECT_EQ(after[1].vx, free[1].vx);
  for (int i : {2, 3}) {
    EXPECT_EQ(after[i].x, free[i].x) << i;
    EXPECT_EQ(after[i].vx, free[i].vx) << i;
  }
}

TEST_F(DebrisUpdate, PiecesDieWhenTheirLifeRunsOutOrTheyLeaveTheFrame) {
  Piece ending = Flying(0.5, 0.5, 0.0, 0.0);
  ending.life = 0.005;
  Piece below = Flying(0.5, -0.19, 0.0, -1.0);
  Piece above = Flying(0.5, 1.349, 0.0, 1.0);
  Piece left = Flying(-0.199, 0.5, -1.0, 0.0);
  std::vector<Piece> pool = {ending, below, above, left};
  Scene scene;
  Step step;
  step.collide = 0.0f;
  step.amount = 0.0f;  // no births
  const std::vector<Piece> after = RunStep(pool, scene, step);
  ExpectPiecesNear(after, Reference(pool, scene, step), kAbsolute, kRelative);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(after[i].life, 0.0) << i;
}

// A moving outline in the right half of the picture: opaque effect there, the wide blur around
// its middle value, the body moving fast.
Scene MovingOutline() {
  Scene scene;
  scene.effect = reference::Render(kPictureWidth, kPictureHeight, [](Point p) {
    return p.u > 0.5 ? Vec4{0.6, 0.4, 0.2, 1.0} : Vec4{};
  });
  scene.field = reference::Render(kFieldWidth, kFieldHeight, [](Point p) {
    return Vec4{0.0, 0.0, 0.3 + 0.4 * p.u, 0.0};
  });
  scene.phys = Scene::Uniform({0.5, 0.3, 0.0, 0.0});
  scene.motion = Scene::Uniform({1.0, 0.0, 0.0, 1.0});
  return scene;
}

// The hash keeps fewer digits at a large seed, so a birth there shows any change in how its
// arguments are computed.
TEST_F(DebrisUpdate, DeadPiecesAreBornOnAMovingOutline) {
  for (std::uint32_t frame : {8u, 9000u}) {
    SCOPED_TRACE("frame " + std::to_string(frame));
    std::vector<Piece> pool(kPieces);
    pool[5] = Flying(0.2, 0.2, 0.0, 0.0);  // alive: not born again
    pool[6].lifeScale = 0.05;              // a stored scale this small reads as 1
    Scene scene = MovingOutline();
    Step step;
    step.material = kCorvas;
    step.seed = DebrisSeed(frame);
    const std::vector<Piece> after = RunStep(pool, scene, step);
    const std::vector<UpdateResult> want = Reference(pool, scene, step);
    ExpectPiecesNear(after, want, kAbsolute, kRelative);

    int born = 0;
    for (int i = 0; i < kPieces; ++i) {
      if (want[i].candidate < 0) continue;
      ++born;
      EXPECT_GT(after[i].x, 0.5) << "born where the effect is opaque, piece " << i;
      EXPECT_EQ(after[i].spawned, 1.0);
    }
    EXPECT_GT(born, 60) << "Debris 1 with Corvas gives birth to most dead pieces";
    EXPECT_EQ(after[5].spawned, 0.0);
    EXPECT_EQ(want[6].candidate < 0 ? after[6].lifeScale : 1.0, 1.0);

    // Without motion the same outline sheds nothing.
    scene.motion = Scene::Uniform({0.0, 0.0, 0.0, 1.0});
    const std::vector<Piece> still = RunStep(pool, scene, step);
    for (int i = 0; i < kPieces; ++i) EXPECT_EQ(still[i].spawned, 0.0) << i;
  }
}

TEST_F(DebrisUpdate, ASlowLowerEdgeDrips) {
  // The wide blur rises upwards, so the outward normal points down; the body has slowed down
  // while the motion history still shows motion.
  Scene scene;
  scene.effect = reference::Render(kPictureWidth, kPictureHeight, [](Point) {
    return Vec4{0.1, 0.3, 0.6, 1.0};
  });
  scene.field = reference::Render(kFieldWidth, kFieldHeight, [](Point p) {
    return Vec4{0.0, 0.0, 0.3 + 0.4 * p.v, 0.0};
  });
  scene.phys = Scene::Uniform({0.02, 0.0, 0.0, 0.0});
  scene.motion = Scene::Uniform({0.8, 0.0, 0.0, 1.0});
  std::vector<Piece> pool(kPieces);
  Step step;
  step.material = kWater;
  const std::vector<Piece> after = RunStep(pool, scene, step);
  const std::vector<UpdateResult> want = Reference(pool, scene, step);
  ExpectPiecesNear(after, want, kAbsolute, kRelative);

  int drips = 0;
  for (int i = 0; i < kPieces; ++i) {
    if (after[i].spawned < 0.5) continue;
    ++drips;
    EXPECT_TRUE(want[i].drip) << i;
    EXPECT_EQ(after[i].vx, 0.0);
    EXPECT_FLOAT_EQ(after[i].vy, -0.05);
    EXPECT_EQ(after[i].vz, 0.0);
  }
  EXPECT_GT(drips, 8) << "about a quarter of the pieces whose birth roll passes";
  EXPECT_LT(drips, 45);

  // A material without drips sheds nothing from the slow edge.
  step.material = kSolid;
  const std::vector<Piece> solid = RunStep(pool, scene, step);
  for (int i = 0; i < kPieces; ++i) EXPECT_EQ(solid[i].spawned, 0.0) << i;
}

}  // namespace
}  // namespace zc::test
