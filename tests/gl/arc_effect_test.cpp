#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "effects/arc/ArcEffect.h"
#include "host/media/DemoFigure.h"
#include "plugin/ffgl/ProgramCache.h"
#include "tests/support/InProcessPlugin.h"

namespace {

using zc::host::Image;

// Two uniformly grey discs on a transparent background: the left one stands still, the right
// one slides back and forth. Premultiplied, anti-aliased over one pixel.
constexpr int kWidth = 320;
constexpr int kHeight = 180;
constexpr double kRadius = 45.0;
constexpr double kStillX = 80.0;
constexpr double kCentreY = 90.0;

double MovingX(double time) {
  return 235.0 + 14.0 * std::sin(time * 9.0);
}

double Coverage(double x, double y, double cx) {
  const double distance = std::hypot(x + 0.5 - cx, y + 0.5 - kCentreY);
  return std::clamp(kRadius + 0.5 - distance, 0.0, 1.0);
}

Image TwoDiscs(double time) {
  Image image(kWidth, kHeight);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      const double alpha = std::max(Coverage(x, y, kStillX), Coverage(x, y, MovingX(time)));
      std::uint8_t* pixel = image.Pixel(x, y);
      const auto grey = static_cast<std::uint8_t>(std::lround(0.5 * alpha * 255.0));
      pixel[0] = pixel[1] = pixel[2] = grey;
      pixel[3] = static_cast<std::uint8_t>(std::lround(alpha * 255.0));
    }
  return image;
}

int LargestDifference(const std::uint8_t* a, const std::uint8_t* b) {
  int largest = 0;
  for (int c = 0; c < 4; ++c) largest = std::max(largest, std::abs(int(a[c]) - int(b[c])));
  return largest;
}

class ArcEffectFrames : public zc::test::InProcessPluginTest {};

TEST_F(ArcEffectFrames, NoIntensityOrNoMixGivesTheInputBackClampedToPremultiplied) {
  // An input with some colour above its alpha, which the effect must clamp.
  Image input = zc::host::DemoFigure(96, 64, 0.25);
  for (int x = 0; x < 96; ++x) {
    std::uint8_t* pixel = input.Pixel(x, 32);
    pixel[0] = 255;
    pixel[3] = 128;
  }
  struct Case {
    const char* name;
    float value;
  };
  for (const Case& c : {Case{"Intensity", 0.0f}, Case{"Mix", 0.0f}}) {
    SCOPED_TRACE(c.name);
    auto instance = Instantiate(96, 64);
    ASSERT_TRUE(instance);
    ASSERT_TRUE(instance->SetParameter(c.name, c.value));
    for (int frame = 0; frame < 4; ++frame) {
      ASSERT_TRUE(instance->SetTime(frame / 30.0));
      ASSERT_TRUE(instance->Process(input));
    }
    const Image output = instance->ReadOutput();
    int worst = 0;
    for (int y = 0; y < 64; ++y)
      for (int x = 0; x < 96; ++x) {
        std::uint8_t expected[4];
        std::copy_n(input.Pixel(x, y), 4, expected);
        for (int channel = 0; channel < 3; ++channel)
          expected[channel] = std::min(expected[channel], expected[3]);
        // Where alpha is 0.02 or less the stabiliser keeps an earlier colour by design.
        if (expected[3] <= 5) std::copy_n(output.Pixel(x, y), 3, expected);
        worst = std::max(worst, LargestDifference(expected, output.Pixel(x, y)));
      }
    // The stabilised copy and the output are both 8-bit: one rounding step each.
    EXPECT_LE(worst, 2);
  }
}

