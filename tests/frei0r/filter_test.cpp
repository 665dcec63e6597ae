// The frei0r entry points called in this process as ffmpeg, melt and GStreamer call them, the
// filter making its own debug context on llvmpipe: any GL error it reports fails the test.
#include <EGL/egl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "adapters/frei0r/Effect.h"
#include "adapters/frei0r/FilterInstance.h"
#include "adapters/frei0r/Frei0rApi.h"
#include "adapters/frei0r/RenderThread.h"
#include "host/core/HeadlessGL.h"
#include "host/core/PluginInstance.h"
#include "host/media/DemoFigure.h"
#include "host/media/ImageFiles.h"
#include "plugin/ffgl/GL.h"

namespace {

constexpr int kWidth = 128;
constexpr int kHeight = 72;

using Frame = std::vector<std::uint32_t>;

int IndexOf(const std::string& name) {
  f0r_plugin_info_t info{};
  f0r_get_plugin_info(&info);
  for (int index = 0; index < info.num_params; ++index) {
    f0r_param_info_t parameter{};
    f0r_get_param_info(&parameter, index);
    if (name == parameter.name) return index;
  }
  ADD_FAILURE() << "no parameter " << name;
  return 0;
}

void SetNumber(f0r_instance_t instance, const std::string& name, double value) {
  f0r_set_param_value(instance, &value, IndexOf(name));
}

double Number(f0r_instance_t instance, const std::string& name) {
  double value = -1.0;
  f0r_get_param_value(instance, &value, IndexOf(name));
  return value;
}

void SetLabel(f0r_instance_t instance, const std::string& name, const char* label) {
  f0r_set_param_value(instance, &label, IndexOf(name));
}

std::string Label(f0r_instance_t instance, const std::string& name) {
  const char* label = nullptr;
  f0r_get_param_value(instance, &label, IndexOf(name));
  return label ? label : "(null)";
}

Frame Straight(const zc::host::Image& premultiplied) {
  Frame frame(premultiplied.rgba.size() / 4);
  zc::host::Image straight = premultiplied;
  zc::host::Unpremultiply(&straight);
  std::memcpy(frame.data(), straight.rgba.data(), straight.rgba.size());
  return frame;
}

std::uint8_t Channel(const Frame& frame, int x, int y, int channel) {
  return reinterpret_cast<const std::uint8_t*>(frame.data())[(y * kWidth + x) * 4 + channel];
}

bool StartedOf(f0r_instance_t instance) {
  return static_cast<zc::frei0r::FilterInstance*>(instance)->Started();
}

class Frei0rFilter : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("ZEM_CORVA_GL_DEBUG", "1", 1);
    ASSERT_EQ(f0r_init(), 1);
    testing::internal::CaptureStderr();
  }
  void TearDown() override {
    said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(said.find("GL error"), std::string::npos) << said;
  }
  // What the filter said on standard error so far; capturing goes on.
  std::string Said() {
    said += testing::internal::GetCapturedStderr();
    testing::internal::CaptureStderr();
    return said;
  }
  std::string said;
};

TEST_F(Frei0rFilter, DescribesEveryParameterByDisplayNameWithOptionsAsLabels) {
  f0r_plugin_info_t info{};
  f0r_get_plugin_info(&info);
  EXPECT_STREQ(info.name, "Zem Corva");
  EXPECT_EQ(info.plugin_type, F0R_PLUGIN_TYPE_FILTER);
  EXPECT_EQ(info.color_model, F0R_COLOR_MODEL_RGBA8888);
  ASSERT_EQ(info.num_params, 21);
  struct Case {
    const char* name;
    int type;
    const char* inExplanation;
  };
  const Case cases[] = {
      {"Intensity", F0R_PARAM_DOUBLE, "0 to 1 spans 0 to 4"},
      {"Flicker", F0R_PARAM_DOUBLE, "0 to 1 spans 1 to 40"},
      {"Motion Boost", F0R_PARAM_DOUBLE, "default 0.7"},
      {"Material", F0R_PARAM_STRING,
       "\"None\", \"Auto\", \"Fragment\", \"Solid\", \"Leaf Paper\", "
       "\"Water\", \"Viscous\", \"Gas Fire\", \"Light\", \"Corvas\", "
       "\"Sand Dust\", \"Digital\""},
      {"Scope", F0R_PARAM_STRING, "\"Full Frame\", \"Person\""},
      {"Mask Source", F0R_PARAM_STRING, "\"Alpha (ZemAlpha)\", \"Luma Key\""},
      {"Render Scale", F0R_PARAM_STRING, "\"Auto\", \"Full\", \"75%\", \"50%\""},
  };
  for (const Case& expected : cases) {
    f0r_param_info_t parameter{};
    f0r_get_param_info(&parameter, IndexOf(expected.name));
    EXPECT_EQ(parameter.type, expected.type) << expected.name;
    EXPECT_NE(std::string(parameter.explanation).find(expected.inExplanation), std::string::npos)
        << expected.name << ": " << parameter.explanation;
  }
}

