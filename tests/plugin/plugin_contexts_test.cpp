// Hosts that call without the instance's GL context current: none at all, or a new one that
// replaced it. The plugin's names mean nothing there, so it leaves GL alone.
#include <memory>
#include <string>
#include <vector>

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

// A release made with another context current cannot delete there; the instance's names are
// owed to its own context, which deletes them at its next frame or instantiate of any instance.
// Whatever an instance still in use shares with it stays.
TEST_F(PluginContexts, AReleaseFromAnotherContextIsDeletedAtTheNextCallOnItsOwn) {
  const host::GlObjectNames hostHad = host::LiveGlObjects();
  for (const bool nextIsFrame : {true, false}) {
    SCOPED_TRACE(nextIsFrame ? "a frame next" : "an instantiate next");
    auto stays = Instantiate({64, 36});
    ASSERT_TRUE(stays);
    // Long enough for every program built over later frames.
    RunDemoFrames(*stays, 64, 36, 0.0, 10);
    const host::GlObjectNames withOne = host::LiveGlObjects();
    auto leaves = Instantiate({64, 36});
    ASSERT_TRUE(leaves);
    ASSERT_TRUE(leaves->SetParameter("Render_Scale", 3.0f));
    RunDemoFrames(*leaves, 64, 36, 0.0, 2);
    {
      std::string error;
      host::HeadlessContext::Options options;
      options.debug = true;
      auto other = host::HeadlessContext::Create(options, &error);
      ASSERT_TRUE(other) << error;
      EXPECT_TRUE(leaves->Deinstantiate());
      EXPECT_TRUE(other->TakeErrors().empty());
    }
    ASSERT_TRUE(context->MakeCurrent());
    leaves.reset();  // the host's own objects for it
    EXPECT_NE(host::LiveGlObjects(), withOne) << "deleted on the wrong context";
    if (nextIsFrame) {
      RunDemoFrames(*stays, 64, 36, 1.0, 1);
    } else {
      auto passing = Instantiate({64, 36});
      ASSERT_TRUE(passing);
      EXPECT_TRUE(passing->Deinstantiate());
    }
    EXPECT_EQ(host::LiveGlObjects(), withOne);
    RunDemoFrames(*stays, 64, 36, 2.0, 1);
    stays.reset();
    EXPECT_EQ(host::LiveGlObjects(), hostHad);
  }
}

// The number of compiler threads is a setting of the host's context like any other.
TEST_F(PluginContexts, TheHostsCompilerThreadsAreLeftAsItSetThem) {
  if (!GLEW_KHR_parallel_shader_compile) GTEST_SKIP() << "no KHR_parallel_shader_compile";
  glMaxShaderCompilerThreadsKHR(2);
  auto instance = Instantiate({64, 36});
  ASSERT_TRUE(instance);
  RunDemoFrames(*instance, 64, 36, 0.0, 10);
  GLint threads = 0;
  glGetIntegerv(GL_MAX_SHADER_COMPILER_THREADS_KHR, &threads);
  EXPECT_EQ(threads, 2);
  glMaxShaderCompilerThreadsKHR(0xFFFFFFFFu);
}

}  // namespace
}  // namespace zc::test
