// Soak: one process, thousands of frames through plugMain while everything a host can change
// keeps changing, as a long show on stage does.
#include <malloc.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tests/plugin/PluginFixture.h"

// AddressSanitizer keeps its own heap; its count replaces the C library's when it is there.
extern "C" std::size_t __sanitizer_get_current_allocated_bytes() __attribute__((weak));

namespace zc::test {
namespace {

std::size_t HeapInUse() {
  if (__sanitizer_get_current_allocated_bytes) return __sanitizer_get_current_allocated_bytes();
  return mallinfo2().uordblks;
}

// The names of every live GL object of each kind, up to the highest name handed out so far.
std::map<std::string, std::vector<GLuint>> LiveGlObjects() {
  GLuint probe = 0;
  glGenTextures(1, &probe);
  glDeleteTextures(1, &probe);
  GLuint programProbe = glCreateProgram();
  glDeleteProgram(programProbe);
  const GLuint highest = std::max(probe, programProbe) + 4096;
  const std::pair<const char*, GLboolean (*)(GLuint)> kinds[] = {
      {"texture", [](GLuint name) { return glIsTexture(name); }},
      {"framebuffer", [](GLuint name) { return glIsFramebuffer(name); }},
      {"renderbuffer", [](GLuint name) { return glIsRenderbuffer(name); }},
      {"buffer", [](GLuint name) { return glIsBuffer(name); }},
      {"vertex array", [](GLuint name) { return glIsVertexArray(name); }},
      {"program", [](GLuint name) { return glIsProgram(name); }},
      {"shader", [](GLuint name) { return glIsShader(name); }},
      {"query", [](GLuint name) { return glIsQuery(name); }},
      {"sampler", [](GLuint name) { return glIsSampler(name); }},
  };
  std::map<std::string, std::vector<GLuint>> live;
  for (const auto& [kind, isLive] : kinds) {
    std::vector<GLuint>& names = live[kind];
    for (GLuint name = 1; name <= highest; ++name)
      if (isLive(name) == GL_TRUE) names.push_back(name);
  }
  return live;
}

constexpr int kFrames = 3000;
constexpr int kInputWidth = 96;
constexpr int kInputHeight = 54;

// Every state of the show repeats every 400 frames, so frames 1900-1999 and 2900-2999 see the
// same instances, sizes and parameters.
struct Size {
  int width;
  int height;
};
// The analysis fields are 480 wide at any size and their height follows the aspect ratio, so
// wide strips keep the soak to minutes; one picture-shaped size is among them.
constexpr Size kSizes[] = {{160, 90}, {160, 16}, {128, 8}, {160, 10}, {96, 8}};
constexpr float kMaterials[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 0, 1, 5, 9};

Size SizeAt(int frame, int offset) {
  return kSizes[(frame / 40 + offset) % 5];
}

class Soak : public PluginGlTest {
 protected:
  // Sets the cycling parameters; false when the plugin refuses one.
  bool SetShowParameters(host::PluginInstance& instance, int frame) {
    return instance.SetParameter(index.at("Material"), kMaterials[(frame / 25) % 16]) &&
           instance.SetParameter(index.at("Render_Scale"), static_cast<float>((frame / 25) % 4)) &&
           instance.SetParameter(index.at("Scope"), static_cast<float>((frame / 50) % 2)) &&
           instance.SetParameter(index.at("Mask_Source"), static_cast<float>((frame / 100) % 2));
  }

  void DrawFrame(host::PluginInstance& instance, int frame, const host::Image& input) {
    SCOPED_TRACE(::testing::Message() << "frame " << frame);
    ASSERT_TRUE(SetShowParameters(instance, frame));
    ASSERT_TRUE(instance.SetTime(frame / 30.0));
    ASSERT_TRUE(instance.Process(input));
    ExpectNoGlErrors();
    for (const std::string& change : instance.StateChanges())
      ADD_FAILURE() << "host state changed: " << change;
    EXPECT_TRUE(IsValidPremultiplied(instance.ReadOutput(), 0.0));
  }

  std::map<std::string, FFUInt32> index;
};

// Frames go round the live instances, one instance a frame: two stay all along and follow
// viewport changes every 40 frames, a third comes for 100 frames of every 200 and goes again
// while the others keep drawing. Material, Render_Scale, Scope and Mask_Source cycle through
// all their values.
TEST_F(Soak, ThousandsOfFramesLeaveNoErrorNoObjectAndNoGrowth) {
  for (const host::ParameterInfo& parameter : plugin->Parameters())
    index[parameter.name] = parameter.index;
  const auto before = LiveGlObjects();
  // The lowest heap (after glFinish) over frames 1900-1999 and 2900-2999: the same stretch of
  // the show, so what the GL driver holds for frames in flight comes and goes in both, while a
  // leak raises the second. The first thousand frames are left out: the heap takes one step of
  // about a megabyte in them and none after.
  std::size_t settledFloor = SIZE_MAX;
  std::size_t lastFloor = SIZE_MAX;
  {
    std::unique_ptr<host::PluginInstance> steady[2];
    std::unique_ptr<host::PluginInstance> visitor;
    for (int i = 0; i < 2; ++i) {
      steady[i] = Instantiate({SizeAt(0, i).width, SizeAt(0, i).height});
      ASSERT_TRUE(steady[i]);
    }
    for (int frame = 0; frame < kFrames; ++frame) {
      if (frame % 40 == 0) {
        for (int i = 0; i < 2; ++i)
          ASSERT_TRUE(steady[i]->Resize(SizeAt(frame, i).width, SizeAt(frame, i).height));
      }
      if (frame % 200 == 50) {
        visitor = Instantiate({SizeAt(frame, 2).width, SizeAt(frame, 2).height});
        ASSERT_TRUE(visitor);
      }
      host::PluginInstance& drawing =
          visitor && frame % 3 == 2 ? *visitor : *steady[frame % 3 == 0 ? 0 : 1];
      DrawFrame(drawing, frame, host::DemoFigure(kInputWidth, kInputHeight, frame / 30.0));
      if (frame % 200 == 149) {
        ASSERT_TRUE(visitor->Deinstantiate());
        visitor.reset();
      }
      if (HasFailure()) return;
      if (frame % 1000 >= 900 && frame >= 1000) {
        glFinish();
        std::size_t& floor = frame < 2000 ? settledFloor : lastFloor;
        floor = std::min(floor, HeapInUse());
      }
    }
    // The floor moves by up to about a megabyte from run to run with what the GL driver keeps;
    // a leaked target or a few kilobytes a frame is more.
    constexpr std::size_t kNoise = 2 * 1024 * 1024;
    EXPECT_LE(lastFloor, settledFloor + kNoise)
        << "the heap grew by " << lastFloor - settledFloor << " bytes in 1000 frames";
    for (auto& instance : steady) ASSERT_TRUE(instance->Deinstantiate());
  }
  EXPECT_EQ(LiveGlObjects(), before) << "GL objects outlive the last instance";
}

}  // namespace
}  // namespace zc::test
