// Instances driven frame by frame as a host drives them, in a debug context.
#include <algorithm>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "tests/plugin/PluginFixture.h"

namespace zc::test {
namespace {

using host::Image;
using host::InstanceOptions;

// Output pixels bluer than the input anywhere around the matching spot: the arcs' tint and
// white core add blue, while resampling and edge smoothing never exceed what is around.
int BluerThanTheInput(const Image& output, const Image& input) {
  // Returns the largest blue value in the 3×3 block around input pixel (cx, cy). The min/max
  // bounds clip the block at the image edges, so a corner spot reads only the pixels that exist.
  const auto bluestAround = [&](int cx, int cy) {
    int bluest = 0;
    for (int y = std::max(0, cy - 1); y <= std::min(input.height - 1, cy + 1); ++y)
      for (int x = std::max(0, cx - 1); x <= std::min(input.width - 1, cx + 1); ++x)
        bluest = std::max<int>(bluest, input.Pixel(x, y)[2]);
    return bluest;
  };
  int count = 0;
  // Each output pixel maps to the input pixel at the same relative position by integer scaling.
  // For example, output x 80 of 160 maps to input x 80 × 100 / 160 = 50. A pixel counts only when
  // its blue beats that block's bluest by more than 24, so small rises from filtering are ignored.
  for (int y = 0; y < output.height; ++y)
    for (int x = 0; x < output.width; ++x)
      if (output.Pixel(x, y)[2] >
          bluestAround(x * input.width / output.width, y * input.height / output.height) + 24)
        ++count;
  return count;
}

// The figure stands in the middle with arcs around it; the corners, far from it, stay as
// transparent as the input there.
void ExpectFigureWithArcs(const Image& output, const Image& input) {
  // The probe sits at half the width and 42% of the height. An alpha of 128 or more there means
  // the figure covers it.
  EXPECT_GE(output.Pixel(output.width / 2, output.height * 42 / 100)[3], 128)
      << "no figure in the middle";
  // Four probes, each kInset pixels in from two edges, must be fully transparent.
  constexpr int kInset = 3;
  for (int y : {kInset, output.height - 1 - kInset})
    for (int x : {kInset, output.width - 1 - kInset})
      EXPECT_EQ(output.Pixel(x, y)[3], 0) << "corner (" << x << ", " << y << ")";
  // At least ten clearly bluer pixels are needed before the frame counts as having arcs.
  EXPECT_GE(BluerThanTheInput(output, input), 10) << "no arcs around the figure";
}

// Each parameter of a new instance holds its default.
void ExpectDefaults(const host::PluginLibrary& plugin, const host::PluginInstance& instance) {
  // Reads each parameter by its index through the raw GetParameter call and compares the float
  // with the default the plugin itself reports.
  for (const host::ParameterInfo& parameter : plugin.Parameters()) {
    const FFMixed value = instance.Call(ffcode::kGetParameter, host::MixedUInt(parameter.index));
    EXPECT_FLOAT_EQ(host::FloatOf(value), parameter.defaultValue) << parameter.name;
  }
}

class PluginFrames : public PluginGlTest {};

// One case of the shape test: the visible input size, the extra texture size on each axis around
// it, and the output viewport.
struct FrameShape {
  const char* what;
  int inputWidth;
  int inputHeight;
  int paddingX;
  int paddingY;
  int outputWidth;
  int outputHeight;
};

TEST_F(PluginFrames, DrawsTheFigureForEveryInputAndOutputShape) {
  // The column case is 32 × 2048, an aspect of 1:64.
  const std::vector<FrameShape> shapes = {
      {"input and output alike", 96, 54, 0, 0, 96, 54},
      {"larger output of an input inside a larger texture", 100, 60, 28, 68, 160, 90},
      {"portrait output of a square input", 64, 64, 0, 0, 48, 80},
      // An LED column: its field grid would exceed what a GL texture may hold.
      {"column output of 1:64", 64, 64, 0, 0, 32, 2048},
  };
  // Each shape gets a fresh instance that is deinstantiated at the end of its pass, so no case
  // sees another's state.
  for (const FrameShape& shape : shapes) {
    SCOPED_TRACE(shape.what);
    InstanceOptions options{shape.outputWidth, shape.outputHeight, shape.paddingX, shape.paddingY};
    auto instance = Instantiate(options);
    ASSERT_TRUE(instance);
    // Three frames from time 0. The figure compared is the one at 2/30, the time of the last frame
    // drawn.
    RunDemoFrames(*instance, shape.inputWidth, shape.inputHeight, 0.0, 3);
    ExpectFigureWithArcs(instance->ReadOutput(),
                         host::DemoFigure(shape.inputWidth, shape.inputHeight, 2.0 / 30.0));
    EXPECT_TRUE(instance->Deinstantiate());
  }
}

// A larger allocated texture holding the same picture gives the same frames: only the visible
// part counts, wherever the figure is.
TEST_F(PluginFrames, AnInputInALargerTextureDrawsAsTheSamePicture) {
  // Both instances render 160 × 90. The padded one receives its 100 × 60 picture inside a texture
  // larger by 28 and 68.
  auto exact = Instantiate({160, 90});
  auto padded = Instantiate({160, 90, 28, 68});
  ASSERT_TRUE(exact && padded);
  RunDemoFrames(*exact, 100, 60, 0.0, 3);
  RunDemoFrames(*padded, 100, 60, 0.0, 3);
  const Image expected = exact->ReadOutput();
  const Image got = padded->ReadOutput();
  // Channels are counted, not pixels. One in a thousand may differ by more than 8: 160 × 90 × 4 =
  // 57600 channels allow 57.
  size_t differing = 0;
  for (size_t i = 0; i < expected.rgba.size(); ++i)
    if (std::abs(expected.rgba[i] - got.rgba[i]) > 8) ++differing;
  EXPECT_LE(differing, expected.rgba.size() / 1000) << "channels differing by more than 8";
}

// Two instances of different sizes live at once, and one of them is destroyed and recreated while
// the other keeps drawing.
TEST_F(PluginFrames, InstancesComeAndGoSideBySide) {
  auto first = Instantiate({96, 54});
  auto second = Instantiate({64, 64});
  ASSERT_TRUE(first && second);
  ExpectDefaults(*plugin, *first);
  // Frames alternate between the instances, two each from 0 and then from 0.5, so any state shared
  // between instances would show.
  for (double start : {0.0, 0.5}) {
    RunDemoFrames(*first, 96, 54, start, 2);
    RunDemoFrames(*second, 64, 64, start, 2);
  }
  EXPECT_TRUE(first->Deinstantiate());
  // The second instance must go on drawing after the first is gone. Its last frame here is at 1 +
  // 1/30.
  first.reset();
  RunDemoFrames(*second, 64, 64, 1.0, 2);
  ExpectFigureWithArcs(second->ReadOutput(), host::DemoFigure(64, 64, 1.0 + 1.0 / 30.0));

  // An instance created after another was destroyed must start again from the defaults.
  first = Instantiate({96, 54});
  ASSERT_TRUE(first);
  ExpectDefaults(*plugin, *first);
  RunDemoFrames(*first, 96, 54, 0.0, 2);
  ExpectFigureWithArcs(first->ReadOutput(), host::DemoFigure(96, 54, 1.0 / 30.0));
  EXPECT_TRUE(first->Deinstantiate());
  EXPECT_TRUE(second->Deinstantiate());
}

TEST_F(PluginFrames, FollowsAResize) {
  auto instance = Instantiate({96, 54});
  ASSERT_TRUE(instance);
  RunDemoFrames(*instance, 96, 54, 0.0, 2);
  // The viewport turns portrait while the input stays 96 × 54. Times continue from 2/30, so the
  // last frame compared is at 3/30.
  ASSERT_TRUE(instance->Resize(54, 96));
  RunDemoFrames(*instance, 96, 54, 2.0 / 30.0, 2);
  const Image output = instance->ReadOutput();
  EXPECT_EQ(output.width, 54);
  EXPECT_EQ(output.height, 96);
  ExpectFigureWithArcs(output, host::DemoFigure(96, 54, 3.0 / 30.0));
}

// A keyed figure that moves and then stands still is, once the smoothing has had its frames and
// with neither arcs nor inertia, exactly the input: nothing of the movement is left anywhere.
TEST_F(PluginFrames, AFigureThatStopsIsDrawnExactlyAsItStands) {
  constexpr int kWidth = 96;
  constexpr int kHeight = 54;
  constexpr int kMovingFrames = 16;
  constexpr int kStillFrames = 24;
  auto instance = Instantiate({kWidth, kHeight});
  ASSERT_TRUE(instance);
  ASSERT_TRUE(instance->SetParameter("Intensity", 0.0f));
  ASSERT_TRUE(instance->SetParameter("Inertia", 0.0f));
  // stop is the time of the sixteenth and last moving frame, 15/30. From then on the source
  // returns the same picture.
  const double stop = (kMovingFrames - 1) / 30.0;
  const auto source = [&](double time) {
    return host::DemoFigure(kWidth, kHeight, std::min(time, stop));
  };
  // Runs after every frame: it checks GL errors and always lets the run continue.
  const auto accepted = [&](const host::PluginInstance&, double) {
    ExpectNoGlErrors();
    return true;
  };
  // Forty frames at 30 a second from time 0: 16 moving and then 24 still.
  ASSERT_TRUE(host::RunFrames(*instance, source,
                              host::FrameTimes(0.0, 30.0, kMovingFrames + kStillFrames), accepted));
  const Image expected = host::DemoFigure(kWidth, kHeight, stop);
  const Image got = instance->ReadOutput();
  int differing = 0;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      // All four channels must match exactly; there is no tolerance.
      if (std::equal(got.Pixel(x, y), got.Pixel(x, y) + 4, expected.Pixel(x, y))) continue;
      // Only the first four differing pixels are reported in detail. The unary plus prints the
      // bytes as numbers rather than characters.
      if (++differing <= 4)
        ADD_FAILURE() << "pixel (" << x << ", " << y << ") is (" << +got.Pixel(x, y)[0] << ", "
                      << +got.Pixel(x, y)[1] << ", " << +got.Pixel(x, y)[2] << ", "
                      << +got.Pixel(x, y)[3] << "), the input (" << +expected.Pixel(x, y)[0] << ", "
                      << +expected.Pixel(x, y)[1] << ", " << +expected.Pixel(x, y)[2] << ", "
                      << +expected.Pixel(x, y)[3] << ")";
    }
  }
  EXPECT_EQ(differing, 0) << "pixels that differ from the still input";
}

