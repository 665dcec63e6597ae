// The host's check that a plugin gave its GL state back: it must see every kind of change.
#include "host/GlState.h"
#include "tests/support/GlTest.h"

namespace zc::test {
namespace {

class HostStateCheck : public GlTest {};

TEST_F(HostStateCheck, SeesEachChangedBindingAndNothingElse) {
  GLuint texture = MakeTexture(1, 1, GL_RGBA8, {0.0f, 0.0f, 0.0f, 1.0f});
  GLuint framebuffer = 0;
  glGenFramebuffers(1, &framebuffer);
  glViewport(0, 0, 1, 1);
  const host::GlBindings before = host::GlBindings::Capture(8);
  EXPECT_TRUE(host::Differences(before, host::GlBindings::Capture(8)).empty());

  glViewport(1, 2, 3, 4);
  glClearColor(0.5f, 0.0f, 0.0f, 1.0f);
  glActiveTexture(GL_TEXTURE3);
  glBindTexture(GL_TEXTURE_2D, texture);
  glActiveTexture(GL_TEXTURE5);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
  const std::vector<std::string> changes = host::Differences(before, host::GlBindings::Capture(8));
  ASSERT_EQ(changes.size(), 5u);
  EXPECT_EQ(changes[0], "read framebuffer: 0 became " + std::to_string(framebuffer));
  EXPECT_EQ(changes[1], "active texture unit: 0 became 5");
  EXPECT_EQ(changes[2], "viewport: (0, 0, 1, 1) became (1, 2, 3, 4)");
  EXPECT_EQ(changes[3], "clear colour: (0, 0, 0, 0) became (0.5, 0, 0, 1)");
  EXPECT_EQ(changes[4], "2D texture on unit 3: 0 became " + std::to_string(texture));

  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
  glBindTexture(GL_TEXTURE_2D, 0);
  glActiveTexture(GL_TEXTURE0);
  glDeleteFramebuffers(1, &framebuffer);
  glDeleteTextures(1, &texture);
}

}  // namespace
}  // namespace zc::test
