/*
 * Runs the physics signal pass and then the physics pass on small synthetic textures, and checks
 * both output pairs against the CPU reference. The fixture compiles both programs, builds the
 * padded signal targets and the spring/body output pair in SetUp, and releases them in TearDown.
 * RunStages renders the field, body and spring images, uploads them, draws the signal pass and
 * feeds its two outputs into the physics draw. It keeps the spring pair in springResult and
 * returns the body pair. Inputs hands the same stored images to the reference, so it only makes
 * sense after RunStages.
 */
#include <cmath>
#include <string>

#include "tests/gl/PassTest.h"
#include "tests/reference/PhysicsReference.h"

namespace zc::test {
namespace {

using reference::Image;
using reference::Point;
using reference::Vec4;

constexpr int kWidth = 32;
constexpr int kHeight = 20;
// One texel in uv units, here 1/32 by 1/20.
constexpr Vec2 kTexel{1.0f / kWidth, 1.0f / kHeight};

// Soft disc of radius 5 texels with a textured luma; centred on the middle row.
Vec4 BlobField(Point p, double centreX) {
  const double x = p.u * kWidth;
  const double y = p.v * kHeight;
  // The reversed edges make the mask 1 near the centre and 0 beyond 6.5 texels; y = 10 is the
  // middle of the 20 rows.
  const double mask = reference::Smoothstep(6.5, 3.5, std::hypot(x - centreX, y - 10.0));
  // Alpha is the mask times a luma that swings between 0.3 and 0.7 along x.
  return Vec4{mask, mask, mask, mask * (0.5 + 0.2 * std::sin(1.3 * x))};
}

// The blob moves shift texels to the right between the two frames, from centreX.
Image MakeField(double centreX, double shift) {
  // This is the current frame, with the blob at centreX + shift; MakeSpring renders the previous
  // frame at centreX unshifted.
  return reference::Render(kWidth, kHeight,
                           [centreX, shift](Point p) { return BlobField(p, centreX + shift); });
}

// Spring velocity in rg (when ringing), and the previous frame's tracking inputs in ba.
Image MakeSpring(double centreX, bool ringing) {
  return reference::Render(kWidth, kHeight, [centreX, ringing](Point p) {
    const Vec4 previous = BlobField(p, centreX);
    // Without ringing the spring velocity is exactly zero; with it, v = 1.2 cos(5u), for example
    // 1.2 at u = 0.
    const double v = ringing ? 1.2 * std::cos(5.0 * p.u) : 0.0;
    return Vec4{v, -0.5 * v, previous.g, previous.a};
  });
}

// Body velocity in rg, displacement in ba; with the spring velocity above, some texels overshoot
// the displacement limit.
Image MakePhys(bool ringing) {
  return reference::Render(kWidth, kHeight, [ringing](Point p) {
    // Not ringing means zero body velocity and displacement, so the body starts at rest.
    if (!ringing) return Vec4{};
    return Vec4{0.2 * std::sin(4.0 * p.v), -0.1, 0.075 * std::sin(6.0 * p.u),
                -0.02 * std::cos(3.0 * p.v)};
  });
}

struct PhysicsCase {
  const char* name;
  double centreX;  // a blob near 0 or 32 crosses the border, where the window clamps
  double shift;
  bool ringing;
  // dt, warm and inertia go unchanged to both the GPU pass and the reference.
  float dt;
  float warm;
  float inertia;
};

class PhysicsTest : public PassTest {
 protected:
  void SetUp() override {
    PassTest::SetUp();
    UseProgram(PhysicsText());
    ASSERT_TRUE(CompilePassProgram(signalProgram, PhysicsSignalText()));
    MakeTarget(kWidth, kHeight, GL_RGBA16F);
    ASSERT_TRUE(springTarget.Initialise(kWidth, kHeight, GL_RGBA16F));
    // The signal and neighbour targets are larger than the 32 x 20 output by kPhysicsSignalPad on
    // every side.
    ASSERT_TRUE(signalTarget.Initialise(kWidth + 2 * kPhysicsSignalPad,
                                        kHeight + 2 * kPhysicsSignalPad, GL_RGBA32F));
    ASSERT_TRUE(neighbourTarget.Initialise(kWidth + 2 * kPhysicsSignalPad,
                                           kHeight + 2 * kPhysicsSignalPad, GL_RGBA16F));
    ASSERT_TRUE(signalOutputs.Initialise(signalTarget, neighbourTarget));
    // The physics draw writes the spring pair into springTarget and the body pair into the base
    // target.
    ASSERT_TRUE(outputs.Initialise(springTarget, target));
  }