// The 3D step after the effect lights a rim tube along the outline, on top of the effect's own
// relief; the output must stay valid premultiplied colour exactly, not just within rounding.
TEST_F(PluginFrames, ReliefKeepsTheOutputValidPremultiplied) {
  // Float output lets the validity check run with a tolerance of 0, without 8-bit rounding hiding
  // small excesses.
  InstanceOptions options{96, 54};
  options.floatOutput = true;
  auto instance = Instantiate(options);
  ASSERT_TRUE(instance);
  double time = 0.0;
  // Six Studio_3D values by three Volume_3D values give 18 settings of three frames each. 0.002
  // sits just above zero, and time keeps advancing across all of them.
  for (float studio : {0.0f, 0.002f, 0.25f, 0.5f, 0.75f, 1.0f}) {
    for (float volume : {0.0f, 0.5f, 1.0f}) {
      SCOPED_TRACE(::testing::Message() << "Studio_3D " << studio << ", Volume_3D " << volume);
      ASSERT_TRUE(instance->SetParameter("Studio_3D", studio));
      ASSERT_TRUE(instance->SetParameter("Volume_3D", volume));
      for (int frame = 0; frame < 3; ++frame) {
        ASSERT_TRUE(instance->SetTime(time += 1.0 / 30.0));
        ASSERT_TRUE(instance->Process(host::DemoFigure(96, 54, time)));
        EXPECT_TRUE(IsValidPremultiplied(instance->ReadOutputFloat(), 0.0));
      }
    }
  }
}

