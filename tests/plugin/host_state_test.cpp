// The host's check that a plugin gave its GL state back, and a plugin that draws and gives it
// back whatever state the host leaves set.
#include "host/core/GlState.h"
#include "host/media/DemoFigure.h"
#include "tests/plugin/PluginFixture.h"

namespace zc::test {
namespace {

class HostStateCheck : public GlTest {};

// Captures the bindings, changes one setting of each kind the check reports, expects one line per
// changed value, then puts every setting back.
TEST_F(HostStateCheck, SeesEachChangedBindingAndNothingElse) {
  GLuint texture = MakeTexture(1, 1, GL_RGBA8, {0.0f, 0.0f, 0.0f, 1.0f});
  GLuint framebuffer = 0;
  GLuint buffer = 0;
  glGenFramebuffers(1, &framebuffer);
  glGenBuffers(1, &buffer);
  // Viewport and scissor are set to 1x1 first so the values captured as before are known and match
  // the strings below.
  glViewport(0, 0, 1, 1);
  glScissor(0, 0, 1, 1);
  const host::GlBindings before = host::GlBindings::Capture(8);
  // Two captures with nothing in between must agree, so capturing does not itself change what it
  // reads.
  EXPECT_TRUE(host::Differences(before, host::GlBindings::Capture(8)).empty());

  glViewport(1, 2, 3, 4);
  glClearColor(0.5f, 0.0f, 0.0f, 1.0f);
  glActiveTexture(GL_TEXTURE3);
  glBindTexture(GL_TEXTURE_2D, texture);
  // Unit 5 is left active after binding on unit 3, so both the active unit and a binding on an
  // inactive unit must be seen.
  glActiveTexture(GL_TEXTURE5);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
  glBindBuffer(GL_PIXEL_UNPACK_BUFFER, buffer);
  glEnable(GL_BLEND);
  glBlendFunc(GL_ONE, GL_ONE);
  glEnable(GL_SCISSOR_TEST);
  glScissor(1, 1, 2, 2);
  glEnable(GL_DEPTH_TEST);
  glEnable(GL_STENCIL_TEST);
  glEnable(GL_CULL_FACE);
  glCullFace(GL_FRONT);
  glColorMask(GL_TRUE, GL_FALSE, GL_TRUE, GL_TRUE);
  glEnable(GL_FRAMEBUFFER_SRGB);
  glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
  const std::vector<std::string> changes = host::Differences(before, host::GlBindings::Capture(8));
  // The lines come in the order the comparison reports them, not the order of the calls above, and
  // EXPECT_EQ on the vectors depends on that order. The two blend function lines are the colour
  // and alpha destination factors, which go from zero to one; the source factors were already one.
  const std::vector<std::string> expected = {
      "read framebuffer: 0 became " + std::to_string(framebuffer),
      "active texture unit: 0 became 5",
      "viewport: (0, 0, 1, 1) became (1, 2, 3, 4)",
      "clear colour: (0, 0, 0, 0) became (0.5, 0, 0, 1)",
      "pixel unpack buffer: 0 became " + std::to_string(buffer),
      "blending: 0 became 1",
      "blend function: " + std::to_string(GL_ZERO) + " became " + std::to_string(GL_ONE),
      "blend function: " + std::to_string(GL_ZERO) + " became " + std::to_string(GL_ONE),
      "scissor test: 0 became 1",
      "scissor box: (0, 0, 1, 1) became (1, 1, 2, 2)",
      "depth test: 0 became 1",
      "stencil test: 0 became 1",
      "face culling: 0 became 1",
      "culled face: " + std::to_string(GL_BACK) + " became " + std::to_string(GL_FRONT),
      "colour mask: (1, 1, 1, 1) became (1, 0, 1, 1)",
      "sRGB conversion: 0 became 1",
      "polygon mode: " + std::to_string(GL_FILL) + " became " + std::to_string(GL_LINE),
      "2D texture on unit 3: 0 became " + std::to_string(texture),
  };
  EXPECT_EQ(changes, expected);

  // Every change is undone in reverse and the objects are deleted, so the shared context is back
  // at its defaults for later tests.
  glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  glDisable(GL_FRAMEBUFFER_SRGB);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glCullFace(GL_BACK);
  glDisable(GL_CULL_FACE);
  glDisable(GL_STENCIL_TEST);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_SCISSOR_TEST);
  glBlendFunc(GL_ONE, GL_ZERO);
  glDisable(GL_BLEND);
  glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
  glBindTexture(GL_TEXTURE_2D, 0);
  glActiveTexture(GL_TEXTURE0);
  glDeleteBuffers(1, &buffer);
  glDeleteFramebuffers(1, &framebuffer);
  glDeleteTextures(1, &texture);
}

class HostileHost : public PluginGlTest {};

// Two instances see the same frames: one from a clean host, one from a host that leaves its own
// drawing settings on (and another unit active and its own program bound, as every host here
// does). Their pictures are the same byte for byte, through the direct path and the scaled one,
// and the hostile host gets every setting back.
TEST_F(HostileHost, GetsTheCleanHostsPictureAndItsSettingsBack) {
  constexpr int kWidth = 96;
  constexpr int kHeight = 54;
  host::InstanceOptions options{kWidth, kHeight};
  options.srgbOutput = true;
  auto clean = Instantiate(options);
  options.hostileSettings = true;
  // The two instances differ only in hostileSettings, so any differing byte comes from what that
  // host leaves set.
  auto hostile = Instantiate(options);
  ASSERT_TRUE(clean && hostile);
  double time = 0.0;
  // Render_Scale 0 takes the direct path and 3 the scaled one. Time is not reset between them, so
  // the second pass draws the next four times.
  for (float renderScale : {0.0f, 3.0f}) {
    SCOPED_TRACE(::testing::Message() << "Render_Scale " << renderScale);
    ASSERT_TRUE(clean->SetParameter("Render_Scale", renderScale));
    ASSERT_TRUE(hostile->SetParameter("Render_Scale", renderScale));
    for (int frame = 0; frame < 4; ++frame) {
      // One input per frame is fed to both instances, so their outputs can be compared byte by
      // byte.
      const host::Image input = host::DemoFigure(kWidth, kHeight, time);
      for (host::PluginInstance* instance : {clean.get(), hostile.get()}) {
        ASSERT_TRUE(instance->SetTime(time));
        ASSERT_TRUE(instance->Process(input));
        ExpectNoGlErrors();
        // Each setting the host found changed after the call is its own failure, naming the
        // setting.
        for (const std::string& change : instance->StateChanges())
          ADD_FAILURE() << "host state changed: " << change;
      }
      const host::Image expected = clean->ReadOutput();
      const host::Image got = hostile->ReadOutput();
      size_t differing = 0;
      for (size_t i = 0; i < expected.rgba.size(); ++i)
        if (expected.rgba[i] != got.rgba[i]) ++differing;
      EXPECT_EQ(differing, 0u) << "channels that differ at " << time << " s";
      time += 1.0 / 30.0;
    }
  }
}

}  // namespace
}  // namespace zc::test
