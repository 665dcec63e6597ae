// The filter inside libobs as OBS runs it: its frames against zc-host's render of the same
// input, times and parameters, OBS's own drawing around it, and what OBS does to a filter.
#include <gtest/gtest.h>
#include <obs.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "adapters/obs/FilterClock.h"
#include "host/core/PluginLibrary.h"
#include "host/media/DemoFigure.h"
#include "host/media/ImageFiles.h"
#include "plugin/ffgl/GL.h"
#include "tests/obs/ObsSession.h"

namespace zc::test {
namespace {

namespace fs = std::filesystem;

ObsSession* obs = nullptr;

constexpr int kWidth = 320;
constexpr int kHeight = 180;
constexpr int kFps = 8;
constexpr std::uint64_t kFrameNs = 1000000000ull / kFps;
constexpr std::uint8_t kGrey = 128;
// The source drawn after the filtered one, where it lies on the canvas.
constexpr int kPatternX = 264;
constexpr int kPatternY = 134;
constexpr int kPatternW = 48;
constexpr int kPatternH = 36;

// Parameters away from the plugin's defaults, as zc-host takes them and as OBS keeps them.
const std::vector<std::pair<std::string, std::string>> kParameters = {{"Intensity", "2.6"},
                                                                      {"Hue", "0.15"},
                                                                      {"Thickness", "0.8"},
                                                                      {"Reach", "0.7"},
                                                                      {"Edge_Smooth", "0.5"}};

double Decode(double u) {
  return u <= 0.04045 ? u / 12.92 : std::pow((u + 0.055) / 1.055, 2.4);
}

double Encode(double v) {
  return v <= 0.0031308 ? v * 12.92 : 1.055 * std::pow(v, 1.0 / 2.4) - 0.055;
}

// RAII for the OBS references a test holds.
struct SourceRelease {
  void operator()(obs_source_t* source) const { obs_source_release(source); }
};
using Source = std::unique_ptr<obs_source_t, SourceRelease>;
struct SceneRelease {
  void operator()(obs_scene_t* scene) const { obs_scene_release(scene); }
};
using Scene = std::unique_ptr<obs_scene_t, SceneRelease>;
struct DataRelease {
  void operator()(obs_data_t* data) const { obs_data_release(data); }
};
using Data = std::unique_ptr<obs_data_t, DataRelease>;

fs::path WorkFolder() {
  return obs->Home() / "work";
}

// With its alpha applied in linear light the image source gives what OBS's filters give, and the
// filter hands the plugin the picture's own bytes, as zc-host reads them; without, OBS draws
// its soft edges darker, and the plugin sees them as OBS shows them.
Source ImageSource(const char* name, const fs::path& file, bool linearAlpha = true) {
  Data settings(obs_data_create());
  obs_data_set_string(settings.get(), "file", file.c_str());
  obs_data_set_bool(settings.get(), "linear_alpha", linearAlpha);
  return Source(obs_source_create("image_source", name, settings.get(), nullptr));
}

Source ColourSource(const char* name, std::uint32_t abgr, int width, int height) {
  Data settings(obs_data_create());
  obs_data_set_int(settings.get(), "color", abgr);
  obs_data_set_int(settings.get(), "width", width);
  obs_data_set_int(settings.get(), "height", height);
  return Source(obs_source_create("color_source_v3", name, settings.get(), nullptr));
}

Source ZemCorva(const char* name, const std::vector<std::pair<std::string, std::string>>& values) {
  Data settings(obs_data_create());
  for (const auto& [key, value] : values)
    obs_data_set_double(settings.get(), key.c_str(), std::stod(value));
  return Source(obs_source_create_private("zem_corva_filter", name, settings.get()));
}

obs_sceneitem_t* Place(obs_scene_t* scene, obs_source_t* source, float x, float y) {
  obs_sceneitem_t* item = obs_scene_add(scene, source);
  const vec2 position{{{x, y}}};
  obs_sceneitem_set_pos(item, &position);
  return item;
}

// The demo figure with an opaque mid-grey patch in a corner.
host::Image Figure(int width, int height) {
  host::Image figure = host::DemoFigure(width, height, 0.4);
  for (int y = 6; y < 34; ++y)
    for (int x = 6; x < 34; ++x)
      std::fill_n(figure.Pixel(x, y), 3, kGrey), figure.Pixel(x, y)[3] = 255;
  return figure;
}

// Opaque and lopsided, so a flip or a colour conversion shows.
host::Image Pattern() {
  host::Image pattern(kPatternW, kPatternH);
  for (int y = 0; y < kPatternH; ++y)
    for (int x = 0; x < kPatternW; ++x) {
      std::uint8_t* pixel = pattern.Pixel(x, y);
      pixel[0] = static_cast<std::uint8_t>(x * 5);
      pixel[1] = static_cast<std::uint8_t>(y * 7);
      pixel[2] = kGrey;
      pixel[3] = 255;
    }
  return pattern;
}

fs::path Written(const host::Image& image, const char* name) {
  const fs::path path = WorkFolder() / name;
  std::string error;
  EXPECT_TRUE(host::WritePng(image, path, &error)) << error;
  return path;
}

// zc-host's frames of a picture at times i / kFps, at the picture's size: premultiplied RGBA, top
// row first.
std::vector<host::Image> ZcHostFrames(
    const fs::path& input, int frames,
    const std::vector<std::pair<std::string, std::string>>& values) {
  const fs::path out = WorkFolder() / ("reference-" + input.stem().string());
  std::string command = std::string("'") + ZC_HOST_PATH + "' render --input '" + input.string() +
                        "' --frames " + std::to_string(frames) + " --fps " + std::to_string(kFps) +
                        " --raw --out '" + out.string() + "'";
  for (const auto& [key, value] : values) command += " --param '" + key + "=" + value + "'";
  command += std::string(" '") + ZC_PLUGIN_PATH + "' > /dev/null";
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  std::string error;
  const host::Image picture = host::ReadPicture(input, &error);
  EXPECT_TRUE(error.empty()) << error;
  std::vector<host::Image> result;
  for (int frame = 0; frame < frames; ++frame) {
    char name[32];
    std::snprintf(name, sizeof name, "frame_%04d.rgba", frame);
    std::ifstream file(out / name, std::ios::binary);
    host::Image image(picture.width, picture.height);
    file.read(reinterpret_cast<char*>(image.rgba.data()),
              static_cast<std::streamsize>(image.rgba.size()));
    EXPECT_TRUE(file) << "zc-host wrote no " << name;
    result.push_back(std::move(image));
  }
  return result;
}

// Premultiplied linear colour over the opaque grey background, as OBS blends its pictures in
// linear light, encoded again.
std::uint8_t OverGrey(double premultiplied, double alpha) {
  const double linear = premultiplied + Decode(kGrey / 255.0) * (1.0 - alpha);
  return static_cast<std::uint8_t>(std::lround(Encode(std::min(1.0, linear)) * 255.0));
}

// A pixel of the plugin's (premultiplied as encoded) over the grey, at `opacity` (Color
// Correction's, which scales the alpha of OBS's premultiplied linear colour).
std::array<std::uint8_t, 3> OverGrey(const double premultiplied[3], double alpha,
                                     double opacity = 1.0) {
  std::array<std::uint8_t, 3> over{};
  for (int c = 0; c < 3; ++c) {
    const double straight = alpha > 0.0 ? std::min(1.0, premultiplied[c] / alpha) : 0.0;
    over[static_cast<std::size_t>(c)] =
        OverGrey(Decode(straight) * alpha * opacity, alpha * opacity);
  }
  return over;
}

// The plugin's picture over the grey as OBS composites it.
host::Image OverGrey(const host::Image& picture, double opacity = 1.0) {
  host::Image canvas(picture.width, picture.height);
  for (int y = 0; y < picture.height; ++y)
    for (int x = 0; x < picture.width; ++x) {
      const std::uint8_t* pixel = picture.Pixel(x, y);
      const double premultiplied[3] = {pixel[0] / 255.0, pixel[1] / 255.0, pixel[2] / 255.0};
      const auto over = OverGrey(premultiplied, pixel[3] / 255.0, opacity);
      std::copy(over.begin(), over.end(), canvas.Pixel(x, y));
      canvas.Pixel(x, y)[3] = 255;
    }
  return canvas;
}

// The frames rendered from the first one with the probe on, by the filter's time at each in
// frame intervals: OBS ticks once before each render, by the video time since the last, and the
// filter's clock takes those ticks as the replayed clock here does. A frame OBS repeated while it
// fell behind is no render of its own and is left out. A skipped interval does no harm: the input
// stands still, so the effect's picture depends on the time alone.
std::map<int, OutputFrame> FramesInStep(std::vector<OutputFrame> frames,
                                        const std::vector<std::uint64_t>& renders) {
  std::map<std::uint64_t, int> steps;
  zc::obs::FilterClock clock;
  for (std::size_t render = 0; render < renders.size(); ++render) {
    if (render > 0) {
      clock.Drawn();
      clock.Tick(static_cast<double>(renders[render] - renders[render - 1]) / 1e9);
    }
    steps[renders[render]] = static_cast<int>(std::lround(clock.Now() * kFps));
  }
  std::map<int, OutputFrame> inStep;
  for (OutputFrame& frame : frames)
    if (steps.count(frame.timestamp) == 1) inStep.emplace(steps[frame.timestamp], std::move(frame));
  return inStep;
}

// The steps zc-host must render for every frame in step.
int Steps(const std::map<int, OutputFrame>& frames) {
  return frames.empty() ? 1 : frames.rbegin()->first + 1;
}

struct Difference {
  int worst = 0;
  double share = 0.0;  // of the compared channel values off by more than kClose
};
constexpr int kClose = 3;

// How far the canvas is from the expected picture placed at (atX, 0), away from the pattern.
Difference Compare(const OutputFrame& frame, const host::Image& expected, int atX = 0) {
  Difference difference;
  long long off = 0;
  long long compared = 0;
  for (int y = 0; y < expected.height; ++y)
    for (int x = 0; x < expected.width; ++x) {
      if (atX + x >= kPatternX && y >= kPatternY) continue;
      for (int c = 0; c < 3; ++c) {
        const int want = expected.Pixel(x, y)[c];
        const int got = frame.Pixel(atX + x, y)[c];
        difference.worst = std::max(difference.worst, std::abs(want - got));
        off += std::abs(want - got) > kClose;
        ++compared;
      }
    }
  difference.share = static_cast<double>(off) / static_cast<double>(compared);
  return difference;
}

// How close a frame must come to zc-host's.
constexpr int kWorst = 10;
constexpr double kShare = 0.001;

// The canvas holds the expected picture at (atX, 0).
void ExpectShows(const OutputFrame& frame, const host::Image& expected, int step, int atX = 0) {
  const Difference difference = Compare(frame, expected, atX);
  EXPECT_LE(difference.worst, kWorst) << "frame " << step << ", drawn at " << atX;
  EXPECT_LE(difference.share, kShare) << "frame " << step << ", drawn at " << atX;
}

std::vector<std::string> Problems() {
  return obs->TakeProblems();
}

class ObsFilterTest : public testing::Test {
 protected:
  // A filter drawn once and kept for the whole suite: the plugin's programs stay compiled in
  // OBS's context, so a test's first frame keeps OBS's pace as zc-host's frames assume.
  static void SetUpTestSuite() {
    warmScene.reset(obs_scene_create("warm"));
    obs->AddProbe(warmScene.get());
    warmSource = ImageSource("warm", Written(host::DemoFigure(64, 36, 0.0), "warm.png"));
    warmFilter = ZemCorva("warm arcs", {});
    obs_source_filter_add(warmSource.get(), warmFilter.get());
    obs_scene_add(warmScene.get(), warmSource.get());
    obs_set_output_source(0, obs_scene_get_source(warmScene.get()));
    obs->WaitForRenders(3);
    obs_set_output_source(0, nullptr);
  }
  static void TearDownTestSuite() {
    warmScene.reset();
    warmFilter.reset();
    warmSource.reset();
  }
  static Scene warmScene;
  static Source warmSource;
  static Source warmFilter;

