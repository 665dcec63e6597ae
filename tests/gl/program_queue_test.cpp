// Programs built over later frames: one a call, never waiting where the driver builds in the
// background, a failed one dropped and left empty.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "plugin/ffgl/ProgramCache.h"
#include "plugin/ffgl/ProgramQueue.h"
#include "plugin/ffgl/Shader.h"
#include "tests/support/GlTest.h"

namespace {

constexpr char kVertex[] = R"(#version 410 core
layout(location = 0) in vec4 vPosition;
void main() { gl_Position = vPosition; }
)";
// Distinct texts, so that no other test's program is a cache hit.
std::string Fragment(int index) {
  return "#version 410 core\nout vec4 fragColor;\nvoid main() { fragColor = vec4(" +
         std::to_string(index) + ".0 / 7.0); }\n";
}
constexpr char kBroken[] = R"(#version 410 core
out vec4 fragColor;
void main() { fragColor = notDeclared; }
)";

// Stands in for the driver's glGetProgramiv: a program still being built, and every state
// asked for noted.
struct BusyDriver {
  static inline PFNGLGETPROGRAMIVPROC real = nullptr;
  static inline std::vector<GLenum> asked;
  static void GLAPIENTRY GetProgramiv(GLuint program, GLenum name, GLint* value) {
    asked.push_back(name);
    if (name == GL_COMPLETION_STATUS_KHR)
      *value = GL_FALSE;
    else
      real(program, name, value);
  }
  BusyDriver() {
    asked.clear();
    real = glGetProgramiv;
    glGetProgramiv = &GetProgramiv;
  }
  ~BusyDriver() { glGetProgramiv = real; }
  BusyDriver(const BusyDriver&) = delete;
  BusyDriver& operator=(const BusyDriver&) = delete;
};

class ProgramQueueTest : public zc::test::GlTest {
 protected:
  void TearDown() override {
    ffglex::ForceSerialCompile(false);
    for (ffglex::FFGLShader& shader : shaders) shader.FreeGLResources();
    GlTest::TearDown();
  }
  int Ready() const {
    int ready = 0;
    for (const ffglex::FFGLShader& shader : shaders) ready += shader.IsReady() ? 1 : 0;
    return ready;
  }
  ffglex::FFGLShader shaders[3];
};

TEST_F(ProgramQueueTest, LlvmpipeBuildsInTheBackgroundAndSerialIsForcedForTests) {
  EXPECT_TRUE(ffglex::ParallelCompileOffered());
  ffglex::ForceSerialCompile(true);
  EXPECT_FALSE(ffglex::ParallelCompileOffered());
}

// Without background building each call compiles exactly one program; with it the program
// begun on one call is taken up on the next, while the next begins.
TEST_F(ProgramQueueTest, EachCallBuildsOneProgram) {
  for (const bool serial : {true, false}) {
    SCOPED_TRACE(serial ? "serial" : "parallel");
    ffglex::ForceSerialCompile(serial);
    ffglex::ProgramQueue queue;
    const std::size_t cached = ffglex::ProgramCacheSize();
    for (int index = 0; index < 3; ++index)
      queue.Add(shaders[index], kVertex, Fragment(index + (serial ? 0 : 3)));
    EXPECT_EQ(Ready(), 0) << "adding builds nothing";
    EXPECT_EQ(ffglex::ProgramCacheSize(), cached);
    for (int call = 1; call <= 3; ++call) {
      queue.Advance();
      EXPECT_EQ(ffglex::ProgramCacheSize(), cached + static_cast<std::size_t>(call));
      EXPECT_EQ(Ready(), serial ? call : call - 1);
    }
    queue.Advance();
    EXPECT_EQ(Ready(), 3);
    EXPECT_EQ(queue.Size(), 0u);
    for (ffglex::FFGLShader& shader : shaders) shader.FreeGLResources();
  }
}

TEST_F(ProgramQueueTest, WhileTheDriverIsBuildingACallAsksOnlyWhetherItIsDoneAndBeginsNoMore) {
  ffglex::ProgramQueue queue;
  queue.Add(shaders[0], kVertex, Fragment(6));
  queue.Add(shaders[1], kVertex, Fragment(7));
  {
    BusyDriver busy;
    for (int call = 0; call < 3; ++call) queue.Advance();
    EXPECT_TRUE(shaders[0].IsBuilding());
    EXPECT_FALSE(shaders[1].IsBuilding() || shaders[1].IsReady());
    EXPECT_EQ(BusyDriver::asked, std::vector<GLenum>(2, GL_COMPLETION_STATUS_KHR));
  }
  queue.Advance();
  EXPECT_TRUE(shaders[0].IsReady());
  EXPECT_TRUE(shaders[1].IsBuilding() || shaders[1].IsReady());
}

TEST_F(ProgramQueueTest, AProgramThatFailsIsDroppedLeftEmptyAndTheNextOneIsBuilt) {
  const std::size_t cached = ffglex::ProgramCacheSize();
  ffglex::ProgramQueue queue;
  queue.Add(shaders[0], kVertex, kBroken);
  queue.Add(shaders[1], kVertex, Fragment(8));
  testing::internal::CaptureStderr();
  for (int call = 0; call < 4; ++call) queue.Advance();
  const std::string printed = testing::internal::GetCapturedStderr();
  EXPECT_NE(printed.find("Fragment Shader error:"), std::string::npos) << printed;
  EXPECT_FALSE(shaders[0].IsReady() || shaders[0].IsBuilding());
  EXPECT_TRUE(shaders[1].IsReady());
  EXPECT_EQ(queue.Size(), 0u);
  EXPECT_EQ(ffglex::ProgramCacheSize(), cached + 1);
}

// A second object asking for a program still being built shares it, and sees its failure too.
TEST_F(ProgramQueueTest, AProgramBeingBuiltIsSharedOutcomeAndAll) {
  const std::size_t cached = ffglex::ProgramCacheSize();
  for (const bool broken : {true, false}) {
    const std::string text = broken ? std::string(kBroken) : Fragment(9);
    ASSERT_TRUE(shaders[0].Begin(kVertex, text));
    ASSERT_TRUE(shaders[1].Adopt(kVertex, text));
    EXPECT_TRUE(shaders[1].IsBuilding());
    EXPECT_EQ(ffglex::ProgramCacheSize(), cached + 1);
    testing::internal::CaptureStderr();
    EXPECT_EQ(shaders[1].Finish(true), !broken);
    EXPECT_EQ(shaders[0].Finish(false), !broken);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(shaders[0].GetGLID(), shaders[1].GetGLID());
    EXPECT_EQ(shaders[0].IsReady(), !broken);
    shaders[0].FreeGLResources();
    shaders[1].FreeGLResources();
    EXPECT_EQ(ffglex::ProgramCacheSize(), cached);
  }
}

}  // namespace
