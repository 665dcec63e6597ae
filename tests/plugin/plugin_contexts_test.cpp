// Hosts that call without the instance's GL context current: none at all, or a new one that
// replaced it. The plugin's names mean nothing there, so it leaves GL alone.
#include <memory>
#include <string>

#include "host/core/GlObjects.h"
#include "tests/plugin/PluginFixture.h"

namespace zc::test {
namespace {

using host::MixedPointer;
using host::MixedUInt;

class PluginContexts : public PluginGlTest {
 protected:
  // A new context made before the old one goes, so the two never share a handle.
  void ReplaceContext() {
    std::string error;
    host::HeadlessContext::Options options;
    options.debug = true;
    auto replacement = host::HeadlessContext::Create(options, &error);
    ASSERT_TRUE(replacement) << error;
    context.swap(replacement);
  }
};

// Instantiating with no context would also load GL with nothing to load from, for good.
TEST_F(PluginContexts, InstantiatingWithNoContextCurrentFailsAndSpoilsNothing) {
  host::HeadlessContext::ReleaseCurrent();
  FFViewport viewport{0, 0, 64, 36};
  EXPECT_TRUE(IsFailure(plugin->Call(ffcode::kInstantiateGL, MixedPointer(&viewport))));
  ASSERT_TRUE(context->MakeCurrent());
  auto instance = Instantiate({64, 36});
  ASSERT_TRUE(instance);
  RunDemoFrames(*instance, 64, 36, 0.0, 2);
}

// The old instance's names are the new context's objects: a frame or a release that used them
// would draw with or delete the new instance's objects.
TEST_F(PluginContexts, AnInstanceOfAReplacedContextLeavesTheNewOneAlone) {
  auto old = Instantiate({64, 36});
  ASSERT_TRUE(old);
  RunDemoFrames(*old, 64, 36, 0.0, 2);
  void* oldId = old->Id();
  old->Abandon();
  old.reset();
  ReplaceContext();
  ASSERT_FALSE(HasFatalFailure());

  auto fresh = Instantiate({64, 36});
  ASSERT_TRUE(fresh);
  RunDemoFrames(*fresh, 64, 36, 0.0, 2);
  const host::GlObjectNames before = host::LiveGlObjects();
  FFTexture input{64, 36, 64, 36, 0};
  FFTexture* inputs[] = {&input};
  FFProcessOpenGL frame{1, inputs, 0};
  EXPECT_TRUE(IsFailure(plugin->Call(ffcode::kProcessOpenGL, MixedPointer(&frame), oldId)));
  EXPECT_EQ(plugin->Call(ffcode::kDeinstantiateGL, MixedUInt(0), oldId).UIntValue, FF_SUCCESS);
  EXPECT_EQ(host::LiveGlObjects(), before);
  // A deleted vertex array or texture of the new instance would show as a GL error here.
  RunDemoFrames(*fresh, 64, 36, 1.0, 2);
}

}  // namespace
}  // namespace zc::test