  void SetUp() override {
    Problems();
    scene.reset(obs_scene_create("scene"));
    obs->AddProbe(scene.get());
  }
  void TearDown() override {
    obs_set_output_source(0, nullptr);
    scene.reset();
    obs_wait_for_destroy_queue();
    EXPECT_EQ(Problems(), std::vector<std::string>());
  }

  // Shows the scene and keeps the frames of `count` renders.
  std::vector<OutputFrame> Show(int count) {
    obs->StartCapture();
    const std::size_t before = obs->ProbeRenders().size();
    obs_set_output_source(0, obs_scene_get_source(scene.get()));
    EXPECT_TRUE(obs->WaitForRenders(count));
    // The raw output trails the renders by a frame or two.
    obs->WaitForRenders(3);
    obs_set_output_source(0, nullptr);
    std::vector<std::uint64_t> renders = obs->ProbeRenders();
    latestRenders.assign(renders.begin() + static_cast<std::ptrdiff_t>(before), renders.end());
    return obs->TakeFrames();
  }

  // Shows the scene for `count` renders and gives their frames by the step of the filter's time
  // (OBS skips steps when it falls behind).
  std::map<int, OutputFrame> ShowInStep(int count) {
    std::map<int, OutputFrame> frames = FramesInStep(Show(count), latestRenders);
    EXPECT_GE(frames.size(), 4u) << "too few frames came in step with OBS's clock";
    return frames;
  }