TEST_F(Frei0rFilter, EveryParameterReadsBackWhatWasSetAndClampsWhatIsOutOfRange) {
  f0r_instance_t instance = f0r_construct(kWidth, kHeight);
  f0r_plugin_info_t info{};
  f0r_get_plugin_info(&info);
  for (int index = 0; index < info.num_params; ++index) {
    f0r_param_info_t parameter{};
    f0r_get_param_info(&parameter, index);
    if (parameter.type == F0R_PARAM_STRING) {
      const char* label = "1";  // an option by its number
      f0r_set_param_value(instance, &label, index);
      const char* back = nullptr;
      f0r_get_param_value(instance, &back, index);
      EXPECT_STRNE(back, "1") << parameter.name << " keeps the label, not the number";
      continue;
    }
    SetNumber(instance, parameter.name, 0.25);
    EXPECT_NEAR(Number(instance, parameter.name), 0.25, 1e-6) << parameter.name;
  }
  SetLabel(instance, "Material", "sAnD dUsT");
  EXPECT_EQ(Label(instance, "Material"), "Sand Dust");
  SetLabel(instance, "Material", "1");
  EXPECT_EQ(Label(instance, "Material"), "Auto");
  const struct {
    double set;
    double read;
  } clamps[] = {{7.0, 1.0}, {-3.0, 0.0}, {0.5, 0.5}, {std::nan(""), 0.5}, {1e300, 1.0}};
  for (const auto& clamp : clamps) {
    SetNumber(instance, "Intensity", clamp.set);
    EXPECT_NEAR(Number(instance, "Intensity"), clamp.read, 1e-6) << clamp.set;
  }
  f0r_destruct(instance);
}

TEST_F(Frei0rFilter, AWrongLabelKeepsTheValueAndIsSaidOnceWithTheLabels) {
  f0r_instance_t instance = f0r_construct(kWidth, kHeight);
  SetLabel(instance, "Material", "Corvas");
  SetLabel(instance, "Material", "Granite");
  SetLabel(instance, "Material", "Granite");
  EXPECT_EQ(Label(instance, "Material"), "Corvas");
  const std::string text = Said();
  ASSERT_NE(text.find("Material has no option 'Granite'; its options are: \"None\""),
            std::string::npos)
      << text;
  EXPECT_EQ(text.find("'Granite'", text.find("'Granite'") + 1), std::string::npos)
      << "said twice:\n"
      << text;
  EXPECT_NE(text.find("it stays \"Corvas\""), std::string::npos) << text;
  f0r_destruct(instance);
}

TEST_F(Frei0rFilter, ConstructIsCheapAndANullFrameIsRefusedUntouched) {
  f0r_instance_t instance = f0r_construct(kWidth, kHeight);
  EXPECT_FALSE(StartedOf(instance));
  EXPECT_EQ(eglGetCurrentContext(), EGL_NO_CONTEXT);
  Frame in(kWidth * kHeight, 0x80402010u);
  Frame out(kWidth * kHeight, 0xdeadbeefu);
  f0r_update(instance, 0.0, nullptr, out.data());
  f0r_update(instance, 0.0, in.data(), nullptr);
  f0r_update(nullptr, 0.0, in.data(), out.data());
  EXPECT_EQ(out, Frame(kWidth * kHeight, 0xdeadbeefu));
  EXPECT_FALSE(StartedOf(instance));
  f0r_destruct(instance);
}