  void TearDown() override {
    outputs.Release();
    signalOutputs.Release();
    neighbourTarget.Release();
    signalTarget.Release();
    springTarget.Release();
    signalProgram.FreeGLResources();
    PassTest::TearDown();
  }

  // The signal pass and the one physics draw, as the pipeline runs them; the physics pair's
  // result is returned and the spring pair's left in springResult.
  Image RunStages(const PhysicsCase& c) {
    // These are stored so that Inputs can give the reference exactly the images that were
    // uploaded.
    field = MakeField(c.centreX, c.shift);
    phys = MakePhys(c.ringing);
    spring = MakeSpring(c.centreX, c.ringing);
    const GLuint fieldTexture = Upload(field, GL_RGBA16F);
    const GLuint physTexture = Upload(phys, GL_RGBA16F);
    const GLuint springTexture = Upload(spring, GL_RGBA16F);
    // This must come first, because its two outputs are the textures the physics draw reads.
    RunPhysicsSignal(signalProgram, quad, signalOutputs, fieldTexture, physTexture, springTexture);
    RunPhysics(program, quad, outputs, physTexture, springTexture,
               {signalTarget.GetTextureID(), neighbourTarget.GetTextureID()}, kTexel, c.dt, c.warm,
               c.inertia);
    // The spring output is read back here because Result() returns only the base target.
    springResult = {kWidth, kHeight, ReadTexture(springTarget.GetTextureID(), kWidth, kHeight)};
    return Result();
  }

  reference::PhysicsInputs Inputs(const PhysicsCase& c) const {
    return {field, phys, spring, {kTexel.x, kTexel.y}, c.dt, c.warm, c.inertia};
  }

  Image field;
  Image phys;
  Image spring;
  Image springResult;
  ffglex::FFGLShader signalProgram;
  RenderTarget springTarget;
  RenderTarget signalTarget;
  RenderTarget neighbourTarget;
  DualTarget signalOutputs;
  DualTarget outputs;
};

class PhysicsCaseTest : public PhysicsTest, public ::testing::WithParamInterface<PhysicsCase> {};

TEST_P(PhysicsCaseTest, BothStagesMatchReference) {
  const PhysicsCase& c = GetParam();
  const Image physResult = RunStages(c);
  // Stage 0 of the reference is the spring pair and stage 1 the body pair, both compared at
  // half-float tolerance.
  ExpectImagesNear(springResult, reference::PhysicsStage(Inputs(c), 0), kHalfAbsolute,
                   kHalfRelative);
  ExpectImagesNear(physResult, reference::PhysicsStage(Inputs(c), 1), kHalfAbsolute, kHalfRelative);
}

// The dead-zone case moves the blob only 0.04 texels, and the border cases start 1.5 texels from
// an edge.
INSTANTIATE_TEST_SUITE_P(
    MovingBlob, PhysicsCaseTest,
    ::testing::Values(
        PhysicsCase{"fromRest", 14.0, 1.5, false, 1.0f / 60.0f, 1.0f, 1.0f},
        PhysicsCase{"creepingInTheDeadZone", 14.0, 0.04, false, 1.0f / 60.0f, 1.0f, 1.0f},
        PhysicsCase{"ringing", 14.0, 1.0, true, 1.0f / 30.0f, 1.0f, 0.5f},
        PhysicsCase{"warmingUp", 14.0, 1.0, true, 1.0f / 60.0f, 0.0f, 1.0f},
        PhysicsCase{"acrossTheLeftBorder", 1.5, 1.0, false, 1.0f / 60.0f, 1.0f, 1.0f},
        PhysicsCase{"acrossTheRightBorder", 30.5, -1.2, true, 1.0f / 60.0f, 1.0f, 1.0f}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PhysicsTest, BodyMovesWithTheBlobAndTheSpringLagsBehind) {
  // The blob moves 1.5 texels right from rest.
  const Image result = RunStages({"fromRest", 14.0, 1.5, false, 1.0f / 60.0f, 1.0f, 1.0f});
  double sumX = 0.0;
  double sumY = 0.0;
  for (int j = 0; j < kHeight; ++j) {
    for (int i = 0; i < kWidth; ++i) {
      const Vec4 t = result.Texel(i, j);
      sumX += t.r;
      sumY += t.g;
      // Wherever the body moves noticeably right, its x displacement in b must be negative.
      if (t.r > 0.05) {
        EXPECT_LT(t.b, 0.0) << "the displacement opposes the push at " << i << ", " << j;
      }
    }
  }
  EXPECT_GT(sumX, 1.0);
  // The total vertical velocity must stay below a tenth of the total horizontal velocity, which
  // must exceed 1.
  EXPECT_LT(std::fabs(sumY), 0.1 * sumX);
}

}  // namespace
}  // namespace zc::test