  Scene scene;
  std::vector<std::uint64_t> latestRenders;
};

Scene ObsFilterTest::warmScene;
Source ObsFilterTest::warmSource;
Source ObsFilterTest::warmFilter;

TEST_F(ObsFilterTest, DrawsZcHostsFramesOverTheSceneAndLeavesTheNextSourceAlone) {
  constexpr int kRenders = 14;
  const fs::path figure = Written(Figure(kWidth, kHeight), "figure.png");
  const fs::path pattern = Written(Pattern(), "pattern.png");
  Source background = ColourSource("grey", 0xFF808080u, kWidth, kHeight);
  Source picture = ImageSource("figure", figure);
  Source after = ImageSource("pattern", pattern);
  Source filter = ZemCorva("arcs", kParameters);
  obs_source_filter_add(picture.get(), filter.get());
  Place(scene.get(), background.get(), 0, 0);
  Place(scene.get(), picture.get(), 0, 0);
  Place(scene.get(), after.get(), kPatternX, kPatternY);

  const std::map<int, OutputFrame> frames = ShowInStep(kRenders);
  const std::vector<host::Image> references = ZcHostFrames(figure, Steps(frames), kParameters);
  for (const auto& [step, frame] : frames)
    ExpectShows(frame, OverGrey(references[static_cast<std::size_t>(step)]), step);

  // The source after the filter, byte for byte, and OBS's mid-grey as it was given.
  const host::Image expected = Pattern();
  ASSERT_FALSE(frames.empty());
  const OutputFrame& last = frames.rbegin()->second;
  for (int y = 0; y < kPatternH; ++y)
    for (int x = 0; x < kPatternW; ++x)
      for (int c = 0; c < 3; ++c)
        ASSERT_NEAR(last.Pixel(kPatternX + x, kPatternY + y)[c], expected.Pixel(x, y)[c], 1)
            << "pattern pixel " << x << "," << y;
  EXPECT_NEAR(last.Pixel(2, kHeight - 2)[0], kGrey, 1);
}

// A source of the test's: another source, found by its name, drawn stretched to the size the
// settings give, and moved `slide` pixels further right at each video frame, back in its place
// every fourth. It makes no texture of its size, so it may be wider than any texture.
struct Stretched {
  static constexpr int kSlides = 4;
  std::string child;
  std::atomic<std::uint32_t> width{0};
  std::atomic<std::uint32_t> height{0};
  std::atomic<int> slide{0};
  int ticks = 0;

