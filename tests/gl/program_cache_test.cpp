/*
 * Tests the cache that lets FFGLShader objects share linked programs. In one context, shaders
 * compiled from the same sources get the same GL program, reference-counted per context and key,
 * and the program is deleted only when its last holder releases it. Each context keeps its own
 * entries. An entry whose program name has been deleted is not reused. A failed compile adds
 * nothing.
 */
#include <gtest/gtest.h>

#include <string>

#include "plugin/ffgl/Platform.h"
#include "plugin/ffgl/ProgramCache.h"
#include "plugin/ffgl/Shader.h"
#include "tests/support/GlTest.h"

namespace {

constexpr char kVertex[] = R"(#version 410 core
layout(location = 0) in vec4 vPosition;
void main() { gl_Position = vPosition; }
)";
constexpr char kFragment[] = R"(#version 410 core
out vec4 fragColor;
uniform float level;
void main() { fragColor = vec4(level); }
)";
constexpr char kBrokenFragment[] = R"(#version 410 core
out vec4 fragColor;
void main() { fragColor = undefinedThing; }
)";

std::string Key() {
  // The key that Compile(kVertex, kFragment) registers: no geometry stage and no varyings.
  return ffglex::ProgramCacheKey(kVertex, nullptr, kFragment, {});
}

class ProgramCacheTest : public zc::test::GlTest {};

TEST_F(ProgramCacheTest, KeyJoinsStagesAndVaryingsWithSeparators) {
  // Each stage is followed by \x01, with a null stage left empty, and each varying by \x02. The
  // literal is split so that a hex escape cannot swallow a following f, a or b.
  EXPECT_EQ(ffglex::ProgramCacheKey("v", nullptr, "f", {"a", "b"}), std::string("v\x01\x01"
                                                                                "f\x01"
                                                                                "a\x02"
                                                                                "b\x02"));
  EXPECT_EQ(ffglex::ProgramCacheKey("v", "g", nullptr, {}), std::string("v\x01g\x01\x01"));
}

TEST_F(ProgramCacheTest, SameSourcesInOneContextShareOneProgramUntilTheLastRelease) {
  // Other tests may leave entries behind, so sizes are compared with this starting value.
  const std::size_t before = ffglex::ProgramCacheSize();
  ffglex::FFGLShader first;
  ffglex::FFGLShader second;
  ASSERT_TRUE(first.Compile(kVertex, kFragment));
  ASSERT_TRUE(second.Compile(kVertex, kFragment));
  EXPECT_EQ(first.GetGLID(), second.GetGLID());
  EXPECT_EQ(ffglex::ProgramCacheSize(), before + 1);
  void* here = ffglex::CurrentContextHandle();
  EXPECT_EQ(ffglex::ProgramCacheReferences(here, Key()), 2);

  const GLuint program = first.GetGLID();
  first.FreeGLResources();
  EXPECT_FALSE(first.IsReady());
  // The program outlives the first release because the second shader still holds a reference.
  EXPECT_TRUE(glIsProgram(program));
  EXPECT_EQ(ffglex::ProgramCacheReferences(here, Key()), 1);
  // The survivor still draws with its program.
  glUseProgram(second.GetGLID());
  second.Set("level", 0.5f);
  glUseProgram(0);

  second.FreeGLResources();
  EXPECT_FALSE(glIsProgram(program));
  EXPECT_EQ(ffglex::ProgramCacheSize(), before);
  // A shader that has already been released holds no reference, so releasing it again leaves the
  // cache unchanged.
  second.FreeGLResources();  // a second release changes nothing
  EXPECT_EQ(ffglex::ProgramCacheSize(), before);
}

TEST_F(ProgramCacheTest, DifferentContextsGetTheirOwnPrograms) {
  ffglex::FFGLShader inFirst;
  ASSERT_TRUE(inFirst.Compile(kVertex, kFragment));
  void* firstContext = ffglex::CurrentContextHandle();

  std::string error;
  zc::host::HeadlessContext::Options options;
  // The debug option collects GL messages, which TakeErrors must return empty at the end.
  options.debug = true;
  auto other = zc::host::HeadlessContext::Create(options, &error);
  ASSERT_TRUE(other) << error;
  ffglex::FFGLShader inSecond;
  ASSERT_TRUE(inSecond.Compile(kVertex, kFragment));
  void* secondContext = ffglex::CurrentContextHandle();
  // Creating the headless context made it current, so the second compile belongs to a different
  // context handle.
  ASSERT_NE(firstContext, secondContext);
  EXPECT_EQ(ffglex::ProgramCacheReferences(firstContext, Key()), 1);
  EXPECT_EQ(ffglex::ProgramCacheReferences(secondContext, Key()), 1);
  inSecond.FreeGLResources();
  EXPECT_TRUE(other->TakeErrors().empty());
  other.reset();

  // Once the other context is destroyed, the fixture's context must be current again before
  // inFirst is released.
  ASSERT_TRUE(context->MakeCurrent());
  EXPECT_EQ(ffglex::ProgramCacheReferences(firstContext, Key()), 1);
  inFirst.FreeGLResources();
}

TEST_F(ProgramCacheTest, AnEntryWhoseProgramIsGoneIsPassedOver) {
  ffglex::FFGLShader stale;
  ASSERT_TRUE(stale.Compile(kVertex, kFragment));
  // As when a context handle is reused after its context died: the name is no program now.
  glDeleteProgram(stale.GetGLID());

  ffglex::FFGLShader fresh;
  ASSERT_TRUE(fresh.Compile(kVertex, kFragment));
  EXPECT_TRUE(glIsProgram(fresh.GetGLID()));
  // The stale entry is passed over, so the fresh compile holds a new live program with a count of
  // 1.
  EXPECT_EQ(ffglex::ProgramCacheReferences(ffglex::CurrentContextHandle(), Key()), 1);
  fresh.FreeGLResources();
  stale.FreeGLResources();
}

TEST_F(ProgramCacheTest, AFailedCompileLeavesTheCacheAsItWasAndReportsTheError) {
  const std::size_t before = ffglex::ProgramCacheSize();
  ffglex::FFGLShader shader;
  // Captures stderr to check that the compiler's error is printed.
  testing::internal::CaptureStderr();
  EXPECT_FALSE(shader.Compile(kVertex, kBrokenFragment));
  const std::string printed = testing::internal::GetCapturedStderr();
  EXPECT_NE(printed.find("Fragment Shader error:"), std::string::npos) << printed;
  EXPECT_FALSE(shader.IsReady());
  EXPECT_EQ(ffglex::ProgramCacheSize(), before);
  EXPECT_FALSE(shader.Compile(kVertex, nullptr));
  EXPECT_FALSE(shader.Compile("", kFragment));
  // After the failed compiles, the same shader object can still compile successfully.
  EXPECT_TRUE(shader.Compile(kVertex, kFragment));
  shader.FreeGLResources();
  EXPECT_EQ(ffglex::ProgramCacheSize(), before);
}

}  // namespace
