// The plugin linked into the test process and driven through its dispatcher exactly as a host
// drives plugMain, so a test can also look inside an instance.
#pragma once

#include <memory>
#include <string>

#include "framework/FXBase.h"
#include "host/core/PluginInstance.h"
#include "host/core/PluginLibrary.h"
#include "plugin/ffgl/Dispatcher.h"
#include "tests/support/GlTest.h"

namespace zc::test {

class InProcessPluginTest : public GlTest {
 protected:
  void SetUp() override {
    GlTest::SetUp();
    std::string error;
    plugin = host::PluginLibrary::FromEntryPoints(&ffgl::Dispatch, &ffgl::SetLogCallback, &error);
    ASSERT_TRUE(plugin) << error;
  }

  void TearDown() override {
    plugin.reset();
    GlTest::TearDown();
  }

  std::unique_ptr<host::PluginInstance> Instantiate(int width, int height) {
    host::InstanceOptions options;
    options.width = width;
    options.height = height;
    std::string error;
    auto instance = host::PluginInstance::Create(*plugin, options, &error);
    EXPECT_TRUE(instance) << error;
    return instance;
  }

  static const FXBase& Effect(const host::PluginInstance& instance) {
    return *static_cast<const FXBase*>(static_cast<CFFGLPlugin*>(instance.Id()));
  }

  std::unique_ptr<host::PluginLibrary> plugin;
};

}  // namespace zc::test