  static const char* Name(void*) { return "stretched"; }
  static void* Create(obs_data_t* settings, obs_source_t*) {
    auto* self = new Stretched;
    self->child = obs_data_get_string(settings, "child");
    Update(self, settings);
    return self;
  }
  static void Destroy(void* self) { delete static_cast<Stretched*>(self); }
  static void Update(void* data, obs_data_t* settings) {
    auto* self = static_cast<Stretched*>(data);
    self->width = static_cast<std::uint32_t>(obs_data_get_int(settings, "width"));
    self->height = static_cast<std::uint32_t>(obs_data_get_int(settings, "height"));
    self->slide = static_cast<int>(obs_data_get_int(settings, "slide"));
  }
  static void Tick(void* data, float) { ++static_cast<Stretched*>(data)->ticks; }
  static std::uint32_t Width(void* data) { return static_cast<Stretched*>(data)->width; }
  static std::uint32_t Height(void* data) { return static_cast<Stretched*>(data)->height; }
  static void Render(void* data, gs_effect_t*) {
    auto* self = static_cast<Stretched*>(data);
    obs_source_t* child = obs_get_source_by_name(self->child.c_str());
    if (!child) return;
    const std::uint32_t childWidth = obs_source_get_width(child);
    const std::uint32_t childHeight = obs_source_get_height(child);
    if (childWidth > 0 && childHeight > 0) {
      gs_matrix_push();
      gs_matrix_translate3f(static_cast<float>(self->slide * (self->ticks % kSlides)), 0.0f, 0.0f);
      gs_matrix_scale3f(static_cast<float>(self->width) / static_cast<float>(childWidth),
                        static_cast<float>(self->height) / static_cast<float>(childHeight), 1.0f);
      obs_source_video_render(child);
      gs_matrix_pop();
    }
    obs_source_release(child);
  }
  static void Register() {
    obs_source_info info{};
    info.id = "zc_test_stretched";
    info.type = OBS_SOURCE_TYPE_INPUT;
    info.output_flags = OBS_SOURCE_VIDEO | OBS_SOURCE_SRGB;
    info.get_name = Name;
    info.create = Create;
    info.destroy = Destroy;
    info.update = Update;
    info.get_width = Width;
    info.get_height = Height;
    info.video_tick = Tick;
    info.video_render = Render;
    obs_register_source(&info);
  }
};

void SetSize(obs_source_t* source, long long width, long long height) {
  Data settings(obs_data_create());
  obs_data_set_int(settings.get(), "width", width);
  obs_data_set_int(settings.get(), "height", height);
  obs_source_update(source, settings.get());
}

Source StretchedSource(const char* child, long long width, long long height, long long slide = 0) {
  Data settings(obs_data_create());
  obs_data_set_string(settings.get(), "child", child);
  obs_data_set_int(settings.get(), "slide", slide);
  obs_data_set_int(settings.get(), "width", width);
  obs_data_set_int(settings.get(), "height", height);
  return Source(obs_source_create("zc_test_stretched", "stretched", settings.get(), nullptr));
}

int LargestTexture() {
  GLint largest = 0;
  obs_enter_graphics();
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &largest);
  obs_leave_graphics();
  return largest;
}

// Waits for renders until one at `time` (OBS's video time) or later; false when OBS stops drawing.
bool WaitUntil(std::uint64_t time) {
  for (;;) {
    const std::vector<std::uint64_t> renders = obs->ProbeRenders();
    if (!renders.empty() && renders.back() >= time) return true;
    if (!obs->WaitForRenders(1)) return false;
  }
}

// The lines OBS logged as errors that say the effect cannot run; no other may come.
int Refusals() {
  int refusals = 0;
  for (const std::string& problem : obs->TakeProblems()) {
    const bool refusal = problem.find("[zem-corva] the effect cannot run") != std::string::npos;
    EXPECT_TRUE(refusal) << problem;
    refusals += refusal;
  }
  return refusals;
}

// Channel values of the left half of the canvas more than a step away from the right half's.
int HalvesApart(const OutputFrame& frame) {
  int apart = 0;
  for (int y = 0; y < frame.height; ++y)
    for (int x = 0; x < frame.width / 2; ++x)
      for (int c = 0; c < 3; ++c)
        apart += std::abs(frame.Pixel(x, y)[c] - frame.Pixel(x + frame.width / 2, y)[c]) > 1;
  return apart;
}

// OBS draws a filter once for every view that shows it (Studio Mode's preview and program,
// projectors, the Multiview); two scene items of one source are two such draws in each frame. The
// effect must step once a frame, as with a single view, and both draws show that frame's picture:
// zc-host's for a still picture, and the same twice for a moving one.
TEST_F(ObsFilterTest, TwoDrawsInAFrameShowTheFramesOnePicture) {
  constexpr int kRenders = 6;
  constexpr int kHalf = kWidth / 2;
  const fs::path figure = Written(Figure(kHalf, kHeight), "half.png");

  Source background = ColourSource("grey", 0xFF808080u, kWidth, kHeight);
  Source picture = ImageSource("half figure", figure);
  Source moving = StretchedSource("half figure", kHalf, kHeight, 6);
  Source filter = ZemCorva("arcs", kParameters);
  Source movingFilter = ZemCorva("moving arcs", {{"Motion_Boost", "1"}, {"Inertia", "1"}});
  obs_source_filter_add(picture.get(), filter.get());
  obs_source_filter_add(moving.get(), movingFilter.get());
  Place(scene.get(), background.get(), 0, 0);
  for (const float atX : {0.0f, static_cast<float>(kHalf)})
    Place(scene.get(), picture.get(), atX, 0);

  const std::map<int, OutputFrame> frames = ShowInStep(kRenders);
  const std::vector<host::Image> references = ZcHostFrames(figure, Steps(frames), kParameters);
  for (const auto& [step, frame] : frames) {
    const host::Image expected = OverGrey(references[static_cast<std::size_t>(step)]);
    for (const int atX : {0, kHalf}) ExpectShows(frame, expected, step, atX);
    EXPECT_EQ(HalvesApart(frame), 0) << "frame " << step << ": the two draws differ";
  }

  scene.reset(obs_scene_create("moving"));
  obs->AddProbe(scene.get());
  Place(scene.get(), background.get(), 0, 0);
  for (const float atX : {0.0f, static_cast<float>(kHalf)})
    Place(scene.get(), moving.get(), atX, 0);
  const std::vector<OutputFrame> movingFrames = Show(6);
  ASSERT_GE(movingFrames.size(), 4u);
  for (std::size_t frame = 0; frame < movingFrames.size(); ++frame)
    EXPECT_EQ(HalvesApart(movingFrames[frame]), 0)
        << "frame " << frame << " of the moving source: the two draws differ";
}

Source ColorCorrection(double opacity) {
  Data settings(obs_data_create());
  obs_data_set_double(settings.get(), "opacity", opacity);
  return Source(obs_source_create_private("color_filter_v2", "correction", settings.get()));
}

// OBS's own filters take and give premultiplied colour. Color Correction after this filter, at
// half opacity, must give zc-host's frame at half opacity over the grey, as OBS composites its
// pictures, computed here by hand.
TEST_F(ObsFilterTest, ColorCorrectionAfterItGivesZcHostsFrameCorrected) {
  constexpr int kRenders = 6;
  constexpr double kOpacity = 0.5;
  const fs::path figure = Written(Figure(kWidth, kHeight), "figure.png");

  Source background = ColourSource("grey", 0xFF808080u, kWidth, kHeight);
  Source picture = ImageSource("figure", figure);
  Source filter = ZemCorva("arcs", kParameters);
  Source correction = ColorCorrection(kOpacity);
  obs_source_filter_add(picture.get(), filter.get());
  obs_source_filter_add(picture.get(), correction.get());
  Place(scene.get(), background.get(), 0, 0);
  Place(scene.get(), picture.get(), 0, 0);

  const std::map<int, OutputFrame> frames = ShowInStep(kRenders);
  const std::vector<host::Image> references = ZcHostFrames(figure, Steps(frames), kParameters);
  for (const auto& [step, frame] : frames)
    ExpectShows(frame, OverGrey(references[static_cast<std::size_t>(step)], kOpacity), step);
}

// With the effect mixed out the filter gives its source back as OBS's own filters do: the canvas
// is the one without it, whatever OBS's picture holds (an image source's alpha applied to encoded
// or to linear colour, Color Correction's premultiplied linear colour), whether a filter follows,
// and whether OBS draws the scene item straight into the scene or through a texture of its own.
TEST_F(ObsFilterTest, MixedOutItLeavesTheCanvasAsWithoutIt) {
  enum Correction { kNone, kBefore, kAfter };
  struct Case {
    const char* name;
    bool linearAlpha;
    Correction correction;
    obs_scale_type scaleFilter;
  };
  const Case cases[] = {
      {"alone", true, kNone, OBS_SCALE_DISABLE},
      {"on an image's alpha applied to encoded colour", false, kNone, OBS_SCALE_DISABLE},
      {"before Color Correction", true, kAfter, OBS_SCALE_DISABLE},
      {"after Color Correction", true, kBefore, OBS_SCALE_DISABLE},
      {"through the item's texture", true, kNone, OBS_SCALE_BILINEAR}};
  const fs::path figure = Written(Figure(kWidth, kHeight), "figure.png");
  for (const Case& each : cases) {
    SCOPED_TRACE(each.name);
    scene.reset(obs_scene_create("scene"));
    obs->AddProbe(scene.get());
    Source background = ColourSource("grey", 0xFF808080u, kWidth, kHeight);
    Source picture = ImageSource("figure", figure, each.linearAlpha);
    Source filter = ZemCorva("mixed out", {{"Mix", "0"}});
    Source correction = ColorCorrection(0.5);
    Place(scene.get(), background.get(), 0, 0);
    obs_sceneitem_set_scale_filter(Place(scene.get(), picture.get(), 0, 0), each.scaleFilter);
    if (each.correction != kNone) obs_source_filter_add(picture.get(), correction.get());
    const std::vector<OutputFrame> without = Show(3);
    obs_source_filter_add(picture.get(), filter.get());
    if (each.correction == kAfter)
      obs_source_filter_set_order(picture.get(), filter.get(), OBS_ORDER_MOVE_UP);
    const std::vector<OutputFrame> with = Show(3);
    ASSERT_FALSE(without.empty());
    ASSERT_FALSE(with.empty());
    int apart = 0;
    int worst = 0;
    for (std::size_t i = 0; i < with.back().rgba.size(); ++i) {
      const int difference = std::abs(with.back().rgba[i] - without.back().rgba[i]);
      apart += difference > 1;
      worst = std::max(worst, difference);
    }
    EXPECT_EQ(apart, 0) << "worst " << worst;
  }
}

// The plugin's picture sampled bilinearly at (u, v) in texels, over the grey.
std::array<std::uint8_t, 3> SampledOverGrey(const host::Image& picture, double u, double v) {
  const auto clampTo = [](double t, int size) { return std::clamp(t, 0.0, size - 1.0); };
  u = clampTo(u, picture.width);
  v = clampTo(v, picture.height);
  const int x0 = static_cast<int>(u);
  const int y0 = static_cast<int>(v);
  const int x1 = std::min(x0 + 1, picture.width - 1);
  const int y1 = std::min(y0 + 1, picture.height - 1);
  const double fx = u - x0;
  const double fy = v - y0;
  const std::pair<const std::uint8_t*, double> taps[] = {
      {picture.Pixel(x0, y0), (1 - fx) * (1 - fy)},
      {picture.Pixel(x1, y0), fx * (1 - fy)},
      {picture.Pixel(x0, y1), (1 - fx) * fy},
      {picture.Pixel(x1, y1), fx * fy}};
  double colour[3] = {};
  double alpha = 0.0;
  for (const auto& [pixel, weight] : taps) {
    for (int c = 0; c < 3; ++c) colour[c] += weight * pixel[c] / 255.0;
    alpha += weight * pixel[3] / 255.0;
  }
  return OverGrey(colour, alpha);
}

// The picture drawn at `scale` times its size, filtered linearly, over the grey.
host::Image ScaledOverGrey(const host::Image& picture, int scale) {
  host::Image canvas(picture.width * scale, picture.height * scale);
  for (int y = 0; y < canvas.height; ++y)
    for (int x = 0; x < canvas.width; ++x) {
      const auto colour =
          SampledOverGrey(picture, (x + 0.5) / scale - 0.5, (y + 0.5) / scale - 0.5);
      std::copy(colour.begin(), colour.end(), canvas.Pixel(x, y));
      canvas.Pixel(x, y)[3] = 255;
    }
  return canvas;
}

// A scene item at twice its source's size with OBS's default scale filter ("Disable"): OBS draws
// the source through the item's transform, and the filter's picture must come out filtered
// linearly, as OBS's default effect draws every source, not in blocks of 2x2 pixels.
TEST_F(ObsFilterTest, AScaledSceneItemShowsThePictureFilteredLinearly) {
  constexpr int kRenders = 6;
  constexpr int kScale = 2;
  const fs::path figure = Written(Figure(kWidth / kScale, kHeight / kScale), "small.png");

  Source background = ColourSource("grey", 0xFF808080u, kWidth, kHeight);
  Source picture = ImageSource("figure", figure);
  Source filter = ZemCorva("arcs", kParameters);
  obs_source_filter_add(picture.get(), filter.get());
  Place(scene.get(), background.get(), 0, 0);
  const vec2 scale{{{static_cast<float>(kScale), static_cast<float>(kScale)}}};
  obs_sceneitem_set_scale(Place(scene.get(), picture.get(), 0, 0), &scale);

  const std::map<int, OutputFrame> frames = ShowInStep(kRenders);
  const std::vector<host::Image> references = ZcHostFrames(figure, Steps(frames), kParameters);
  for (const auto& [step, frame] : frames)
    ExpectShows(frame, ScaledOverGrey(references[static_cast<std::size_t>(step)], kScale), step);
}

// At Render Scale 50% the plugin samples its input between texels: it must get the input filtered
// linearly, as zc-host gives it, for zc-host's frames.
TEST_F(ObsFilterTest, AtHalfRenderScaleThePluginSamplesItsInputAsFromZcHost) {
  constexpr int kRenders = 6;
  std::vector<std::pair<std::string, std::string>> parameters = kParameters;
  parameters.emplace_back("Render_Scale", "3");
  const fs::path figure = Written(Figure(kWidth, kHeight), "figure.png");

  Source background = ColourSource("grey", 0xFF808080u, kWidth, kHeight);
  Source picture = ImageSource("figure", figure);
  Source filter = ZemCorva("arcs", parameters);
  obs_source_filter_add(picture.get(), filter.get());
  Place(scene.get(), background.get(), 0, 0);
  Place(scene.get(), picture.get(), 0, 0);
  const std::map<int, OutputFrame> frames = ShowInStep(kRenders);
  const std::vector<host::Image> references = ZcHostFrames(figure, Steps(frames), parameters);
  for (const auto& [step, frame] : frames)
    ExpectShows(frame, OverGrey(references[static_cast<std::size_t>(step)]), step);
}

TEST_F(ObsFilterTest, OffersEveryParameterAsAPropertyWithThePluginsRangeLabelsAndDefault) {
  std::string error;
  const auto plugin = host::PluginLibrary::Load(ZC_PLUGIN_PATH, &error);
  ASSERT_TRUE(plugin) << error;
  obs_properties_t* properties = obs_get_source_properties("zem_corva_filter");
  Data defaults(obs_get_source_defaults("zem_corva_filter"));
  ASSERT_TRUE(properties);
  const std::vector<host::ParameterInfo> parameters = plugin->Parameters();
  ASSERT_EQ(parameters.size(), 21u);
  for (const host::ParameterInfo& parameter : parameters) {
    SCOPED_TRACE(parameter.name);
    obs_property_t* property = obs_properties_get(properties, parameter.name.c_str());
    ASSERT_TRUE(property);
    EXPECT_EQ(std::string(obs_property_description(property)), parameter.displayName);
    if (parameter.type == ffparam::kOption) {
      ASSERT_EQ(obs_property_get_type(property), OBS_PROPERTY_LIST);
      ASSERT_EQ(obs_property_list_item_count(property), parameter.options.size());
      for (std::size_t option = 0; option < parameter.options.size(); ++option)
        EXPECT_EQ(std::string(obs_property_list_item_name(property, option)),
                  parameter.options[option]);
      const auto chosen = obs_data_get_int(defaults.get(), parameter.name.c_str());
      EXPECT_EQ(parameter.optionValues.at(static_cast<std::size_t>(chosen)),
                parameter.defaultValue);
    } else {
      ASSERT_EQ(obs_property_get_type(property), OBS_PROPERTY_FLOAT);
      EXPECT_EQ(obs_property_float_type(property), OBS_NUMBER_SLIDER);
      EXPECT_FLOAT_EQ(static_cast<float>(obs_property_float_min(property)), parameter.min);
      EXPECT_FLOAT_EQ(static_cast<float>(obs_property_float_max(property)), parameter.max);
      EXPECT_FLOAT_EQ(
          static_cast<float>(obs_data_get_double(defaults.get(), parameter.name.c_str())),
          parameter.defaultValue);
    }
  }
  obs_properties_destroy(properties);
}

// Channel values that differ by more than a little between two frames.
int Changed(const OutputFrame& a, const OutputFrame& b) {
  int changed = 0;
  for (std::size_t i = 0; i < a.rgba.size(); ++i) changed += std::abs(a.rgba[i] - b.rgba[i]) > 8;
  return changed;
}

TEST_F(ObsFilterTest, AChangedPropertyReachesTheNextFrame) {
  Source background = ColourSource("grey", 0xFF808080u, kWidth, kHeight);
  Source picture = ImageSource("figure", Written(Figure(kWidth, kHeight), "figure.png"));
  Source filter = ZemCorva("arcs", {{"Mix", "0"}});
  obs_source_filter_add(picture.get(), filter.get());
  Place(scene.get(), background.get(), 0, 0);
  Place(scene.get(), picture.get(), 0, 0);

  obs->StartCapture();
  obs_set_output_source(0, obs_scene_get_source(scene.get()));
  ASSERT_TRUE(obs->WaitForRenders(2));
  Data settings(obs_data_create());
  obs_data_set_double(settings.get(), "Mix", 1.0);
  obs_source_update(filter.get(), settings.get());
  // The probe lies below the filtered source: a render it begins after the update draws the
  // filter after it too.
  const std::size_t next = obs->ProbeRenders().size();
  ASSERT_TRUE(obs->WaitForRenders(4));
  obs_set_output_source(0, nullptr);
  const std::vector<std::uint64_t> renders = obs->ProbeRenders();
  std::map<std::uint64_t, OutputFrame> byTime;
  for (OutputFrame& frame : obs->TakeFrames()) byTime.emplace(frame.timestamp, std::move(frame));
  ASSERT_EQ(byTime.count(renders[next - 2]), 1u);
  ASSERT_EQ(byTime.count(renders[next]), 1u);
  EXPECT_GT(Changed(byTime[renders[next - 2]], byTime[renders[next]]), 200)
      << "the frame after the change still shows the input alone";
}

TEST_F(ObsFilterTest, AddedAndRemovedFiftyTimesAndTwoAtOnceLeavesNoGlObject) {
  const fs::path figure = Written(Figure(kWidth / 2, kHeight / 2), "half.png");
  Source left = ImageSource("left", figure);
  Source right = ImageSource("right", figure);
  Place(scene.get(), left.get(), 0, 0);
  Place(scene.get(), right.get(), kWidth / 2.0f, 0);
  obs_set_output_source(0, obs_scene_get_source(scene.get()));
  ASSERT_TRUE(obs->WaitForRenders(2));
  const host::GlObjectNames before = obs->LiveObjects();

  for (int round = 0; round < 50; ++round) {
    Source filter = ZemCorva("arcs", kParameters);
    obs_source_filter_add(left.get(), filter.get());
    ASSERT_TRUE(obs->WaitForRenders(1)) << "round " << round;
    obs_source_filter_remove(left.get(), filter.get());
  }
  Source one = ZemCorva("left arcs", kParameters);
  Source two = ZemCorva("right arcs", {});
  obs_source_filter_add(left.get(), one.get());
  obs_source_filter_add(right.get(), two.get());
  ASSERT_TRUE(obs->WaitForRenders(3));
  obs_source_filter_remove(left.get(), one.get());
  obs_source_filter_remove(right.get(), two.get());
  one.reset();
  two.reset();
  obs_wait_for_destroy_queue();
  ASSERT_TRUE(obs->WaitForRenders(2));
  EXPECT_EQ(obs->LiveObjects(), before);
}

// The picture over black, opaque all over: a source with no alpha.
host::Image Opaque(host::Image picture) {
  for (std::size_t i = 3; i < picture.rgba.size(); i += 4) picture.rgba[i] = 255;
  return picture;
}

// Pixels of an opaque frame that differ by more than a little from the picture.
int DrawnOn(const OutputFrame& frame, const host::Image& picture) {
  int drawn = 0;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x)
      for (int c = 0; c < 3; ++c)
        if (std::abs(frame.Pixel(x, y)[c] - picture.Pixel(x, y)[c]) > 8) {
          ++drawn;
          break;
        }
  return drawn;
}

