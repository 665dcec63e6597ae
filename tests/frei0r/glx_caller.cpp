// A caller holding a current GLX context of its own, as an editor's thread with GPU effects or a
// preview does, calls the filter: it gets the effect's frames, and its context, drawable and GL
// settings are what it left. Run on an X server of the test's own (with-xvfb.sh).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "adapters/frei0r/Frei0rApi.h"
#include "host/media/DemoFigure.h"
#include "host/media/ImageFiles.h"
#include "tests/frei0r/GlxCaller.h"

namespace {

constexpr int kWidth = 128;
constexpr int kHeight = 72;

using Frame = std::vector<std::uint32_t>;

Frame Straight(zc::host::Image picture) {
  zc::host::Unpremultiply(&picture);
  Frame frame(picture.rgba.size() / 4);
  std::memcpy(frame.data(), picture.rgba.data(), picture.rgba.size());
  return frame;
}

TEST(Frei0rBesideGlx, ACallerHoldingAGlxContextGetsTheEffectAndKeepsItsContext) {
  setenv("ZEM_CORVA_GL_DEBUG", "1", 1);
  zc::test::GlxCaller caller;
  ASSERT_TRUE(caller.Made()) << "no GLX context on the X server";
  // Not GL's default, so that a context reset shows.
  caller.SetClearColour(0.25f, 0.5f, 0.75f, 1.0f);

  testing::internal::CaptureStderr();
  ASSERT_EQ(f0r_init(), 1);
  f0r_instance_t instance = f0r_construct(kWidth, kHeight);
  long changed = 0;
  for (int frame = 0; frame < 3; ++frame) {
    const Frame in = Straight(zc::host::DemoFigure(kWidth, kHeight, frame / 30.0));
    Frame out(in.size());
    f0r_update(instance, frame / 30.0, in.data(), out.data());
    for (std::size_t pixel = 0; pixel < in.size(); ++pixel) changed += out[pixel] != in[pixel];
  }
  f0r_destruct(instance);
  const std::string said = testing::internal::GetCapturedStderr();

  EXPECT_GT(changed, kWidth * kHeight / 100) << said;
  EXPECT_EQ(said.find("GL error"), std::string::npos) << said;
  EXPECT_TRUE(caller.StillCurrent());
  EXPECT_TRUE(caller.ClearColourIs(0.25f, 0.5f, 0.75f, 1.0f));
  EXPECT_TRUE(caller.NoGlError());
}

}  // namespace
