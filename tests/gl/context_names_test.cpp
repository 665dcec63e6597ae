// Names released with another context current are owed to their own context and deleted at its
// next call, but only where that context still holds the token it was given: a new context that
// was given a destroyed one's handle has only its own objects at those names.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/core/GlObjects.h"
#include "host/core/HeadlessGL.h"
#include "pipeline/RenderTarget.h"
#include "plugin/ffgl/ContextNames.h"
#include "plugin/ffgl/Shader.h"
#include "tests/support/GlTest.h"

namespace {

using zc::host::GlObjectNames;
using zc::host::LiveGlObjects;

class ContextNames : public zc::test::GlTest {
 protected:
  // A texture of the host's; bound once, so that it exists.
  static GLuint HostTexture() {
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glBindTexture(GL_TEXTURE_2D, 0);
    return texture;
  }

  // Releases `texture` as an instance of this context released with another one current.
  void ReleaseElsewhere(GLuint texture, const ffglex::ContextToken& token) {
    std::string error;
    zc::host::HeadlessContext::Options options;
    options.debug = true;
    auto other = zc::host::HeadlessContext::Create(options, &error);
    ASSERT_TRUE(other) << error;
    EXPECT_FALSE(ffglex::IsOwnContext(context->NativeHandle(), token));
    {
      ffglex::ForeignContextScope foreign(context->NativeHandle(), token.generation);
      ffglex::DeleteGlName(ffglex::GlNameKind::Texture, texture);
    }
    EXPECT_TRUE(other->TakeErrors().empty());
    other.reset();
    ASSERT_TRUE(context->MakeCurrent());
  }
};

// The one object of `kind` an instance's entry left in the context.
GLuint NewName(const GlObjectNames& before, const GlObjectNames& after, const char* kind) {
  std::vector<GLuint> added;
  for (GLuint name : after.at(kind))
    if (std::find(before.at(kind).begin(), before.at(kind).end(), name) == before.at(kind).end())
      added.push_back(name);
  EXPECT_EQ(added.size(), 1u) << kind;
  return added.empty() ? 0 : added.front();
}

// How the context current at the debt's payment compares with the one that made the names.
enum class Payer { kSame, kNewSharingObjects };

TEST_F(ContextNames, ADebtIsPaidWhereTheTokenIsAndForgottenWhereItIsNot) {
  for (const Payer payer : {Payer::kSame, Payer::kNewSharingObjects}) {
    SCOPED_TRACE(::testing::Message() << "payer " << static_cast<int>(payer));
    const bool same = payer == Payer::kSame;
    const GlObjectNames before = LiveGlObjects();
    void* const handle = context->NativeHandle();
    const ffglex::ContextToken token = ffglex::EnterContext();
    const GlObjectNames entered = LiveGlObjects();
    const GLuint tokenBuffer = NewName(before, entered, "buffer");
    const GLuint tokenArray = NewName(before, entered, "vertex array");
    const GLuint owed = HostTexture();
    ReleaseElsewhere(owed, token);
    EXPECT_TRUE(glIsTexture(owed)) << "deleted with another context current";
    // A context sharing objects with the old one sees its buffers, never its vertex arrays.
    if (!same) glDeleteVertexArrays(1, &tokenArray);
    EXPECT_EQ(ffglex::IsOwnContext(handle, token), same);
    ffglex::PayOwedNames();
    EXPECT_EQ(glIsTexture(owed) == GL_TRUE, !same);
    ffglex::LeaveContext(handle, token.generation);
    EXPECT_EQ(glIsBuffer(tokenBuffer) == GL_TRUE, !same) << "the token goes with the last instance";
    if (!same) {
      glDeleteTextures(1, &owed);
      glDeleteBuffers(1, &tokenBuffer);
      glDeleteVertexArrays(1, &tokenArray);
    }
    EXPECT_EQ(LiveGlObjects(), before);
    ExpectNoGlErrors();
  }
}

// A new context's own vertex array may have the token's name; its attributes are not the token's.
TEST_F(ContextNames, AVertexArrayUnderTheTokensNameIsNotTheToken) {
  void* const handle = context->NativeHandle();
  const ffglex::ContextToken token = ffglex::EnterContext();
  GLuint theirs = 0;
  glGenVertexArrays(1, &theirs);
  glBindVertexArray(theirs);
  glBindVertexArray(0);
  ffglex::ContextToken named = token;
  named.vertexArray = theirs;
  EXPECT_TRUE(ffglex::IsOwnContext(handle, token));
  EXPECT_FALSE(ffglex::IsOwnContext(handle, named));
  EXPECT_FALSE(ffglex::IsOwnContext(nullptr, token));
  glDeleteVertexArrays(1, &theirs);
  ffglex::LeaveContext(handle, token.generation);
  EXPECT_FALSE(ffglex::IsOwnContext(handle, token)) << "the token goes with the last instance";
  ExpectNoGlErrors();
}

constexpr char kVertex[] = R"(#version 410 core
layout(location = 0) in vec4 vPosition;
void main() { gl_Position = vPosition; }
)";
constexpr char kFragment[] = R"(#version 410 core
out vec4 fragColor;
void main() { fragColor = vec4(1.0); }
)";

// Programs and shared targets are kept by context handle. Once a handle turns out to be a new
// context's, the old one's, still held by its instances, are never given out there.
TEST_F(ContextNames, ANewContextWithAnOldHandleGetsNoneOfTheOldOnesProgramsOrTargets) {
  const GlObjectNames before = LiveGlObjects();
  void* const handle = context->NativeHandle();
  const ffglex::ContextToken oldToken = ffglex::EnterContext();
  const GlObjectNames entered = LiveGlObjects();
  const GLuint tokenBuffer = NewName(before, entered, "buffer");
  const GLuint oldArray = NewName(before, entered, "vertex array");
  zc::SharedTarget* oldTarget = nullptr;
  ffglex::FFGLShader oldProgram;
  ASSERT_TRUE(zc::acquireSharedTarget(oldTarget, 8, 8));
  ASSERT_TRUE(oldProgram.Compile(kVertex, kFragment));
  // The handle's next owner has no vertex array under the token's name.
  glDeleteVertexArrays(1, &oldArray);

  const ffglex::ContextToken newToken = ffglex::EnterContext();
  EXPECT_NE(newToken.generation, oldToken.generation);
  zc::SharedTarget* newTarget = nullptr;
  ffglex::FFGLShader newProgram;
  ASSERT_TRUE(zc::acquireSharedTarget(newTarget, 8, 8));
  ASSERT_TRUE(newProgram.Compile(kVertex, kFragment));
  EXPECT_NE(newTarget, oldTarget);
  EXPECT_NE(newProgram.GetGLID(), oldProgram.GetGLID());

  zc::releaseSharedTarget(newTarget);
  newProgram.FreeGLResources();
  ffglex::LeaveContext(handle, newToken.generation);
  // Here the old context's names are this context's own, so they are freed by hand.
  zc::releaseSharedTarget(oldTarget);
  oldProgram.FreeGLResources();
  ffglex::LeaveContext(handle, oldToken.generation);
  glDeleteBuffers(1, &tokenBuffer);
  EXPECT_EQ(LiveGlObjects(), before);
  ExpectNoGlErrors();
}

}  // namespace