// With no alpha the plugin finds no outline to draw along: the filter must give its picture, the
// source unchanged, until Mask Source "Luma Key" finds the bright figure on the black. The
// properties tell a user so.
TEST_F(ObsFilterTest, AnOpaqueSourceGetsNoArcsUnlessLumaKeyedAndThePropertiesSaySo) {
  const host::Image opaque = Opaque(Figure(kWidth, kHeight));
  const fs::path file = Written(opaque, "opaque.png");
  const host::Image plugins = ZcHostFrames(file, 1, kParameters).front();
  Source picture = ImageSource("opaque", file);
  Source filter = ZemCorva("arcs", kParameters);
  obs_source_filter_add(picture.get(), filter.get());
  Place(scene.get(), picture.get(), 0, 0);

  const std::vector<OutputFrame> keyedByAlpha = Show(3);
  ASSERT_FALSE(keyedByAlpha.empty());
  const Difference difference = Compare(keyedByAlpha.back(), OverGrey(plugins));
  EXPECT_LE(difference.worst, 8);
  EXPECT_LE(difference.share, 0.005);
  EXPECT_LE(DrawnOn(keyedByAlpha.back(), opaque), kWidth * kHeight / 1000)
      << "arcs on a source with no alpha";

  Data settings(obs_data_create());
  obs_data_set_int(settings.get(), "Mask_Source", 1);
  obs_source_update(filter.get(), settings.get());
  const std::vector<OutputFrame> lumaKeyed = Show(3);
  ASSERT_FALSE(lumaKeyed.empty());
  EXPECT_GT(DrawnOn(lumaKeyed.back(), opaque), 500) << "no arcs with Mask Source \"Luma Key\"";

  obs_properties_t* properties = obs_get_source_properties("zem_corva_filter");
  ASSERT_TRUE(properties);
  obs_property_t* note = obs_properties_get(properties, "zem_corva_note");
  ASSERT_TRUE(note);
  EXPECT_EQ(obs_property_get_type(note), OBS_PROPERTY_TEXT);
  EXPECT_EQ(obs_property_text_type(note), OBS_TEXT_INFO);
  const std::string text = obs_property_description(note);
  for (const char* advice : {"Chroma Key", "background removal", "Mask Source", "\"Luma Key\""})
    EXPECT_NE(text.find(advice), std::string::npos) << "the note does not say " << advice;
  obs_properties_destroy(properties);
}

