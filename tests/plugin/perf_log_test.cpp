#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <regex>
#include <string>
#include <thread>

#include "host/media/DemoFigure.h"
#include "tests/plugin/PluginFixture.h"
#include "tests/support/FakePerfLogSystem.h"

namespace {

using zc::test::ReadFile;
using zc::test::TemporaryFolder;

// Points the settings folders at a temporary home: the plugin reads HOME (and the Windows
// variables, cleared here) when it first builds its folder list, after it is loaded.
class PerfLogThroughPlugMain : public zc::test::GlTest {
 protected:
  void SetUp() override {
    GlTest::SetUp();
    ASSERT_FALSE(home.path.empty());
    for (const char* name : {"HOME", "OneDrive", "USERPROFILE", "PUBLIC", "FX_PERF"}) {
      const char* value = std::getenv(name);
      saved.push_back({name, value ? std::optional<std::string>(value) : std::nullopt});
      unsetenv(name);
    }
    setenv("HOME", home.path.c_str(), 1);
  }

  void TearDown() override {
    for (const auto& [name, value] : saved) {
      if (value)
        setenv(name.c_str(), value->c_str(), 1);
      else
        unsetenv(name.c_str());
    }
    GlTest::TearDown();
  }

  TemporaryFolder home;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved;
};

// One line of the log as the plugin writes it for a 64x48 output.
const std::regex kLine(
    "[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}  Zem Corva {12}64x48 {4}scale 100%  "
    "+[0-9]+\\.[0-9] fps  gpu +(-1\\.00|[0-9]+\\.[0-9]{2}) ms \\(max +[0-9]+\\.[0-9]{2}\\)  "
    "cpu +[0-9]+\\.[0-9]{2} ms \\(max +[0-9]+\\.[0-9]{2}\\)\n");

std::unique_ptr<zc::host::PluginInstance> Instantiate(const zc::host::PluginLibrary& plugin) {
  zc::host::InstanceOptions options;
  options.width = 64;
  options.height = 48;
  std::string error;
  auto instance = zc::host::PluginInstance::Create(plugin, options, &error);
  EXPECT_TRUE(instance) << error;
  return instance;
}

TEST_F(PerfLogThroughPlugMain, TheMarkerMakesTheInstanceAppendAWellFormedLine) {
  const std::filesystem::path folder = home.path / "Documents" / "ZemFX";
  std::filesystem::create_directories(folder);

  std::unique_ptr<zc::host::PluginLibrary> plugin = zc::test::LoadPluginUnderTest();
  ASSERT_TRUE(plugin);
  auto instance = Instantiate(*plugin);
  ASSERT_TRUE(instance);
  const zc::host::Image input = zc::host::DemoFigure(64, 48, 0.0);
  // A first frame with the log still off: it compiles what a first frame compiles, which can
  // take seconds without a shader cache. The switch is looked at again 3 s later.
  ASSERT_TRUE(instance->Process(input));
  zc::test::Touch(folder / "perf_on");
  std::this_thread::sleep_for(std::chrono::milliseconds(3100));
  for (int frame = 0; frame < 3; ++frame) {
    ASSERT_TRUE(instance->SetTime(frame / 30.0));
    ASSERT_TRUE(instance->Process(input));
  }
  EXPECT_FALSE(std::filesystem::exists(folder / "perf.log")) << "a line before 5 s";
  // The log runs on the steady clock, so the period has to pass for real.
  std::this_thread::sleep_for(std::chrono::milliseconds(5100));
  ASSERT_TRUE(instance->SetTime(0.1));
  ASSERT_TRUE(instance->Process(input));
  instance.reset();
  plugin.reset();

  const std::string log = ReadFile(folder / "perf.log");
  EXPECT_TRUE(std::regex_match(log, kLine)) << "perf.log: \"" << log << "\"";
}

// No HOME and none of the Windows variables: no settings folder at all.
TEST_F(PerfLogThroughPlugMain, WithoutAnySettingsFolderTheVariableLogsToTheCurrentDirectory) {
  unsetenv("HOME");
  setenv("FX_PERF", "1", 1);
  const std::filesystem::path cwd = home.path / "cwd";
  std::filesystem::create_directory(cwd);
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(cwd);

  std::unique_ptr<zc::host::PluginLibrary> plugin = zc::test::LoadPluginUnderTest();
  ASSERT_TRUE(plugin);
  auto instance = Instantiate(*plugin);
  ASSERT_TRUE(instance);
  const zc::host::Image input = zc::host::DemoFigure(64, 48, 0.0);
  const auto start = std::chrono::steady_clock::now();
  for (int frame = 0; std::chrono::steady_clock::now() - start < std::chrono::seconds(7); ++frame) {
    ASSERT_TRUE(instance->SetTime(frame / 30.0));
    ASSERT_TRUE(instance->Process(input));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  instance.reset();
  plugin.reset();
  std::filesystem::current_path(before);

  const std::string log = ReadFile(cwd / "perf.log");
  EXPECT_TRUE(std::regex_match(log, kLine)) << "./perf.log: \"" << log << "\"";
}

}  // namespace