// The demo figure through the filter in straight alpha, top row first, equals the plugin driven
// as zc-host drives it with the premultiplied picture, within a rounding step of the alpha
// conversion: orientation, alpha and parameters all arrive as the FFGL host gives them.
TEST_F(Frei0rFilter, DrawsWhatTheFfglHostDraws) {
  f0r_instance_t instance = f0r_construct(kWidth, kHeight);
  SetNumber(instance, "Intensity", 0.75);
  SetNumber(instance, "Hue", 0.2);
  std::vector<Frame> filtered;
  for (int frame = 0; frame < 3; ++frame) {
    const Frame in = Straight(zc::host::DemoFigure(kWidth, kHeight, frame / 30.0));
    Frame out(in.size());
    f0r_update(instance, frame / 30.0, in.data(), out.data());
    EXPECT_NE(out, in) << "frame " << frame << ": the effect drew nothing";
    filtered.push_back(out);
  }
  EXPECT_EQ(eglGetCurrentContext(), EGL_NO_CONTEXT);
  f0r_destruct(instance);

  std::string error;
  zc::host::HeadlessContext::Options options;
  options.debug = true;
  auto context = zc::host::HeadlessContext::Create(options, &error);
  ASSERT_TRUE(context) << error;
  const zc::frei0r::Effect* effect = zc::frei0r::TheEffect();
  zc::host::InstanceOptions instanceOptions;
  instanceOptions.width = kWidth;
  instanceOptions.height = kHeight;
  auto host = zc::host::PluginInstance::Create(*effect->library, instanceOptions, &error);
  ASSERT_TRUE(host) << error;
  ASSERT_TRUE(host->SetParameter("Intensity", 3.0f));
  ASSERT_TRUE(host->SetParameter("Hue", 0.2f));
  for (int frame = 0; frame < 3; ++frame) {
    // The same bytes the filter was given, premultiplied again as the filter does.
    zc::host::Image input(kWidth, kHeight);
    const Frame straight = Straight(zc::host::DemoFigure(kWidth, kHeight, frame / 30.0));
    std::memcpy(input.rgba.data(), straight.data(), input.rgba.size());
    zc::host::Premultiply(&input);
    ASSERT_TRUE(host->SetTime(frame / 30.0));
    ASSERT_TRUE(host->Process(input));
    const Frame expected = Straight(host->ReadOutput());
    EXPECT_EQ(filtered[frame], expected) << "frame " << frame;
  }
  for (const std::string& message : context->TakeErrors()) ADD_FAILURE() << "GL: " << message;
  host.reset();
}

// An asymmetric picture with a half-transparent part, the effect mixed out: every pixel comes
// back where it was with its straight colour, to a rounding step.
TEST_F(Frei0rFilter, KeepsOrientationAndHalfTransparentColours) {
  Frame in(kWidth * kHeight, 0u);
  auto put = [&in](int x, int y, std::uint32_t abgr) { in[y * kWidth + x] = abgr; };
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 40; ++x) put(x, y, 0xff2040e0u);              // opaque orange, top left
  for (int x = 0; x < kWidth; ++x) put(x, kHeight - 1, 0x8030c020u);  // half-transparent green
  for (int y = 30; y < 50; ++y)
    for (int x = 90; x < 120; ++x) put(x, y, 0xc0e08040u);  // three-quarter blue, right
  f0r_instance_t instance = f0r_construct(kWidth, kHeight);
  SetNumber(instance, "Mix", 0.0);
  Frame out(in.size());
  f0r_update(instance, 0.0, in.data(), out.data());
  f0r_destruct(instance);
  int worst = 0;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      ASSERT_EQ(Channel(out, x, y, 3), Channel(in, x, y, 3)) << "alpha at " << x << "," << y;
      if (Channel(in, x, y, 3) == 0) continue;
      for (int c = 0; c < 3; ++c)
        worst = std::max(worst, std::abs(Channel(out, x, y, c) - Channel(in, x, y, c)));
    }
  EXPECT_LE(worst, 1);
}

