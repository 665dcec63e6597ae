// What the plugin tests share: the plugin under test, loaded as a host loads it, and checks
// of the pictures it draws.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "host/core/PluginInstance.h"
#include "host/core/PluginLibrary.h"
#include "host/media/DemoFigure.h"
#include "tests/support/GlTest.h"

namespace zc::test {

// The plugin library under test; each test process loads it afresh.
inline std::unique_ptr<host::PluginLibrary> LoadPluginUnderTest() {
  std::string error;
  std::unique_ptr<host::PluginLibrary> plugin = host::PluginLibrary::Load(ZC_PLUGIN_PATH, &error);
  EXPECT_TRUE(plugin) << error;
  return plugin;
}

// A failure answer exactly as hosts test it: the failure code with a zero upper half.
inline bool IsFailure(FFMixed result) {
  return reinterpret_cast<std::uintptr_t>(result.PointerValue) == FF_FAIL;
}

// Every channel finite and 0 <= rgb <= alpha <= 1, within rounding.
template <typename Channel>
::testing::AssertionResult IsValidPremultiplied(const host::BasicImage<Channel>& image,
                                                double tolerance) {
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      const Channel* pixel = image.Pixel(x, y);
      const double alpha = static_cast<double>(pixel[3]);
      const double top = std::is_floating_point<Channel>::value ? 1.0 : 255.0;
      bool valid = std::isfinite(alpha) && alpha >= -tolerance && alpha <= top + tolerance;
      for (int channel = 0; channel < 3; ++channel) {
        const double value = static_cast<double>(pixel[channel]);
        valid = valid && std::isfinite(value) && value >= -tolerance && value <= alpha + tolerance;
      }
      if (!valid)
        return ::testing::AssertionFailure()
               << "pixel (" << x << ", " << y << ") is (" << +pixel[0] << ", " << +pixel[1] << ", "
               << +pixel[2] << ", " << +pixel[3] << ")";
    }
  }
  return ::testing::AssertionSuccess();
}

// A debug GL context with the plugin under test loaded; the plugin goes before the context.
class PluginGlTest : public GlTest {
 protected:
  void SetUp() override {
    GlTest::SetUp();
    plugin = LoadPluginUnderTest();
    ASSERT_TRUE(plugin);
  }

  void TearDown() override {
    plugin.reset();
    GlTest::TearDown();
  }

  // A new instance of the plugin under test; null, failing the test, when it is refused.
  std::unique_ptr<host::PluginInstance> Instantiate(const host::InstanceOptions& options) {
    std::string error;
    std::unique_ptr<host::PluginInstance> instance =
        host::PluginInstance::Create(*plugin, options, &error);
    EXPECT_TRUE(instance) << error;
    return instance;
  }

  // Feeds the demo figure for a few frames and checks each as a host would: accepted, no GL
  // error, the host's state given back, a valid premultiplied picture.
  void RunDemoFrames(host::PluginInstance& instance, int inputWidth, int inputHeight,
                     double startTime, int frames) {
    const auto source = [&](double time) {
      return host::DemoFigure(inputWidth, inputHeight, time);
    };
    const auto check = [&](const host::PluginInstance& done, double time) {
      SCOPED_TRACE(::testing::Message() << "frame at " << time << " s");
      ExpectNoGlErrors();
      for (const std::string& change : done.StateChanges())
        ADD_FAILURE() << "host state changed: " << change;
      EXPECT_TRUE(IsValidPremultiplied(done.ReadOutput(), 0.0));
      return true;
    };
    EXPECT_TRUE(
        host::RunFrames(instance, source, host::FrameTimes(startTime, 30.0, frames), check));
  }

  std::unique_ptr<host::PluginLibrary> plugin;
};

}  // namespace zc::test
