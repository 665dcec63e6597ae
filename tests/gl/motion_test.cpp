#include <cmath>
#include <string>
#include <vector>

#include "tests/gl/PassTest.h"
#include "tests/reference/MaskReference.h"
#include "tests/reference/MotionReference.h"

namespace zc::test {
namespace {

using reference::Image;
using reference::Point;
using reference::Vec4;

constexpr int kAllocatedWidth = 64;
constexpr int kAllocatedHeight = 40;
constexpr int kFieldWidth = 32;
constexpr int kFieldHeight = 20;
constexpr Vec2 kMaxUV{60.0f / kAllocatedWidth, 36.0f / kAllocatedHeight};
constexpr Vec2 kFieldTexel{1.0f / kFieldWidth, 1.0f / kFieldHeight};

// A premultiplied picture with a keyed-out left part; white beyond the visible area.
Image MakeInput() {
  return reference::Render(kAllocatedWidth, kAllocatedHeight, [](Point p) {
    const double x = p.u * kAllocatedWidth;
    const double y = p.v * kAllocatedHeight;
    if (x >= 60 || y >= 36) return Vec4{1, 1, 1, 1};
    const double alpha = x < 12 ? 0.0 : 1.0;
    const Vec4 straight{0.5 + 0.4 * std::sin(0.2 * x), 0.5 + 0.4 * std::cos(0.3 * y),
                        0.5 + 0.4 * std::sin(0.1 * x + 0.2 * y), 1.0};
    return straight * alpha;
  });
}

// Last frame's history trail in r and stored luma in b: b drifts from the current luma by
// 0 .. 0.3 so that the raw motion covers its whole ramp.
Image MakePrevious() {
  return reference::Render(kFieldWidth, kFieldHeight, [](Point p) {
    return Vec4{0.5 + 0.5 * std::sin(11.0 * p.u * p.v), 0.0, 0.4 + 0.3 * std::sin(7.0 * p.u), 1.0};
  });
}

struct MotionCase {
  const char* name;
  float sens;
  float decay;
  float warm;
};

constexpr float kLumaKey = 0.4f;

// The motion field comes from the mask downsample's draw, its second attachment.
class MotionTest : public PassTest, public ::testing::WithParamInterface<MotionCase> {
 protected:
  void SetUp() override {
    PassTest::SetUp();
    UseProgram(MaskMotionText());
    ASSERT_TRUE(maskTarget.Initialise(kFieldWidth, kFieldHeight, GL_RGBA16F));
  }

  void TearDown() override {
    maskTarget.Release();
    PassTest::TearDown();
  }

  // One draw into the mask target and motionTarget.
  void Draw(const RenderTarget& motionTarget, GLuint inputTexture, GLuint previousTexture,
            const MotionCase& c) {
    DualTarget outputs;
    ASSERT_TRUE(outputs.Initialise(maskTarget, motionTarget));
    RunMaskAndMotion(program, quad, outputs, inputTexture, previousTexture, kMaxUV, kFieldTexel,
                     static_cast<float>(reference::MaskMode::kLumaKey), kLumaKey,
                     {c.sens, c.decay, c.warm});
  }

  Image Run(const MotionCase& c) {
    MakeTarget(kFieldWidth, kFieldHeight, GL_RGBA16F);
    const GLuint inputTexture = Upload(input, GL_RGBA32F);
    const GLuint previousTexture = Upload(previous, GL_RGBA16F);
    Draw(target, inputTexture, previousTexture, c);
    return Result();
  }

  Image MaskResult() const {
    return {kFieldWidth, kFieldHeight,
            ReadTexture(maskTarget.GetTextureID(), kFieldWidth, kFieldHeight)};
  }

  Image input = MakeInput();
  Image previous = MakePrevious();
  RenderTarget maskTarget;
};

TEST_P(MotionTest, MatchesReference) {
  const MotionCase& c = GetParam();
  const Image result = Run(c);
  const Image expected =
      reference::Motion(input, previous, {kMaxUV.x, kMaxUV.y}, {kFieldTexel.x, kFieldTexel.y},
                        c.sens, c.decay, c.warm, kFieldWidth, kFieldHeight);
  ExpectImagesNear(result, expected, kHalfAbsolute, kHalfRelative);
  ExpectImagesNear(
      MaskResult(),
      reference::MaskDownsample(input, {kMaxUV.x, kMaxUV.y}, {kFieldTexel.x, kFieldTexel.y},
                                reference::MaskMode::kLumaKey, kLumaKey, kFieldWidth, kFieldHeight),
      kHalfAbsolute, kHalfRelative);

  // Warming up forces the raw motion to 0; without decay the trail is the raw motion.
  for (int j = 0; j < kFieldHeight; ++j) {
    for (int i = 0; i < kFieldWidth; ++i) {
      const Vec4 t = result.Texel(i, j);
      if (c.warm < 0.5f) {
        EXPECT_EQ(t.g, 0.0) << i << ", " << j;
      }
      if (c.decay == 0.0f) {
        EXPECT_EQ(t.r, t.g) << i << ", " << j;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(DecayAndWarmUp, MotionTest,
                         ::testing::Values(MotionCase{"trail", 0.6f, 0.85f, 1.0f},
                                           MotionCase{"warmingUp", 0.6f, 0.85f, 0.0f},
                                           MotionCase{"noTrail", 0.2f, 0.0f, 1.0f}),
                         [](const auto& info) { return std::string(info.param.name); });

// Once the picture stands still (raw motion 0, here by warm-up) the trail fades to exactly 0,
// from a fresh trail as from the faintest residue the half-float store holds, also at the
// slowest fade the pipeline can give (its clamp of 0.999 at 240 frames per second).
TEST_F(MotionTest, AStillPictureLeavesNoTrail) {
  const GLuint inputTexture = Upload(input, GL_RGBA32F);
  const struct {
    float decay;
    std::vector<double> residues;
    int frames;
  } cases[] = {
      {0.8464f, {0.5, 0.02, 1e-3, 3e-6, 1.0 / 16777216.0}, 400},
      {0.99975f, {1e-4, 3e-6, 1.0 / 16777216.0}, 2400},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "decay " << c.decay);
    Image trail = reference::Render(kFieldWidth, kFieldHeight, [&](Point p) {
      const size_t column = static_cast<size_t>(p.u * kFieldWidth) % c.residues.size();
      return Vec4{c.residues[column], 0.0, 0.5, 1.0};
    });
    const GLuint trailTexture = Upload(trail, GL_RGBA16F);
    const Image faded =
        RunFrames(kFieldWidth, kFieldHeight, GL_RGBA16F, trailTexture, c.frames,
                  [&](const RenderTarget& into, GLuint previous) {
                    Draw(into, inputTexture, previous, {"still", 0.6f, c.decay, 0.0f});
                  });
    for (int j = 0; j < kFieldHeight; ++j)
      for (int i = 0; i < kFieldWidth; ++i) ASSERT_EQ(faded.Texel(i, j).r, 0.0) << i << ", " << j;
  }
}

}  // namespace
}  // namespace zc::test