// The caller's own EGL state, as a host's thread may hold it, is what it finds after a frame:
// its context, display, surfaces and API, and in its context its own GL bindings.
TEST_F(Frei0rFilter, GivesTheCallersEglStateBack) {
  std::string error;
  auto callers = zc::host::HeadlessContext::Create({}, &error);
  ASSERT_TRUE(callers) << error;
  GLuint framebuffer = 0;
  glGenFramebuffers(1, &framebuffer);
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  glClearColor(0.1f, 0.2f, 0.3f, 0.4f);
  const EGLContext context = eglGetCurrentContext();
  const EGLDisplay display = eglGetCurrentDisplay();
  ASSERT_NE(context, EGL_NO_CONTEXT);

  f0r_instance_t instance = f0r_construct(kWidth, kHeight);
  const Frame in = Straight(zc::host::DemoFigure(kWidth, kHeight, 0.0));
  Frame out(in.size());
  f0r_update(instance, 0.0, in.data(), out.data());
  EXPECT_TRUE(StartedOf(instance));
  EXPECT_EQ(eglGetCurrentContext(), context);
  EXPECT_EQ(eglGetCurrentDisplay(), display);
  EXPECT_EQ(eglGetCurrentSurface(EGL_DRAW), EGL_NO_SURFACE);
  EXPECT_EQ(eglQueryAPI(), static_cast<EGLenum>(EGL_OPENGL_API));
  GLint bound = 0;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
  EXPECT_EQ(static_cast<GLuint>(bound), framebuffer);
  GLfloat clear[4] = {};
  glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
  EXPECT_FLOAT_EQ(clear[2], 0.3f);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

  // A thread with nothing current and OpenGL ES bound keeps both.
  zc::host::HeadlessContext::ReleaseCurrent();
  ASSERT_TRUE(eglBindAPI(EGL_OPENGL_ES_API));
  f0r_update(instance, 1 / 30.0, in.data(), out.data());
  EXPECT_EQ(eglQueryAPI(), static_cast<EGLenum>(EGL_OPENGL_ES_API));
  EXPECT_EQ(eglGetCurrentContext(), EGL_NO_CONTEXT);
  eglBindAPI(EGL_OPENGL_API);
  f0r_destruct(instance);
  EXPECT_EQ(eglGetCurrentContext(), EGL_NO_CONTEXT);
  ASSERT_TRUE(callers->MakeCurrent());
  glDeleteFramebuffers(1, &framebuffer);
}

TEST_F(Frei0rFilter, ASizeItCannotDrawPassesThroughAndSaysWhyOnce) {
  const struct {
    unsigned width;
    unsigned height;
  } sizes[] = {{100000, 2}, {0, 0}};
  for (const auto& size : sizes) {
    f0r_instance_t instance = f0r_construct(size.width, size.height);
    // Never empty: an empty frame's data would be a null frame, refused before anything.
    Frame in(std::max<std::size_t>(1, static_cast<std::size_t>(size.width) * size.height));
    for (std::size_t i = 0; i < in.size(); ++i) in[i] = static_cast<std::uint32_t>(i * 2654435761u);
    Frame out(in.size(), 0u);
    f0r_update(instance, 0.0, in.data(), out.data());
    f0r_update(instance, 0.1, in.data(), out.data());
    EXPECT_EQ(out, in) << size.width << "x" << size.height;
    f0r_destruct(instance);
  }
  const std::string text = Said();
  for (const char* line : {"100000x2 frames", "a frame of 0x0"}) {
    const std::size_t first = text.find(line);
    ASSERT_NE(first, std::string::npos) << text;
    EXPECT_EQ(text.find(line, first + 1), std::string::npos) << "said twice:\n" << text;
  }
  EXPECT_NE(text.find("frames pass through unchanged"), std::string::npos) << text;
  // The failed size's GL error is the driver's answer to it, not a fault of a frame.
  said.clear();
  testing::internal::GetCapturedStderr();
  testing::internal::CaptureStderr();
}

// A machine that refuses an instance once: frames pass through, said once, until the pause after
// the failure is over; then the effect draws. The time is the test's own.
TEST_F(Frei0rFilter, AFailedStartIsTriedAgainAfterThePause) {
  zc::host::StartRetry::Clock::time_point now{};
  int refusals = 1;
  int asked = 0;
  zc::frei0r::StartSeams& seams = zc::frei0r::Seams();
  seams.now = [&now] { return now; };
  seams.refuseInstance = [&](std::string* why) {
    ++asked;
    if (refusals == 0) return false;
    --refusals;
    *why = "refused by the test";
    return true;
  };
  f0r_instance_t instance = f0r_construct(kWidth, kHeight);
  const Frame in = Straight(zc::host::DemoFigure(kWidth, kHeight, 0.0));
  const struct {
    std::chrono::milliseconds at;
    bool drawn;
    int asked;
  } frames[] = {{std::chrono::milliseconds(0), false, 1},
                {std::chrono::milliseconds(999), false, 1},
                {std::chrono::milliseconds(1000), true, 2},
                {std::chrono::milliseconds(1040), true, 2}};
  for (const auto& frame : frames) {
    now = zc::host::StartRetry::Clock::time_point{} + frame.at;
    Frame out(in.size());
    f0r_update(instance, frame.at.count() / 1000.0, in.data(), out.data());
    EXPECT_EQ(out != in, frame.drawn) << frame.at.count() << " ms";
    EXPECT_EQ(asked, frame.asked) << frame.at.count() << " ms";
  }
  f0r_destruct(instance);
  seams = {};
  const std::string text = Said();
  const std::string line = "refused by the test); frames pass through unchanged";
  const std::size_t first = text.find(line);
  ASSERT_NE(first, std::string::npos) << text;
  EXPECT_EQ(text.find(line, first + 1), std::string::npos) << "said twice:\n" << text;
}

