// A host may hand over its input in a texture larger than the picture (the frame record's
// hardware size above the picture's): the plugin must draw exactly what it draws from a texture
// of the picture's own size, whatever the margin holds.
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "tests/plugin/PluginFixture.h"

namespace zc::test {
namespace {

using host::Image;

constexpr int kPictureWidth = 160;
constexpr int kPictureHeight = 90;
// An output of another size, so the reads of the input are resampled.
constexpr int kOutputWidth = 200;
constexpr int kOutputHeight = 120;
constexpr int kMargin = 64;
// Births need the body's velocity, which the physics field has from the third frame on.
constexpr int kFrames = 5;

struct PaddedCase {
  int renderScale;  // "Auto", "Full", "75%", "50%"
  int scope;        // "Full Frame", "Person"
  int maskSource;   // "Alpha (ZemAlpha)", "Luma Key"
  bool debris;
  float mix = 1.0f;  // below 1 the host's own texture is read as well, for the dry side
};

std::ostream& operator<<(std::ostream& os, const PaddedCase& c) {
  static const char* const kScales[] = {"Auto", "Full", "75%", "50%"};
  return os << kScales[c.renderScale] << (c.scope == 0 ? ", Full Frame" : ", Person")
            << (c.maskSource == 0 ? ", Alpha" : ", Luma Key") << (c.debris ? ", debris" : "")
            << ", Mix " << c.mix;
}

// Every Render Scale with both Scope and both Mask Source values, and each with debris on; half
// a Mix with and without the stabiliser's copy.
std::vector<PaddedCase> Cases() {
  std::vector<PaddedCase> cases;
  for (int scale = 0; scale < 4; ++scale) {
    for (int scope = 0; scope < 2; ++scope)
      for (int mask = 0; mask < 2; ++mask) cases.push_back({scale, scope, mask, false});
    cases.push_back({scale, 1, 0, true});
    cases.push_back({scale, 0, 1, true});
  }
  cases.push_back({1, 1, 0, false, 0.5f});
  cases.push_back({1, 0, 0, false, 0.5f});
  return cases;
}

// The largest difference of any channel of any pixel.
int LargestDifference(const Image& a, const Image& b) {
  int largest = 0;
  for (std::size_t i = 0; i < a.rgba.size(); ++i)
    largest = std::max(largest, std::abs(int{a.rgba[i]} - int{b.rgba[i]}));
  return largest;
}

class PaddedInput : public PluginGlTest {
 protected:
  // An instance that has drawn debris and a scaled frame holds every program in the shared
  // program cache, so the instances of the cases do not compile them again.
  void KeepProgramsCompiled() {
    keeper = Instantiate({kOutputWidth, kOutputHeight});
    ASSERT_TRUE(keeper);
    const Image picture = host::DemoFigure(kPictureWidth, kPictureHeight, 0.0);
    ASSERT_TRUE(keeper->SetParameter("Render_Scale", 3.0f));
    ASSERT_TRUE(keeper->Process(picture));
    ASSERT_TRUE(keeper->SetParameter("Material", 9.0f));
    ASSERT_TRUE(keeper->Process(picture));
  }

  void TearDown() override {
    keeper.reset();
    PluginGlTest::TearDown();
  }

  // kFrames frames of the figure walking, with the case's settings.
  std::vector<Image> Frames(const PaddedCase& c, const host::InstanceOptions& options) {
    std::vector<Image> frames;
    auto instance = Instantiate(options);
    if (!instance) return frames;
    const std::pair<const char*, float> settings[] = {
        {"Render_Scale", static_cast<float>(c.renderScale)},
        {"Scope", static_cast<float>(c.scope)},
        {"Mask_Source", static_cast<float>(c.maskSource)},
        {"Material", c.debris ? 9.0f : 0.0f},  // "Corvas"
        {"Debris", 1.0f},
        {"Mix", c.mix}};
    for (const auto& [name, value] : settings)
      EXPECT_TRUE(instance->SetParameter(name, value)) << name;
    const auto source = [](double time) {
      return host::DemoFigure(kPictureWidth, kPictureHeight, time);
    };
    const auto sink = [&](const host::PluginInstance& done, double) {
      frames.push_back(done.ReadOutput());
      return true;
    };
    EXPECT_TRUE(host::RunFrames(*instance, source, host::FrameTimes(0.0, 30.0, kFrames), sink));
    return frames;
  }

  std::unique_ptr<host::PluginInstance> keeper;
};

TEST_F(PaddedInput, AMarginOfAnyContentGivesTheOutputOfAnExactSizeInput) {
  KeepProgramsCompiled();
  const host::InstanceOptions exact{kOutputWidth, kOutputHeight};
  host::InstanceOptions padded = exact;
  padded.inputPaddingX = kMargin;
  padded.inputPaddingY = kMargin;
  padded.inputMargin = {255, 0, 0, 255};  // opaque red
  for (const PaddedCase& c : Cases()) {
    SCOPED_TRACE(c);
    const std::vector<Image> want = Frames(c, exact);
    const std::vector<Image> got = Frames(c, padded);
    ASSERT_EQ(got.size(), static_cast<std::size_t>(kFrames));
    ASSERT_EQ(want.size(), got.size());
    for (int frame = 0; frame < kFrames; ++frame)
      EXPECT_LE(LargestDifference(got[frame], want[frame]), 1) << "frame " << frame;
  }
}

}  // namespace
}  // namespace zc::test