// Pixels of the frame lit (a channel above 16) with no pixel of the picture, placed at the top
// left, within `reach`: the filter's picture drawn at another size than its source's.
int LitAwayFrom(const OutputFrame& frame, const host::Image& picture, int reach) {
  auto covered = [&](int x, int y) {
    for (int v = std::max(0, y - reach); v <= std::min(picture.height - 1, y + reach); ++v)
      for (int u = std::max(0, x - reach); u <= std::min(picture.width - 1, x + reach); ++u)
        if (picture.Pixel(u, v)[3] > 0) return true;
    return false;
  };
  int away = 0;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x)
      away += *std::max_element(frame.Pixel(x, y), frame.Pixel(x, y) + 3) > 16 && !covered(x, y);
  return away;
}

void SetFile(obs_source_t* source, const fs::path& file) {
  Data settings(obs_data_create());
  obs_data_set_string(settings.get(), "file", file.c_str());
  obs_source_update(source, settings.get());
}

// A source 0x0 until its file is there, a new size while playing, the filter switched off and on,
// the scene switched away and back: no GL error (checked after every test), the filter's size
// following its source, the effect drawn at that size, and no stale picture beyond a smaller one.
TEST_F(ObsFilterTest, TakesWhatOBSDoesToAFilter) {
  Source picture = ImageSource("late", WorkFolder() / "not-there-yet.png");
  Source filter = ZemCorva("arcs", kParameters);
  obs_source_filter_add(picture.get(), filter.get());
  Place(scene.get(), picture.get(), 0, 0);
  obs_set_output_source(0, obs_scene_get_source(scene.get()));
  ASSERT_TRUE(obs->WaitForRenders(2));
  EXPECT_EQ(obs_source_get_width(filter.get()), 0u);

  SetFile(picture.get(), Written(Figure(kWidth, kHeight), "late.png"));
  ASSERT_TRUE(obs->WaitForRenders(2));
  EXPECT_EQ(obs_source_get_width(filter.get()), static_cast<std::uint32_t>(kWidth));
  const host::Image smaller = Figure(kWidth / 2, kHeight / 2);
  SetFile(picture.get(), Written(smaller, "smaller.png"));
  ASSERT_TRUE(obs->WaitForRenders(2));
  EXPECT_EQ(obs_source_get_width(filter.get()), static_cast<std::uint32_t>(kWidth / 2));

  obs_source_set_enabled(filter.get(), false);
  ASSERT_TRUE(obs->WaitForRenders(2));
  obs_source_set_enabled(filter.get(), true);
  ASSERT_TRUE(obs->WaitForRenders(2));
  Scene other(obs_scene_create("other"));
  obs->AddProbe(other.get());
  obs_set_output_source(0, obs_scene_get_source(other.get()));
  ASSERT_TRUE(obs->WaitForRenders(2));
  obs->StartCapture();
  obs_set_output_source(0, obs_scene_get_source(scene.get()));
  ASSERT_TRUE(obs->WaitForRenders(4));
  obs_set_output_source(0, nullptr);
  const std::vector<OutputFrame> frames = obs->TakeFrames();
  ASSERT_FALSE(frames.empty());
  const OutputFrame& last = frames.back();
  for (int y = 0; y < kHeight; y += 4)
    for (int x = kWidth / 2 + 8; x < kWidth; x += 4)
      ASSERT_LE(*std::max_element(last.Pixel(x, y), last.Pixel(x, y) + 3), 2)
          << "something stale at " << x << "," << y;
  int lit = 0;
  for (int y = 0; y < kHeight / 2; ++y)
    for (int x = 0; x < kWidth / 2; ++x) lit += last.Pixel(x, y)[0] > 16;
  EXPECT_GT(lit, 500) << "the smaller picture is not drawn";
  // The arcs reach about 6 pixels at 90 rows, twice that at 180: a filter that kept the first
  // size draws them around the smaller figure as if it were twice as big.
  int away = 0;
  for (const OutputFrame& frame : frames) away += LitAwayFrom(frame, smaller, 8);
  EXPECT_EQ(away, 0) << "the filter drew at another size than its source's";
}

