/*
 * Loads the plugin with FX_PASS_TIMES set to a value, left empty or unset, then runs demo-figure
 * frames on a 64x48 instance while capturing standard error. It checks the per-pass timing line
 * the plugin prints. StandardErrorOfFrames sets the variable only around LoadPluginUnderTest,
 * because the plugin reads it at load time.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "host/media/DemoFigure.h"
#include "tests/plugin/PluginFixture.h"

namespace {

int CountOccurrences(const std::string& text, const std::string& what) {
  int count = 0;
  // Searching again from one past each match also counts overlapping matches.
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++count;
  return count;
}

// Loads the plugin with FX_PASS_TIMES as given (null: unset), since it is read at load time,
// and returns what the given number of frames printed on standard error.
std::string StandardErrorOfFrames(const char* passTimes, int frames) {
  if (passTimes)
    setenv("FX_PASS_TIMES", passTimes, 1);
  else
    unsetenv("FX_PASS_TIMES");
  std::unique_ptr<zc::host::PluginLibrary> plugin = zc::test::LoadPluginUnderTest();
  // Cleared at once so no later load in the process sees it.
  unsetenv("FX_PASS_TIMES");
  if (!plugin) return {};
  zc::host::InstanceOptions options;
  options.width = 64;
  options.height = 48;
  std::string error;
  auto instance = zc::host::PluginInstance::Create(*plugin, options, &error);
  EXPECT_TRUE(instance) << error;
  if (!instance) return {};
  testing::internal::CaptureStderr();
  for (int frame = 0; frame < frames; ++frame) {
    instance->SetTime(frame / 30.0);
    EXPECT_TRUE(instance->Process(zc::host::DemoFigure(64, 48, frame / 30.0)));
  }
  return testing::internal::GetCapturedStderr();
}

class PassTimer : public zc::test::GlTest {};

TEST_F(PassTimer, ReportsEveryThirtiethFrameWhenSwitchedOnEvenByAnEmptyValue) {
  // 59 frames reach the thirtieth frame but not the sixtieth, so a report every thirtieth frame
  // prints exactly once.
  const std::string printed = StandardErrorOfFrames("", 59);
  EXPECT_EQ(CountOccurrences(printed, "passes ms:"), 1) << printed;
  for (const char* label : {"passes ms: stab ", " fields ", " hist ", " pre ", " state ", " main ",
                            " blit ", " debris "})
    EXPECT_NE(printed.find(label), std::string::npos) << label << " missing in " << printed;
  EXPECT_EQ(printed.back(), '\n');
}

TEST_F(PassTimer, PrintsNothingWhenNotSet) {
  EXPECT_EQ(StandardErrorOfFrames(nullptr, 60), "");
}

}  // namespace
