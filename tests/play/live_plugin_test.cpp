/*
 * Tests LivePlugin reloading its library from disk. A rebuilt file replaces the running instance,
 * and parameter values carry over by name. A broken or missing file leaves the old instance
 * drawing, and the error names the file. Each test works on its own temporary copy of the built
 * plugin, with GL errors checked through the GlTest fixture.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "host/media/DemoFigure.h"
#include "host/play/LivePlugin.h"
#include "tests/support/GlTest.h"

namespace zc::host {
namespace {

class LivePluginTest : public test::GlTest {
 protected:
  void SetUp() override {
    GlTest::SetUp();
    // A file of each test's own: ctest runs the tests of this suite side by side.
    const std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    path = std::filesystem::path(::testing::TempDir()) / ("live_plugin_test_" + test + ".so");
    std::filesystem::copy_file(ZC_PLUGIN_PATH, path,
                               std::filesystem::copy_options::overwrite_existing);
  }
  void TearDown() override {
    std::filesystem::remove(path);
    GlTest::TearDown();
  }

  // A frame through the instance play shows; true when the plugin drew it.
  bool Frame(LivePlugin& plugin) {
    PluginInstance& instance = plugin.Instance();
    return instance.SetTime(0.5) &&
           instance.Process(DemoFigure(instance.Width(), instance.Height(), 0.5));
  }

  // Finds a parameter's index by name among the plugin's current parameters. When the name is
  // absent, it records a failure and returns 0 so the test can go on.
  static FFUInt32 IndexOf(const LivePlugin& plugin, const std::string& name) {
    for (const ParameterInfo& parameter : plugin.Parameters())
      if (parameter.name == name) return parameter.index;
    ADD_FAILURE() << "no parameter " << name;
    return 0;
  }

  std::filesystem::path path;
};

TEST_F(LivePluginTest, ReloadsTheRebuiltLibraryKeepingValuesByName) {
  std::string error;
  std::unique_ptr<LivePlugin> plugin = LivePlugin::Load(path.string(), 64, 36, &error);
  ASSERT_TRUE(plugin) << error;
  PluginInstance* before = &plugin->Instance();
  ASSERT_TRUE(before->SetParameter("Intensity", 0.25f));
  ASSERT_TRUE(before->SetParameter("Material", 9.0f));
  ASSERT_TRUE(Frame(*plugin));

  // Overwriting the loaded file with the built library plays the part of a rebuild before Reload
  // is asked to pick it up.
  std::filesystem::copy_file(ZC_PLUGIN_PATH, path,
                             std::filesystem::copy_options::overwrite_existing);
  ASSERT_TRUE(plugin->Reload(&error)) << error;
  PluginInstance& after = plugin->Instance();
  EXPECT_NE(&after, before) << "a new instance";
  EXPECT_EQ(after.Width(), 64);
  EXPECT_FLOAT_EQ(after.ParameterValue(IndexOf(*plugin, "Intensity")), 0.25f);
  // Material was set to 9, and the option at that value reads back as Corvas, so option values
  // carry over as well as plain numbers.
  EXPECT_EQ(after.ParameterText(IndexOf(*plugin, "Material")), "Corvas");
  EXPECT_TRUE(Frame(*plugin));
  ExpectNoGlErrors();
}

TEST_F(LivePluginTest, ABrokenRebuildLeavesTheOldLibraryRunning) {
  std::string error;
  std::unique_ptr<LivePlugin> plugin = LivePlugin::Load(path.string(), 64, 36, &error);
  ASSERT_TRUE(plugin) << error;
  ASSERT_TRUE(plugin->Instance().SetParameter("Intensity", 0.25f));

  // Truncating the file to a few text bytes leaves something that cannot load, so Reload must fail
  // and keep the running instance and its values.
  std::ofstream(path, std::ios::binary | std::ios::trunc) << "half a library";
  EXPECT_FALSE(plugin->Reload(&error));
  EXPECT_NE(error.find(path.string()), std::string::npos) << "names the file: " << error;
  EXPECT_TRUE(Frame(*plugin)) << "the old one still draws";
  EXPECT_FLOAT_EQ(plugin->Instance().ParameterValue(IndexOf(*plugin, "Intensity")), 0.25f);

  std::filesystem::remove(path);
  EXPECT_FALSE(plugin->Reload(&error));
  EXPECT_NE(error.find("cannot open " + path.string() + ": there is no such file"),
            std::string::npos)
      << error;
  EXPECT_TRUE(Frame(*plugin));
  ExpectNoGlErrors();
}

}  // namespace
}  // namespace zc::host