// The plugin refuses a picture wider than any texture: the source shows as it is, the start is
// tried again after host/core's first pause (a second of OBS's video time) and not at every
// frame, and OBS's log says why once for each run of refusals.
TEST_F(ObsFilterTest, ARefusedStartIsTriedAgainAfterAPauseAndSaidOnceARun) {
  constexpr std::uint64_t kPause = 1000000000ull;
  const int tooWide = LargestTexture() + 1;
  const host::Image figure = Figure(kWidth, kHeight);
  Source picture = ImageSource("stretched figure", Written(figure, "figure.png"));
  Source background = ColourSource("grey", 0xFF808080u, kWidth, kHeight);
  Source stretched = StretchedSource("stretched figure", tooWide, kHeight);
  Source filter = ZemCorva("arcs", kParameters);
  obs_source_filter_add(stretched.get(), filter.get());
  Place(scene.get(), background.get(), 0, 0);
  Place(scene.get(), stretched.get(), 0, 0);

  obs->StartCapture();
  const std::size_t first = obs->ProbeRenders().size();
  obs_set_output_source(0, obs_scene_get_source(scene.get()));
  ASSERT_TRUE(obs->WaitForRenders(2));
  SetSize(stretched.get(), kWidth, kHeight);
  const std::size_t resized = obs->ProbeRenders().size();
  const std::uint64_t refusedAt = obs->ProbeRenders()[first];
  ASSERT_TRUE(WaitUntil(refusedAt + kPause + 3 * kFrameNs));
  EXPECT_EQ(Refusals(), 1);

  SetSize(stretched.get(), tooWide, kHeight);
  const std::uint64_t refusedAgainAt = obs->ProbeRenders().back();
  ASSERT_TRUE(WaitUntil(refusedAgainAt + kPause + 4 * kFrameNs));
  EXPECT_EQ(Refusals(), 1) << "a new run of refusals, with a second refusal in it, said once";
  obs_set_output_source(0, nullptr);

  std::map<std::uint64_t, OutputFrame> byTime;
  for (OutputFrame& frame : obs->TakeFrames()) byTime.emplace(frame.timestamp, std::move(frame));
  const std::vector<std::uint64_t> renders = obs->ProbeRenders();
  const host::Image asItIs = OverGrey(figure);
  int refused = 0;
  int started = 0;
  for (std::size_t render = resized + 1; render < renders.size(); ++render) {
    const std::uint64_t time = renders[render];
    if (time >= refusedAgainAt || byTime.count(time) == 0) continue;
    const int drawn = DrawnOn(byTime[time], asItIs);
    if (time < refusedAt + kPause) {
      EXPECT_LE(drawn, kWidth * kHeight / 1000) << "arcs before the pause was over";
      ++refused;
    } else if (started++ == 0) {
      EXPECT_GT(drawn, 500) << "no arcs at the first frame after the pause";
    }
  }
  EXPECT_GE(refused, 2);
  EXPECT_GE(started, 1);
}

}  // namespace
}  // namespace zc::test

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  zc::test::ObsSession::Options options;
  options.width = zc::test::kWidth;
  options.height = zc::test::kHeight;
  options.framesPerSecond = zc::test::kFps;
  options.modulePath = ZC_OBS_MODULE;
  options.moduleData = ZC_OBS_MODULE_DATA;
  std::string error;
  auto session = std::make_unique<zc::test::ObsSession>(options, &error);
  if (!error.empty()) {
    std::fprintf(stderr, "OBS did not start: %s\n", error.c_str());
    return 1;
  }
  zc::test::obs = session.get();
  zc::test::Stretched::Register();
  std::filesystem::create_directories(zc::test::WorkFolder());
  const int result = RUN_ALL_TESTS();
  zc::test::obs = nullptr;
  session.reset();
  return result;
}
