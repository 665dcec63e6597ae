/*
 * Checks the reveal that the framework adds to an effect that declares no motion controls. With
 * Motion_Mode at its default, the effect's red covers the whole frame. With it on, a still grey
 * square passes through unchanged and red appears only where the square has just moved. The
 * fixture's Frame draws one frame as a host would: it uploads the input, binds the output,
 * advances the effect's time by 1/30 s and reads the float output back. Successive calls therefore
 * act as consecutive frames of one stream.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "framework/FXBase.h"
#include "tests/support/GlTest.h"

namespace {

constexpr int kWidth = 64;
constexpr int kHeight = 48;

// An effect without motion controls of its own, so the framework adds them and its reveal:
// solid red wherever the effect shows.
class RedEffect : public FXBase {
 public:
  // The shader writes opaque red to every fragment, so any red in the output comes from the effect
  // and not from the grey input.
  RedEffect() { ConfigureEffect("void main() { fragColor = vec4(1.0, 0.0, 0.0, 1.0); }", 0, 0, 0); }
  void Set(const char* name, float value) { FindParam(name)->SetValue(value); }
};

// A grey opaque square, 16 px wide, with its left edge at x, on a transparent background.
std::vector<float> Square(int x) {
  // The buffer is row-major RGBA, indexed (row × kWidth + column) × 4 + channel. Columns x to x+15
  // must stay inside the 64-pixel width; the largest x used, 20, reaches column 35.
  std::vector<float> rgba(kWidth * kHeight * 4, 0.0f);
  for (int row = 16; row < 32; ++row)
    for (int column = x; column < x + 16; ++column)
      for (int channel = 0; channel < 4; ++channel)
        rgba[(row * kWidth + column) * 4 + channel] = channel == 3 ? 1.0f : 0.5f;
  return rgba;
}

class MotionReveal : public zc::test::GlTest {
 protected:
  void SetUp() override {
    GlTest::SetUp();
    ASSERT_EQ(effect.InitGL(FFViewport{0, 0, kWidth, kHeight}), FF_SUCCESS);
    ASSERT_TRUE(output.Initialise(kWidth, kHeight, GL_RGBA32F));
  }
  void TearDown() override {
    effect.DeInitGL();
    output.Release();
    GlTest::TearDown();
  }

  // One frame of the given input as a host draws it; the output read back.
  std::vector<float> Frame(const std::vector<float>& input) {
    // The input is uploaded as 8-bit, so 0.5 grey is stored rounded; that is why the comparisons
    // below allow 1.5/255.
    const GLuint texture = zc::test::MakeTexture(kWidth, kHeight, GL_RGBA8, input);
    FFTexture record{kWidth, kHeight, kWidth, kHeight, texture};
    FFTexture* inputs[] = {&record};
    // The output must be bound as the framebuffer before ProcessOpenGL draws and is unbound again
    // before it is read back.
    glBindFramebuffer(GL_FRAMEBUFFER, output.GetGLID());
    glViewport(0, 0, kWidth, kHeight);
    effect.SetTime(time);
    time += 1.0 / 30.0;
    EXPECT_EQ(effect.ProcessOpenGL(FFProcessOpenGL{1, inputs, output.GetGLID()}), FF_SUCCESS);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteTextures(1, &texture);
    return zc::test::ReadTexture(output.GetTextureID(), kWidth, kHeight);
  }

  RedEffect effect;
  zc::RenderTarget output;
  double time = 0.0;
};

TEST_F(MotionReveal, TheFrameworkAddsMotionControlsToAnEffectWithoutThem) {
  EXPECT_TRUE(effect.FrameworkMotion());
  EXPECT_TRUE(effect.UsesMotion());
  // The added controls come first in the parameter list, with Motion_Mode at index 0.
  EXPECT_EQ(effect.GetParamByIndex(0)->GetName(), "Motion_Mode");
}

TEST_F(MotionReveal, NoMotionModeShowsTheEffectEverywhere) {
  const std::vector<float> picture = Frame(Square(8));
  // Only the red channel is checked: with motion off, every pixel, background included, is fully
  // red.
  for (int i = 0; i < kWidth * kHeight; ++i) ASSERT_NEAR(picture[i * 4], 1.0f, 1e-6f) << i;
}

TEST_F(MotionReveal, MotionModeShowsTheEffectOnlyWhereThePictureMoves) {
  effect.Set("Motion_Mode", 1.0f);
  std::vector<float> picture;
  // Six identical frames let the reveal settle on a still picture; after that, every channel must
  // equal the input within 8-bit rounding, so no red is left.
  for (int frame = 0; frame < 6; ++frame) picture = Frame(Square(8));
  const std::vector<float> still = Square(8);
  for (std::size_t i = 0; i < picture.size(); ++i)
    ASSERT_NEAR(picture[i], still[i], 1.5f / 255.0f) << "a still picture shows the effect at " << i;

  int revealed = 0;
  // The left edge moves 4 px a frame, to 12, 16 and 20, so the last input equals moved =
  // Square(20).
  for (int frame = 0; frame < 3; ++frame) picture = Frame(Square(12 + 4 * frame));
  const std::vector<float> moved = Square(20);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      const std::size_t i = static_cast<std::size_t>(y * kWidth + x) * 4;
      // This box, x 4..43 and y 12..35, covers every place the square held, columns 8..35 and rows
      // 16..31, with a 4 px margin. Outside it, alpha must match the input.
      const bool nearTheSquare = x >= 4 && x < 44 && y >= 12 && y < 36;
      if (!nearTheSquare) {
        ASSERT_NEAR(picture[i + 3], moved[i + 3], 1.5f / 255.0f) << "(" << x << ", " << y << ")";
      }
      // A pixel counts as revealed when its red exceeds the input's by 0.3: grey is 0.5 and
      // background 0, while revealed pixels carry the effect's red.
      if (picture[i] > moved[i] + 0.3f) ++revealed;
    }
  EXPECT_GT(revealed, 40) << "the effect does not show where the square moves";
}

}  // namespace