// melt's threads=2 hands one instance two bands of a frame from two threads at once.
TEST_F(Frei0rFilter, OneInstanceUpdatedFromTwoThreadsAtOnce) {
  f0r_instance_t instance = f0r_construct(kWidth, kHeight);
  const Frame in = Straight(zc::host::DemoFigure(kWidth, kHeight, 0.0));
  std::vector<Frame> outs(2, Frame(in.size()));
  auto work = [&](int thread) {
    for (int frame = 0; frame < 4; ++frame)
      f0r_update(instance, frame / 30.0, in.data(), outs[thread].data());
  };
  std::thread first(work, 0);
  std::thread second(work, 1);
  first.join();
  second.join();
  for (const Frame& out : outs) EXPECT_NE(out, in);
  EXPECT_EQ(Said().find("pass through"), std::string::npos) << Said();
  f0r_destruct(instance);
}

// Counts the programs linked while it lives, on whatever thread links them; GL must be loaded.
class LinkCounter {
 public:
  LinkCounter() {
    links = 0;
    original = glLinkProgram;
    glLinkProgram = &Count;
  }
  ~LinkCounter() { glLinkProgram = original; }
  LinkCounter(const LinkCounter&) = delete;
  LinkCounter& operator=(const LinkCounter&) = delete;
  int Links() const { return links; }

 private:
  static void GLAPIENTRY Count(GLuint program) {
    ++links;
    original(program);
  }
  static inline std::atomic<int> links{0};
  static inline PFNGLLINKPROGRAMPROC original = nullptr;
};

// Instances share the programs: once one has built what it draws with, a new one builds none,
// whether the other is still there (melt's workers) or was just let go (melt makes one again for
// every frame with threads=2).
TEST_F(Frei0rFilter, ANewInstanceBuildsNoProgram) {
  const Frame in = Straight(zc::host::DemoFigure(kWidth, kHeight, 0.0));
  Frame out(in.size());
  f0r_instance_t first = f0r_construct(kWidth, kHeight);
  f0r_update(first, 0.0, in.data(), out.data());
  ASSERT_NE(out, in);
  // Until a frame links nothing: some programs may be built over the first frames.
  for (int frame = 1; frame < 20; ++frame) {
    LinkCounter counter;
    f0r_update(first, frame / 30.0, in.data(), out.data());
    if (counter.Links() == 0) break;
  }
  auto drawFrames = [&](f0r_instance_t instance) {
    for (int frame = 0; frame < 3; ++frame) {
      f0r_update(instance, frame / 30.0, in.data(), out.data());
      EXPECT_NE(out, in) << "frame " << frame;
    }
  };
  LinkCounter counter;
  f0r_instance_t beside = f0r_construct(kWidth, kHeight);
  drawFrames(beside);
  f0r_destruct(beside);
  f0r_destruct(first);
  f0r_instance_t after = f0r_construct(kWidth, kHeight);
  drawFrames(after);
  f0r_destruct(after);
  EXPECT_EQ(counter.Links(), 0);
}

// ffmpeg calls deinit; a host that calls it with an instance alive still gets a working instance.
TEST_F(Frei0rFilter, DeinitWithAnInstanceAliveLeavesItWorking) {
  f0r_instance_t instance = f0r_construct(kWidth, kHeight);
  f0r_deinit();
  const Frame in = Straight(zc::host::DemoFigure(kWidth, kHeight, 0.0));
  Frame out(in.size());
  f0r_update(instance, 0.0, in.data(), out.data());
  EXPECT_NE(out, in);
  f0r_destruct(instance);
}

}  // namespace