// The dry side is the host's own picture at the pixel: neither the inertia's lag nor the edge
// smoothing may reach it, while the figure moves.
TEST_F(ArcEffectFrames, MixZeroGivesTheHostsInputBackWhileTheFigureMoves) {
  struct Setting {
    const char* name;
    float value;
  };
  const struct {
    const char* name;
    std::vector<Setting> settings;
  } cases[] = {
      {"defaults", {}},
      {"the longest lag and the most smoothing", {{"Inertia", 2.0f}, {"Edge_Smooth", 1.0f}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto instance = Instantiate(kWidth, kHeight);
    ASSERT_TRUE(instance);
    ASSERT_TRUE(instance->SetParameter("Mix", 0.0f));
    for (const Setting& setting : c.settings)
      ASSERT_TRUE(instance->SetParameter(setting.name, setting.value));
    int worst = 0;
    for (int frame = 0; frame < 16; ++frame) {
      const double time = frame / 30.0;
      const Image input = TwoDiscs(time);
      ASSERT_TRUE(instance->SetTime(time));
      ASSERT_TRUE(instance->Process(input));
      const Image output = instance->ReadOutput();
      for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
          worst = std::max(worst, LargestDifference(input.Pixel(x, y), output.Pixel(x, y)));
    }
    // The unpremultiplied colour is premultiplied again in float: at most one rounding step.
    EXPECT_LE(worst, 1);
  }
}

TEST_F(ArcEffectFrames, RendersFullHdWithoutGlErrors) {
  auto instance = Instantiate(1920, 1080);
  ASSERT_TRUE(instance);
  for (int frame = 0; frame < 2; ++frame) {
    ASSERT_TRUE(instance->SetTime(frame / 30.0));
    ASSERT_TRUE(instance->Process(zc::host::DemoFigure(1920, 1080, frame / 30.0)));
    EXPECT_TRUE(instance->StateChanges().empty());
    ExpectNoGlErrors();
  }
}

TEST_F(ArcEffectFrames, ArcsHugTheOutlineAndGrowWhereTheSubjectMoves) {
  auto instance = Instantiate(kWidth, kHeight);
  ASSERT_TRUE(instance);
  ASSERT_TRUE(instance->SetParameter("Motion_Boost", 1.0f));
  double stillEnergy = 0.0;
  double movingEnergy = 0.0;
  for (int frame = 0; frame < 16; ++frame) {
    const double time = frame / 30.0;
    const Image input = TwoDiscs(time);
    ASSERT_TRUE(instance->SetTime(time));
    ASSERT_TRUE(instance->Process(input));
    if (frame < 8) continue;  // warm-up of the fields and the motion trail
    const Image output = instance->ReadOutput();
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) {
        const double toStill = std::hypot(x + 0.5 - kStillX, y + 0.5 - kCentreY) - kRadius;
        const double toMoving = std::hypot(x + 0.5 - MovingX(time), y + 0.5 - kCentreY) - kRadius;
        const int difference = LargestDifference(input.Pixel(x, y), output.Pixel(x, y));
        // The wide mask reaches about 14 px (21 field texels); inertia may shift up to 7 px.
        const bool farFromEveryOutline = std::min(std::abs(toStill), std::abs(toMoving)) > 26.0;
        if (farFromEveryOutline) {
          ASSERT_LE(difference, 2)
              << "arc far from the outline at (" << x << ", " << y << ") frame " << frame;
          continue;
        }
        if (std::abs(toStill) < 12.0) stillEnergy += difference;
        if (std::abs(toMoving) < 12.0) movingEnergy += difference;
      }
  }
  EXPECT_GT(stillEnergy, 0.0) << "no arcs along the still outline";
  EXPECT_GT(movingEnergy, 1.5 * stillEnergy) << "motion does not add arcs";
}

// The last two frames of the two discs with one look control set, at 30 fps from 0.2 s.
struct LookFrames {
  Image input[2];
  Image output[2];
};

// Pixels within 12 px of the still disc's outline, where only the look controls change arcs.
template <typename Visit>
void AlongTheStillOutline(Visit visit) {
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x)
      if (std::abs(std::hypot(x + 0.5 - kStillX, y + 0.5 - kCentreY) - kRadius) < 12.0) visit(x, y);
}

// Pixels the arcs visibly changed.
double ChangedPixels(const LookFrames& frames) {
  int count = 0;
  AlongTheStillOutline([&](int x, int y) {
    count += LargestDifference(frames.input[1].Pixel(x, y), frames.output[1].Pixel(x, y)) > 24;
  });
  return count;
}

// Green's share of the colour the arcs added.
double GreenShare(const LookFrames& frames) {
  double added[3] = {};
  AlongTheStillOutline([&](int x, int y) {
    for (int c = 0; c < 3; ++c)
      added[c] += std::max(0, frames.output[1].Pixel(x, y)[c] - frames.input[1].Pixel(x, y)[c]);
  });
  return added[1] / std::max(1.0, added[0] + added[1] + added[2]);
}

