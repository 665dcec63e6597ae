// Hosts that call without the instance's GL context current: none at all, or a new one that
// replaced it. The plugin's names mean nothing there, so it leaves GL alone.
#include <EGL/egl.h>
#include <dlfcn.h>

#include <memory>
#include <string>
#include <vector>

#include "host/core/GlObjects.h"
#include "tests/plugin/PluginFixture.h"

namespace {
// Windows gives a destroyed context's handle to the next context made. The plugin is shown that
// through the host's context query, which reports `actual` under the handle `reported`.
struct ReusedHandle {
  void* actual = nullptr;
  void* reported = nullptr;
} gReusedHandle;
}  // namespace

// Exported from the test program (tests/plugin/interposed.list), so the plugin's query lands here.
extern "C" __attribute__((visibility("default"))) EGLContext eglGetCurrentContext() {
  using Query = EGLContext (*)();
  static const auto query = reinterpret_cast<Query>(dlsym(RTLD_NEXT, "eglGetCurrentContext"));
  EGLContext current = query();
  return current && current == gReusedHandle.actual ? gReusedHandle.reported : current;
}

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

// What a host has made on its context, all of it alive.
struct HostObjects {
  std::vector<GLuint> textures = std::vector<GLuint>(60);
  std::vector<GLuint> framebuffers = std::vector<GLuint>(20);
  std::vector<GLuint> programs;

  HostObjects(int width, int height) {
    glGenTextures(static_cast<GLsizei>(textures.size()), textures.data());
    for (GLuint texture : textures) {
      glBindTexture(GL_TEXTURE_2D, texture);
      glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                   nullptr);
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    glGenFramebuffers(static_cast<GLsizei>(framebuffers.size()), framebuffers.data());
    for (std::size_t i = 0; i < framebuffers.size(); ++i) {
      glBindFramebuffer(GL_FRAMEBUFFER, framebuffers[i]);
      glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, textures[i], 0);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    for (int i = 0; i < 40; ++i) programs.push_back(glCreateProgram());
  }
  ~HostObjects() {
    glDeleteFramebuffers(static_cast<GLsizei>(framebuffers.size()), framebuffers.data());
    glDeleteTextures(static_cast<GLsizei>(textures.size()), textures.data());
    for (GLuint program : programs) glDeleteProgram(program);
  }
};

// An instance whose context was destroyed, called on a new context that got the old handle:
// its names there are the host's objects, which a frame would draw with and delete.
TEST_F(PluginContexts, AnOldInstanceOnANewContextWithItsHandleIsRefusedAndDeletesNothing) {
  auto old = Instantiate({64, 36});
  ASSERT_TRUE(old);
  RunDemoFrames(*old, 64, 36, 0.0, 4);
  void* const oldId = old->Id();
  void* const oldHandle = context->NativeHandle();
  old->Abandon();
  old.reset();
  ReplaceContext();
  ASSERT_FALSE(HasFatalFailure());
  gReusedHandle = {context->NativeHandle(), oldHandle};
  {
    const HostObjects host(96, 54);
    const host::GlObjectNames before = host::LiveGlObjects();
    for (const FFViewport viewport : {FFViewport{0, 0, 64, 36}, FFViewport{0, 0, 96, 54}}) {
      SCOPED_TRACE(::testing::Message() << viewport.width << "x" << viewport.height);
      FFViewport resized = viewport;
      plugin->Call(ffcode::kResize, MixedPointer(&resized), oldId);
      FFTexture input{viewport.width, viewport.height, 96, 54, host.textures[0]};
      FFTexture* inputs[] = {&input};
      FFProcessOpenGL frame{1, inputs, host.framebuffers[1]};
      glBindFramebuffer(GL_FRAMEBUFFER, host.framebuffers[1]);
      glViewport(0, 0, static_cast<GLsizei>(viewport.width), static_cast<GLsizei>(viewport.height));
      EXPECT_TRUE(IsFailure(plugin->Call(ffcode::kProcessOpenGL, MixedPointer(&frame), oldId)));
      glBindFramebuffer(GL_FRAMEBUFFER, 0);
      EXPECT_EQ(host::LiveGlObjects(), before);
      ExpectNoGlErrors();
    }
    EXPECT_EQ(plugin->Call(ffcode::kDeinstantiateGL, MixedUInt(0), oldId).UIntValue, FF_SUCCESS);
    EXPECT_EQ(host::LiveGlObjects(), before);
    ExpectNoGlErrors();
  }
  gReusedHandle = {};
}

// A release made on another context, then an instance made and released on the first: the
// first context ends with exactly what the host made there.
TEST_F(PluginContexts, AReleaseOnAnotherContextLeavesNothingOnItsOwn) {
  const host::GlObjectNames hostHad = host::LiveGlObjects();
  auto first = Instantiate({64, 36});
  ASSERT_TRUE(first);
  RunDemoFrames(*first, 64, 36, 0.0, 4);
  {
    std::string error;
    host::HeadlessContext::Options options;
    options.debug = true;
    auto other = host::HeadlessContext::Create(options, &error);
    ASSERT_TRUE(other) << error;
    auto theirs = Instantiate({64, 36});
    ASSERT_TRUE(theirs);
    RunDemoFrames(*theirs, 64, 36, 0.0, 2);
    EXPECT_TRUE(first->Deinstantiate());
    theirs.reset();
    EXPECT_TRUE(other->TakeErrors().empty());
  }
  ASSERT_TRUE(context->MakeCurrent());
  first.reset();
  auto next = Instantiate({64, 36});
  ASSERT_TRUE(next);
  RunDemoFrames(*next, 64, 36, 0.0, 2);
  next.reset();
  EXPECT_EQ(host::LiveGlObjects(), hostHad);
}

// The number of compiler threads is a setting of the host's context like any other.
TEST_F(PluginContexts, TheHostsCompilerThreadsAreLeftAsItSetThem) {
  if (!ffglex::ExtensionOffered("GL_KHR_parallel_shader_compile"))
    GTEST_SKIP() << "no KHR_parallel_shader_compile";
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