TEST_F(PluginFrames, HostileValuesKeepThePictureValid) {
  InstanceOptions options{64, 36};
  options.floatOutput = true;
  auto instance = Instantiate(options);
  ASSERT_TRUE(instance);
  // Covers NaN, both infinities, huge values of both signs, values outside 0..1 and a value near
  // zero.
  const float values[] = {std::numeric_limits<float>::quiet_NaN(),
                          std::numeric_limits<float>::infinity(),
                          -std::numeric_limits<float>::infinity(),
                          -1e30f,
                          1e30f,
                          -1.0f,
                          2.0f,
                          1e-30f};
  const Image input = host::DemoFigure(64, 36, 0.25);
  double time = 0.0;
  for (float value : values) {
    SCOPED_TRACE(::testing::Message() << "every parameter at " << value);
    // Writes the value to indices 0 through 20, one per parameter in the info test's table of 21.
    // Whether the plugin accepts each write is not checked.
    for (FFUInt32 index = 0; index < 21; ++index) instance->SetParameter(index, value);
    for (int frame = 0; frame < 2; ++frame) {
      ASSERT_TRUE(instance->SetTime(time += 1.0 / 30.0));
      ASSERT_TRUE(instance->Process(input));
      // The picture must stay valid premultiplied colour within 1e-4 whatever the parameters hold.
      EXPECT_TRUE(IsValidPremultiplied(instance->ReadOutputFloat(), 1e-4));
    }
  }
  // The same values are fed as time, tempo and bar phase. Those calls' results are unchecked; only
  // Process must succeed and the picture stay valid.
  for (float value : values) {
    SCOPED_TRACE(::testing::Message() << "time, tempo and bar phase at " << value);
    instance->SetTime(value);
    instance->SetBeat(value, value);
    ASSERT_TRUE(instance->Process(input));
    EXPECT_TRUE(IsValidPremultiplied(instance->ReadOutputFloat(), 1e-4));
  }
}

