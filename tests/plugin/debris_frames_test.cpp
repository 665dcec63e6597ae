// Debris as a host sees it: frames of the demo figure with the debris controls set.
#include <algorithm>
#include <array>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tests/plugin/PluginFixture.h"

namespace zc::test {
namespace {

using host::Image;

constexpr int kWidth = 160;
constexpr int kHeight = 90;
// Births need the body's velocity, which the physics field has from the third frame on.
constexpr int kFrames = 4;
constexpr float kNone = 0.0f;
constexpr float kAuto = 1.0f;
constexpr float kWater = 5.0f;
constexpr float kCorvas = 9.0f;
constexpr float kSandDust = 10.0f;
constexpr float kFirstMaterial = 2.0f;  // "Fragment"; the ten follow in table order

using Settings = std::vector<std::pair<const char*, float>>;

// GL objects alive in the current context, by kind, found by probing the first names.
std::vector<std::array<int, 6>> LiveGlObjects() {
  std::vector<std::array<int, 6>> live;
  for (GLuint name = 1; name < 4096; ++name) {
    const std::array<int, 6> kinds = {glIsTexture(name), glIsFramebuffer(name),
                                      glIsBuffer(name),  glIsVertexArray(name),
                                      glIsProgram(name), glIsShader(name)};
    if (std::any_of(kinds.begin(), kinds.end(), [](int is) { return is != 0; }))
      live.push_back({static_cast<int>(name), kinds[0], kinds[1], kinds[2] + 2 * kinds[3], kinds[4],
                      kinds[5]});
  }
  return live;
}

int LiveTextures() {
  int count = 0;
  for (GLuint name = 1; name < 4096; ++name) count += glIsTexture(name) ? 1 : 0;
  return count;
}

struct Clip {
  std::vector<Image> frames;
  int texturesAtTheEnd = 0;
};

class DebrisFrames : public PluginGlTest {
 protected:
  // An instance that has drawn debris holds every program in the shared program cache, so the
  // instances of the clips do not compile them again.
  void KeepProgramsCompiled() {
    keeper = Instantiate({kWidth, kHeight});
    ASSERT_TRUE(keeper);
    ASSERT_TRUE(keeper->SetParameter("Material", kCorvas));
    ASSERT_TRUE(keeper->Process(host::DemoFigure(kWidth, kHeight, 0.0)));
  }

  void TearDown() override {
    keeper.reset();
    PluginGlTest::TearDown();
  }

  // kFrames frames at 30 per second of the figure walking, or standing still in one pose, each
  // checked as a host checks it.
  Clip Run(const Settings& settings, bool moving,
           const host::InstanceOptions& options = {kWidth, kHeight}) {
    Clip clip;
    auto instance = Instantiate(options);
    if (!instance) return clip;
    for (const auto& [name, value] : settings)
      EXPECT_TRUE(instance->SetParameter(name, value)) << name;
    const auto source = [&](double time) {
      return host::DemoFigure(kWidth, kHeight, moving ? time : 0.4);
    };
    const auto sink = [&](const host::PluginInstance& done, double time) {
      SCOPED_TRACE(::testing::Message() << "frame at " << time << " s");
      ExpectNoGlErrors();
      for (const std::string& change : done.StateChanges())
        ADD_FAILURE() << "host state changed: " << change;
      clip.frames.push_back(done.ReadOutput());
      EXPECT_TRUE(IsValidPremultiplied(clip.frames.back(), 0.0));
      return true;
    };
    EXPECT_TRUE(host::RunFrames(*instance, source, host::FrameTimes(0.0, 30.0, kFrames), sink));
    clip.texturesAtTheEnd = LiveTextures();
    EXPECT_TRUE(instance->Deinstantiate());
    return clip;
  }

  std::unique_ptr<host::PluginInstance> keeper;
};

// The first frame at which two clips differ, kFrames when none does.
int FirstDifference(const Clip& a, const Clip& b) {
  for (int frame = 0; frame < kFrames; ++frame)
    if (a.frames.at(frame).rgba != b.frames.at(frame).rgba) return frame;
  return kFrames;
}

TEST_F(DebrisFrames, WithoutAMaterialOrAnAmountNoDebrisRuns) {
  KeepProgramsCompiled();
  const Clip off = Run({}, true);
  for (const Settings& settings : {Settings{{"Material", kNone}, {"Debris", 1.0f}},
                                   Settings{{"Material", kCorvas}, {"Debris", 0.001f}}}) {
    const Clip clip = Run(settings, true);
    EXPECT_EQ(FirstDifference(clip, off), kFrames) << "the same frames as without debris";
    EXPECT_EQ(clip.texturesAtTheEnd, off.texturesAtTheEnd) << "no debris texture was made";
  }
  const Clip on = Run({{"Material", kCorvas}, {"Debris", 1.0f}}, true);
  EXPECT_GT(on.texturesAtTheEnd, off.texturesAtTheEnd) << "the count sees debris textures";
}

TEST_F(DebrisFrames, AStillFigureShedsNothing) {
  KeepProgramsCompiled();
  const Clip off = Run({}, false);
  // The most prolific material, and one that drips from slow lower edges.
  for (float material : {kSandDust, kWater}) {
    const Clip clip = Run({{"Material", material}, {"Debris", 1.0f}}, false);
    EXPECT_EQ(FirstDifference(clip, off), kFrames) << "material " << material;
  }
}

TEST_F(DebrisFrames, AMovingFigureShedsPiecesWithinAFewFramesForEveryMaterial) {
  KeepProgramsCompiled();
  const Clip off = Run({}, true);
  for (int material = 0; material < 10; ++material) {
    const Clip clip = Run({{"Material", kFirstMaterial + material}, {"Debris", 1.0f}}, true);
    EXPECT_LT(FirstDifference(clip, off), kFrames) << "material " << material;
  }
}

TEST_F(DebrisFrames, AutoGivesTheArcEffectsCorvas) {
  KeepProgramsCompiled();
  const Clip corvas = Run({{"Material", kCorvas}, {"Debris", 0.8f}}, true);
  const Clip autoMaterial = Run({{"Material", kAuto}, {"Debris", 0.8f}}, true);
  EXPECT_EQ(FirstDifference(autoMaterial, corvas), kFrames);
  EXPECT_LT(FirstDifference(autoMaterial, Run({}, true)), kFrames) << "pieces were shed";
}

TEST_F(DebrisFrames, NoGlObjectOutlivesTheInstances) {
  const std::vector<std::array<int, 6>> before = LiveGlObjects();
  Run({{"Material", kCorvas}, {"Debris", 1.0f}}, true);
  Run({{"Material", kAuto}, {"Debris", 1.0f}, {"Render_Scale", 2.0f}}, true);
  EXPECT_EQ(LiveGlObjects(), before);
}

}  // namespace
}  // namespace zc::test