// Pixels whose arcs differ from one frame to the next.
double NewPattern(const LookFrames& frames) {
  int count = 0;
  AlongTheStillOutline([&](int x, int y) {
    count += LargestDifference(frames.output[0].Pixel(x, y), frames.output[1].Pixel(x, y)) > 24;
  });
  return count;
}

TEST_F(ArcEffectFrames, EachLookControlChangesTheArcsItsOwnWay) {
  const auto run = [&](const char* name, float value) {
    LookFrames frames;
    auto instance = Instantiate(kWidth, kHeight);
    EXPECT_TRUE(instance);
    if (!instance) return frames;
    EXPECT_TRUE(instance->SetParameter(name, value));
    for (int frame = 0; frame < 10; ++frame) {
      const double time = 0.2 + frame / 30.0;
      const Image input = TwoDiscs(time);
      EXPECT_TRUE(instance->SetTime(time));
      EXPECT_TRUE(instance->Process(input));
      if (frame >= 8) {
        frames.input[frame - 8] = input;
        frames.output[frame - 8] = instance->ReadOutput();
      }
    }
    return frames;
  };
  // Each measure must grow by this factor from the low setting to the high one.
  const struct {
    const char* name;
    float low;
    float high;
    double (*measure)(const LookFrames&);
    double factor;
  } controls[] = {
      {"Thickness", 0.0f, 1.0f, ChangedPixels, 1.5},
      {"Reach", 0.0f, 1.0f, ChangedPixels, 1.5},
      // Hue runs round the colour circle, 1 being 0 again: half-way is cyan against red.
      {"Hue", 0.0f, 0.5f, GreenShare, 1.3},
      // At 1 step a second the pattern holds from 0.47 s to 0.5 s; at 40 it changes.
      {"Flicker", 1.0f, 40.0f, NewPattern, 3.0},
  };
  for (const auto& control : controls) {
    const double low = control.measure(run(control.name, control.low));
    const double high = control.measure(run(control.name, control.high));
    EXPECT_GT(high, control.factor * low + 0.01) << control.name << " at " << control.low << ": "
                                                 << low << ", at " << control.high << ": " << high;
  }
}

// An effect whose text does not compile.
class BrokenEffect : public FXBase {
 public:
  BrokenEffect() { ConfigureEffect("void main() { fragColor = notDeclared; }", 0, 0, 0); }
};

class EffectInstance : public zc::test::GlTest {};

TEST_F(EffectInstance, AnEffectThatDoesNotCompileFailsAndLeavesNothingBehind) {
  const std::size_t programsBefore = ffglex::ProgramCacheSize();
  BrokenEffect effect;
  testing::internal::CaptureStderr();
  EXPECT_EQ(effect.InitGL(FFViewport{0, 0, 64, 48}), FF_FAIL);
  const std::string printed = testing::internal::GetCapturedStderr();
  EXPECT_NE(printed.find("Fragment Shader error:"), std::string::npos) << printed;
  EXPECT_EQ(effect.DeInitGL(), FF_SUCCESS);  // the host's second release
  EXPECT_EQ(ffglex::ProgramCacheSize(), programsBefore);
  EXPECT_FALSE(effect.GetPipelineState().maskFieldTexture);
}

TEST_F(EffectInstance, TwoArcInstancesInOneContextCompileEachProgramOnce) {
  const std::size_t programsBefore = ffglex::ProgramCacheSize();
  ArcEffect first;
  ASSERT_EQ(first.InitGL(FFViewport{0, 0, 64, 48}), FF_SUCCESS);
  const std::size_t programsOfOne = ffglex::ProgramCacheSize();
  ArcEffect second;
  ASSERT_EQ(second.InitGL(FFViewport{0, 0, 64, 48}), FF_SUCCESS);
  EXPECT_EQ(ffglex::ProgramCacheSize(), programsOfOne);
  first.DeInitGL();
  EXPECT_EQ(ffglex::ProgramCacheSize(), programsOfOne);
  second.DeInitGL();
  second.DeInitGL();  // releasing twice changes nothing
  EXPECT_EQ(ffglex::ProgramCacheSize(), programsBefore);
}

}  // namespace