TEST_F(PluginFrames, ValuesAreClampedToTheirRangeAndShownAsTheHostDisplaysThem) {
  auto instance = Instantiate(InstanceOptions{64, 36});
  ASSERT_TRUE(instance);
  // Reads the stored value by name through the raw call. Dereferencing ParameterIndex assumes the
  // name exists.
  const auto value = [&](const char* name) {
    return host::FloatOf(
        instance->Call(ffcode::kGetParameter, host::MixedUInt(*plugin->ParameterIndex(name))));
  };
  // The display text comes back as a pointer inside FFMixed. A null pointer becomes "(null)", so
  // the comparison fails readably instead of building a string from null.
  const auto display = [&](const char* name) {
    const auto* text = static_cast<const char*>(host::PointerOf(instance->Call(
        ffcode::kGetParameterDisplay, host::MixedUInt(*plugin->ParameterIndex(name)))));
    return std::string(text ? text : "(null)");
  };
  const struct {
    const char* name;
    float set;
    float stored;
  } clamped[] = {{"Intensity", 9.0f, 4.0f}, {"Intensity", -1.0f, 0.0f}, {"Material", 50.0f, 11.0f}};
  for (const auto& c : clamped) {
    ASSERT_TRUE(instance->SetParameter(c.name, c.set)) << c.name;
    EXPECT_EQ(value(c.name), c.stored) << c.name << " set to " << c.set;
  }
  const struct {
    const char* name;
    float set;
    const char* shown;
  } shown[] = {
      {"Material", 9.0f, "Corvas"}, {"Render_Scale", 3.0f, "50%"}, {"Intensity", 1.25f, "1.250"}};
  for (const auto& c : shown) {
    ASSERT_TRUE(instance->SetParameter(c.name, c.set)) << c.name;
    EXPECT_EQ(display(c.name), c.shown) << c.name << " at " << c.set;
  }
}

}  // namespace
}  // namespace zc::test
