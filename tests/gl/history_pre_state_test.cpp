/*
 * Drives FXBase's echo history, pre pass and state pass through a probe effect on a live GL
 * context, and checks what each stage holds and what the shaders see. The probe's shader writes
 * selected inputs into the output, scaled by 1/64. Watched records which textures are bound on the
 * sampler units at draw time. The fixture's Make, Frame and At build the effect, push one host
 * frame through ProcessOpenGL, and decode a texel back into the four probed values. EchoReference
 * replays the capture schedule on the CPU, so that each frame's slots, write position and ages can
 * be compared against it. Tests that rebuild the effect in a loop call DeInitGL, reset the effect
 * and Release the output before calling Make again.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "effects/arc/ArcEffect.h"
#include "framework/FXBase.h"
#include "tests/reference/Image.h"
#include "tests/support/GlTest.h"

namespace {

using zc::test::ReadTexture;

// Shows the framework's echo, pre and state inputs, chosen by Show: the left half shows the
// textures, the right half the uniforms beside them. It reads no inertia of its own, so the
// framework leaves its coordinates alone.
constexpr char kProbeSource[] = R"(
vec4 fxPre(vec2 p) {
  if (Big > 0.5) return vec4(-1.0e6, 1.0e6, p.x, -3.0);
  return vec4(p.x, p.y, beatClock, resolution.x / 1024.0);
}

vec4 fxState(vec2 p) {
  if (Big > 0.5) return vec4(-5.0, 1.0e6, 1.0, 1.0);
  return vec4(stateCell(p).r + float(stateIter + 1), stateDt, float(stateIter), beatClock + preCell(p).w);
}

vec4 probe(vec2 uv) {
  bool left = uv.x < 0.5;
  int show = int(Show + 0.5);
  if (show == 0)
    return left ? vec4(texture(echoTex0, uv).r, texture(echoTex1, uv).r,
                       texture(echoTex2, uv).r, texture(echoTex3, uv).r)
                : echoAge;
  if (show == 1) return left ? texture(preTex, uv) : vec4(preTexel, stateTexel);
  return left ? texture(stateTex, uv) : vec4(stateDt, beatClock, float(echoCount), 1.0);
}

// The wrapper keeps the output within 0..1 and its colour under its alpha, so each value shows
// divided by kProbeScale at alpha 1: r, g, b in the lower half, a in the red of the texel half a
// picture above.
void main() {
  vec2 uv = i_uv / maxUV;
  bool upper = uv.y >= 0.5;
  vec4 v = probe(upper ? uv - vec2(0.0, 0.5) : uv) / 64.0;
  fragColor = upper ? vec4(v.a, 0.0, 0.0, 1.0) : vec4(v.rgb, 1.0);
}
)";

// The probe's values come out divided by this.
constexpr float kProbeScale = 64.0f;

// The units of the echo, pre and state samplers.
constexpr GLuint kWatchedUnits[] = {4, 8, 9, 10, 11, 12};

// Records what is bound on the watched units when the effect program draws.
template <typename Effect>
class Watched : public Effect {
 public:
  using Effect::Effect;
  // Saves the active unit, queries the 2D binding on each watched unit, then restores the saved
  // unit. This leaves the unit selection as the framework set it for the draw that follows.
  void BeforeEffectDraw() override {
    GLint active = 0;
    glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
    for (GLuint unit : kWatchedUnits) {
      glActiveTexture(GL_TEXTURE0 + unit);
      GLint texture = 0;
      glGetIntegerv(GL_TEXTURE_BINDING_2D, &texture);
      bound[unit] = static_cast<GLuint>(texture);
    }
    glActiveTexture(static_cast<GLenum>(active));
  }
  // Indexed by unit number, so 16 entries cover the highest watched unit, 12; an entry stays 0
  // when nothing was bound on that unit at draw time.
  GLuint bound[16] = {};
};

// The probe's configuration; tests copy the defaults and change only what a case varies.
struct Features {
  int historyFrames = 4;
  bool delay = true;  // the effect has its own Delay parameter
  float historyInterval = 0.125f;
  float preScale = 0.5f;
  // Left at 0 × 0, the pre size follows the output; the fixed-size test sets 40 × 24 and gets
  // exactly that size, in full float.
  int preFixedWidth = 0;
  int preFixedHeight = 0;
  int stateIterations = 1;
  bool pre = true;
  const char* source = kProbeSource;
};

class ProbeEffect : public FXBase {
 public:
  // Show and Big drive the probe shader's branches. Delay is only added when the features ask for
  // it, so the no-Delay case falls back to the history interval passed here.
  explicit ProbeEffect(const Features& features) {
    AddParam(ffglqs::ParamRange::Create("Show", 0.0f, {0.0f, 2.0f}));
    AddParam(ffglqs::ParamRange::Create("Big", 0.0f, {0.0f, 1.0f}));
    if (features.delay) AddParam(ffglqs::ParamRange::Create("Delay", 0.125f, {0.0f, 2.0f}));
    EnableHistory(features.historyFrames, 0.5f, features.historyInterval);
    if (features.pre)
      EnablePre(features.preScale, 1036800.0, features.preFixedWidth, features.preFixedHeight);
    EnableState(1.0f, features.stateIterations);
    ConfigureEffect(features.source, 0, 0, 2);
  }
  // The parameter is dereferenced without a check, so the name must exist on the effect; Scope,
  // Edge_Smooth and Render_Scale, which the constructor does not add, come from the base class.
  void Set(const char* name, float value) { FindParam(name)->SetValue(value); }
};

using Probe = Watched<ProbeEffect>;

// An input picture of width × height in a texture of the allocated size, as a host hands it over:
// texels of the allocated size, row 0 at the bottom.
struct Input {
  // The visible size; the host reports it alongside the allocated size, and only this region is
  // picture.
  int width;
  int height;
  int allocatedWidth;
  int allocatedHeight;
  // RGBA floats, allocatedWidth × allocatedHeight × 4 of them, row-major from the bottom row; they
  // are uploaded as RGBA8, so values quantise to steps of 1/255.
  std::vector<float> texels;
};

class HistoryPreState : public zc::test::GlTest {
 protected:
  // Frees the effect's and the target's GL objects before GlTest::TearDown, while the context they
  // were made in is still there.
  void TearDown() override {
    if (effect) effect->DeInitGL();
    output.Release();
    GlTest::TearDown();
  }

  // Make replaces any previous effect and initialises the output again, so a test looping over
  // cases releases both first. An ASSERT failure here only returns from Make.
  void Make(const Features& features, int width, int height, GLenum outputFormat = GL_RGBA32F) {
    effect = std::make_unique<Probe>(features);
    ASSERT_EQ(effect->InitGL(
                  FFViewport{0, 0, static_cast<FFUInt32>(width), static_cast<FFUInt32>(height)}),
              FF_SUCCESS);
    ASSERT_TRUE(
        output.Initialise(static_cast<GLuint>(width), static_cast<GLuint>(height), outputFormat));
  }

  // One frame of a uniform opaque input whose red is red / 255, at the host time and bar
  // phase given; the output read back when asked for.
  std::vector<float> Frame(FXBase& target, double time, int red, float phase = 0.0f,
                           bool read = true) {
    // A fixed 32 × 18 input. For example, red 7 gives 7/255 ≈ 0.0275 in every texel's red, with
    // green and blue 0 and alpha 1.
    Input input{32, 18, 32, 18, std::vector<float>(32 * 18 * 4, 0.0f)};
    for (std::size_t i = 0; i < input.texels.size(); i += 4) {
      input.texels[i] = static_cast<float>(red) / 255.0f;
      input.texels[i + 3] = 1.0f;
    }
    return Frame(target, time, input, phase, read);
  }

  std::vector<float> Frame(FXBase& target, double time, const Input& input, float phase = 0.0f,
                           bool read = true) {
    // A fresh texture is made for each frame and deleted right after ProcessOpenGL, so the effect
    // can only keep what it copied during the call.
    const GLuint texture =
        zc::test::MakeTexture(input.allocatedWidth, input.allocatedHeight, GL_RGBA8, input.texels);
    FFTexture record{static_cast<FFUInt32>(input.width), static_cast<FFUInt32>(input.height),
                     static_cast<FFUInt32>(input.allocatedWidth),
                     static_cast<FFUInt32>(input.allocatedHeight), texture};
    FFTexture* inputs[] = {&record};
    // Binds the output framebuffer and sets its viewport, as a host does, before calling the
    // effect.
    glBindFramebuffer(GL_FRAMEBUFFER, output.GetGLID());
    glViewport(0, 0, static_cast<GLsizei>(output.GetWidth()),
               static_cast<GLsizei>(output.GetHeight()));
    // Time and beat go in before processing, so this frame's passes see them; the tempo is held at
    // 120 and only the bar phase varies between tests.
    target.SetTime(time);
    target.SetBeatInfo(120.0f, phase);
    EXPECT_EQ(target.ProcessOpenGL(FFProcessOpenGL{1, inputs, output.GetGLID()}), FF_SUCCESS);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteTextures(1, &texture);
    // Frames that only advance the history or state skip the readback and return an empty vector.
    if (!read) return {};
    return ReadTexture(output.GetTextureID(), static_cast<int>(output.GetWidth()),
                       static_cast<int>(output.GetHeight()));
  }

  // The four values the probe showed for the texel (x, y) of the lower half.
  std::array<float, 4> At(const std::vector<float>& picture, int x, int y) const {
    // Row-major RGBA floats, row 0 at the bottom; for example, (63, 0) on a 64-wide output is the
    // last texel of the right half.
    const auto texel = [&](int row) {
      return &picture[(static_cast<std::size_t>(row) * output.GetWidth() + x) * 4];
    };
    const float* lower = texel(y);
    // The upper half starts at height / 2: row 18 on a 36-high output carries the alpha of row 0.
    // Multiplying by kProbeScale undoes the shader's division.
    const float* upper = texel(y + static_cast<int>(output.GetHeight()) / 2);
    return {lower[0] * kProbeScale, lower[1] * kProbeScale, lower[2] * kProbeScale,
            upper[0] * kProbeScale};
  }

  std::unique_ptr<Probe> effect;
  zc::RenderTarget output;
};

// The captures as they are made: which frame each slot holds and when it was taken.
struct EchoReference {
  // At most 4, matching the fixed-size slot arrays below.
  int frames;
  float interval;
  int slotFrame[4] = {};
  double slotTime[4] = {};
  // The slot the next ordinary capture overwrites.
  int writePos = 0;
  // Negative until the first capture, which forces that capture to be a reset.
  double last = -1.0;

  // A reset happens on the first frame, on time running backwards, or on a gap over 1.5 s; it
  // fills every slot and restarts writing at slot 0. Otherwise a capture happens once elapsed ≥
  // interval. With an interval of 0.125 and steps of 1/16, frame 0 at 3.0 resets, frame 1 is
  // skipped, and frame 2 at 3.125 writes slot 0 and moves writePos to 1.
  void Frame(double now, int frame) {
    const double elapsed = now - last;
    const bool reset = last < 0.0 || elapsed < 0.0 || elapsed > 1.5;
    if (!reset && elapsed < interval) return;
    if (reset) {
      for (int slot = 0; slot < frames; ++slot) {
        slotFrame[slot] = frame;
        slotTime[slot] = now;
      }
      writePos = 0;
    } else {
      slotFrame[writePos] = frame;
      slotTime[writePos] = now;
      writePos = (writePos + 1) % frames;
    }
    last = now;
  }
  // The slot echoTex<i> shows.
  int Shown(int i) const {
    // Gives the slot written i + 1 captures ago, with i capped at frames − 1 so that surplus
    // samplers repeat the oldest slot. With 4 frames and writePos 1, i = 1 gives (−1 % 4 + 4) % 4
    // = 3; the double modulo keeps C++'s negative remainder in range.
    return ((writePos - 1 - std::min(i, frames - 1)) % frames + frames) % frames;
  }
};

// For each case, ten frames run against the CPU replay and compare the sampler bindings, slot
// contents and ages.
TEST_F(HistoryPreState, EchoSlotsAndAgesFollowTheCaptures) {
  struct Case {
    const char* what;
    int frames;
    bool delay;
    float delayValue;
    float interval;  // what the capture interval must come out as
    double step;
    std::vector<int> gapsAfter;  // frames after which the host time jumps by 1.6 s
  };
  const Case cases[] = {
      {"four frames; a gap over 1.5 s refills every slot",
       4,
       true,
       0.125f,
       0.125f,
       1.0 / 16.0,
       {9}},
      {"two frames: the oldest repeats", 2, true, 0.125f, 0.125f, 1.0 / 16.0, {4}},
      {"one frame on every sampler", 1, true, 0.125f, 0.125f, 1.0 / 16.0, {}},
      {"Delay 0 captures every 0.02 s", 4, true, 0.0f, 0.02f, 1.0 / 64.0, {}},
      {"no Delay: the effect's interval", 4, false, 0.0f, 0.125f, 1.0 / 16.0, {}},
  };
  // Keeps the programs in the cache, so each case compiles only what differs.
  Probe keeper{Features{}};
  // Initialised once and kept until the end of the test, while each case's effect comes and goes.
  ASSERT_EQ(keeper.InitGL(FFViewport{0, 0, 64, 36}), FF_SUCCESS);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Features features;
    features.historyFrames = c.frames;
    features.delay = c.delay;
    Make(features, 64, 36);
    // Set before the first frame, so every capture in the case uses the interval this value
    // yields: 0.125 gives 0.125, and 0 gives 0.02.
    if (c.delay) effect->Set("Delay", c.delayValue);
    EchoReference reference{c.frames, c.interval};
    // The frame index doubles as the input's red, so a slot reading n/255 shows that it holds
    // frame n.
    double now = 3.0;
    for (int frame = 0; frame < 10; ++frame) {
      SCOPED_TRACE(::testing::Message() << "frame " << frame << " at " << now);
      // The replay runs before the effect so that both see the same now.
      reference.Frame(now, frame);
      const std::vector<float> picture = Frame(*effect, now, frame);
      EXPECT_EQ(effect->Echo().Width(), 32);
      EXPECT_EQ(effect->Echo().Height(), 18);
      EXPECT_EQ(effect->Echo().WritePos(), reference.writePos);
      // Show is 0, so the left half holds echoTex0..3's red and the right half holds echoAge.
      const std::array<float, 4> slots = At(picture, 0, 0);
      const std::array<float, 4> ages = At(picture, 63, 0);
      for (int i = 0; i < 4; ++i) {
        const int slot = reference.Shown(i);
        // Units 9 to 12 carry echoTex0 to echoTex3, in that order.
        EXPECT_EQ(effect->bound[9 + i], effect->Echo().SlotTexture(slot)) << "echoTex" << i;
        EXPECT_NEAR(slots[i], reference.slotFrame[slot] / 255.0f, 1e-6f) << "echoTex" << i;
        EXPECT_NEAR(ages[i], static_cast<float>(now - reference.slotTime[slot]), 1e-5f)
            << "age " << i;
      }
      now += c.step;
      // A jump of 1.6 s exceeds the 1.5 s reset limit, so the next frame refills every slot.
      if (std::count(c.gapsAfter.begin(), c.gapsAfter.end(), frame)) now += 1.6;
    }
    effect->DeInitGL();
    effect.reset();
    output.Release();
  }
  keeper.DeInitGL();
}

// The first frame is a reset with writePos 0. By Shown, echoTex0 then reads slot 1 and the rest
// read slot 0. Both slots hold frame 7, aged 0.
TEST_F(HistoryPreState, TwoFramesRightAfterAResetShowSlotOneThenSlotZero) {
  Features features;
  features.historyFrames = 2;
  Make(features, 64, 36);
  const std::vector<float> picture = Frame(*effect, 1.0, 7);
  const GLuint slot0 = effect->Echo().SlotTexture(0);
  const GLuint slot1 = effect->Echo().SlotTexture(1);
  EXPECT_EQ(effect->bound[9], slot1);
  for (GLuint unit : {10u, 11u, 12u}) EXPECT_EQ(effect->bound[unit], slot0) << unit;
  for (int i = 0; i < 4; ++i) {
    EXPECT_NEAR(At(picture, 0, 0)[i], 7.0f / 255.0f, 1e-6f);
    EXPECT_EQ(At(picture, 63, 0)[i], 0.0f) << "age " << i;
  }
  effect->Set("Show", 2.0f);
  // With Show 2, the right half's blue is echoCount, here the 2 configured frames.
  EXPECT_EQ(At(Frame(*effect, 1.01, 8), 63, 0)[2], 2.0f) << "echoCount";
}

// Every texel of the pre target against fxPre at its centre.
void ExpectPreTexels(const zc::PrePass& pre, float beatClock, float resolutionX, double tolerance) {
  const int width = pre.Width();
  const int height = pre.Height();
  const std::vector<float> texels = ReadTexture(pre.Texture(), width, height);
  int failures = 0;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const float* texel = &texels[(static_cast<std::size_t>(y) * width + x) * 4];
      const double want[4] = {(x + 0.5) / width, (y + 0.5) / height, beatClock,
                              resolutionX / 1024.0};
      for (int c = 0; c < 4; ++c)
        if (std::fabs(texel[c] - want[c]) > tolerance * (1.0 + std::fabs(want[c])) &&
            ++failures < 8)
          ADD_FAILURE() << "(" << x << ", " << y << ")." << c << ": " << texel[c] << ", want "
                        << want[c];
    }
}

TEST_F(HistoryPreState, PreTargetSizesFollowTheOutput) {
  struct Case {
    int width;
    int height;
    int preWidth;
    int preHeight;
  };
  // The first two rows give a 1280 × 720 pre target for both 1280 × 720 and 1920 × 1080 outputs;
  // 3840 × 2160 gives 1357 × 763.
  const Case cases[] = {{1280, 720, 1280, 720}, {1920, 1080, 1280, 720}, {3840, 2160, 1357, 763}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.width << "x" << c.height);
    Make(Features{}, c.width, c.height, GL_RGBA8);
    Frame(*effect, 1.0, 0, 0.25f, false);
    EXPECT_EQ(effect->Pre().Width(), c.preWidth);
    EXPECT_EQ(effect->Pre().Height(), c.preHeight);
    EXPECT_EQ(effect->Pre().Format(), static_cast<GLenum>(GL_RGBA16F));
    // resolution.x is given as the output's width, so the pre pass sees the output size here even
    // when its own target is smaller.
    ExpectPreTexels(effect->Pre(), 0.25f, static_cast<float>(c.width), 1e-3);
    effect->DeInitGL();
    effect.reset();
    output.Release();
  }
}

TEST_F(HistoryPreState, MainPassSeesThePreTargetAndItsTexel) {
  Make(Features{}, 64, 36);
  // Show 1 puts preTex on the left and (preTexel, stateTexel) on the right.
  effect->Set("Show", 1.0f);
  const std::vector<float> picture = Frame(*effect, 1.0, 0, 0.5f);
  ASSERT_EQ(effect->Pre().Width(), 64);  // a small output gets a full-size pre target
  ASSERT_EQ(effect->Pre().Height(), 36);
  // Unit 4 carries preTex.
  EXPECT_EQ(effect->bound[4], effect->Pre().Texture());
  ExpectPreTexels(effect->Pre(), 0.5f, 64.0f, 1e-3);
  EXPECT_NEAR(At(picture, 10, 10)[2], 0.5f, 1e-3f) << "beatClock through preTex";
  EXPECT_NEAR(At(picture, 10, 10)[3], 64.0f / 1024.0f, 1e-4f) << "resolution through preTex";
  const std::array<float, 4> texels = At(picture, 63, 0);
  EXPECT_FLOAT_EQ(texels[0], 1.0f / 64.0f);
  EXPECT_FLOAT_EQ(texels[1], 1.0f / 36.0f);
  EXPECT_FLOAT_EQ(texels[2], 1.0f / 64.0f) << "stateTexel";
  EXPECT_FLOAT_EQ(texels[3], 1.0f / 36.0f) << "stateTexel";
}

// The gradient (u, v) over the visible picture at opacity alpha, premultiplied; the margin of
// a larger texture opaque red.
Input GradientInMargin(int width, int height, int allocatedWidth, int allocatedHeight,
                       float alpha) {
  Input input{width, height, allocatedWidth, allocatedHeight,
              std::vector<float>(static_cast<std::size_t>(allocatedWidth) * allocatedHeight * 4)};
  for (int y = 0; y < allocatedHeight; ++y)
    for (int x = 0; x < allocatedWidth; ++x) {
      float* texel = &input.texels[(static_cast<std::size_t>(y) * allocatedWidth + x) * 4];
      const bool visible = x < width && y < height;
      texel[0] = visible ? (x + 0.5f) / width * alpha : 1.0f;
      texel[1] = visible ? (y + 0.5f) / height * alpha : 0.0f;
      texel[3] = visible ? alpha : 1.0f;
    }
  return input;
}

TEST_F(HistoryPreState, EchoSlotsHoldTheStabilisedVisiblePictureOfAPaddedInput) {
  Make(Features{}, 64, 36);
  // Edge_Smooth is set alongside Scope before the frames run.
  effect->Set("Scope", 1.0f);  // "Person": the stabiliser runs and the echo copies its picture
  effect->Set("Edge_Smooth", 1.0f);
  // The reset capture fills every slot; once the stabiliser is warm the alpha drops a little,
  // which it follows only part of the way, and the next capture goes to slot 0.
  for (double time : {1.0, 1.03125, 1.0625})
    Frame(*effect, time, GradientInMargin(64, 36, 96, 44, 1.0f), 0.0f, false);
  // This frame, 0.125 s after the reset at 1.0, is the first to meet the interval; it captures
  // into slot 0 and leaves slot 1 with the reset picture.
  Frame(*effect, 1.125, GradientInMargin(64, 36, 96, 44, 0.9f), 0.0f, false);
  ASSERT_EQ(effect->Echo().Width(), 32);
  ASSERT_EQ(effect->Echo().Height(), 18);
  const std::vector<float> before = ReadTexture(effect->Echo().SlotTexture(1), 32, 18);
  const std::vector<float> after = ReadTexture(effect->Echo().SlotTexture(0), 32, 18);
  // The first texel's alpha serves as the expected alpha everywhere, so the check also requires it
  // to be uniform across the capture.
  const float alpha = after[3];
  EXPECT_GT(alpha, 0.9f + 4.0f / 255.0f) << "the host's picture, not the stabilised one";
  EXPECT_LT(alpha, 1.0f);
  int failures = 0;
  for (int y = 0; y < 18; ++y)
    for (int x = 0; x < 32; ++x) {
      const std::size_t i = (static_cast<std::size_t>(y) * 32 + x) * 4;
      // Each half-size echo texel centre maps to the same (u, v) in the visible 64 × 36 picture,
      // so the margin never enters the expected values.
      const float u = (x + 0.5f) / 32.0f;
      const float v = (y + 0.5f) / 18.0f;
      const float wantBefore[4] = {u, v, 0.0f, 1.0f};
      const float wantAfter[4] = {u * alpha, v * alpha, 0.0f, alpha};
      for (int c = 0; c < 4; ++c) {
        // Tolerances of a few steps of 1/255 allow for the 8-bit input and the halving.
        if (std::fabs(before[i + c] - wantBefore[c]) > 2.0f / 255.0f && ++failures < 8)
          ADD_FAILURE() << "first capture (" << x << ", " << y << ")." << c << ": " << before[i + c]
                        << ", want " << wantBefore[c];
        if (std::fabs(after[i + c] - wantAfter[c]) > 3.0f / 255.0f && ++failures < 8)
          ADD_FAILURE() << "second capture (" << x << ", " << y << ")." << c << ": " << after[i + c]
                        << ", want " << wantAfter[c];
      }
    }
}

// What the pre and state passes read at their own texel, chosen by Show: the mask field, the
// body velocity split by sign (the state keeps no negative values), and the motion field with
// fieldTexel; resolution rides along in the fourth channel.
constexpr char kFieldProbeSource[] = R"(
vec4 look(vec2 p) {
  int show = int(Show + 0.5);
  if (show == 0) return vec4(texture(maskField, p).rgb, resolution.x);
  vec2 v = texture(physField, p).rg;
  if (show == 1) return vec4(max(v, 0.0), max(-v, 0.0));
  return vec4(texture(motionField, p).r, fieldTexel, resolution.y);
}

vec4 fxPre(vec2 p) { return look(p); }
vec4 fxState(vec2 p) { return look(p); }
void main() { fragColor = vec4(0.0); }
)";

// A bright disc on a transparent ground, moving to the right as time goes on.
Input MovingDisc(int width, int height, double time) {
  // The disc has radius 0.3 of the height and an edge ramp 0.05 wide (the factor 20), centred at u
  // = 0.3 + 0.6 × time. dx is scaled by the aspect, so the disc is round in pixels. Colour is
  // premultiplied: red α·u, green 0.8α.
  Input input{width, height, width, height,
              std::vector<float>(static_cast<std::size_t>(width) * height * 4)};
  const double aspect = static_cast<double>(width) / height;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const double dx = ((x + 0.5) / width - 0.3 - 0.6 * time) * aspect;
      const double dy = (y + 0.5) / height - 0.5;
      const double alpha = std::clamp((0.3 - std::sqrt(dx * dx + dy * dy)) * 20.0, 0.0, 1.0);
      float* texel = &input.texels[(static_cast<std::size_t>(y) * width + x) * 4];
      texel[0] = static_cast<float>(alpha * (x + 0.5) / width);
      texel[1] = static_cast<float>(alpha * 0.8);
      texel[3] = static_cast<float>(alpha);
    }
  return input;
}

TEST_F(HistoryPreState, PreAndStateReadTheFieldsAtTheirOwnSizesAtThreeQuartersScale) {
  Features features;
  features.source = kFieldProbeSource;
  Make(features, 64, 36);
  effect->Set("Scope", 1.0f);
  effect->Set("Render_Scale", 2.0f);  // "75%": rendering at 48 × 27
  double time = 0.0;
  // Three warm-up frames at 1/30 s apart give the fields motion before anything is compared.
  for (int frame = 0; frame < 3; ++frame, time += 1.0 / 30.0)
    Frame(*effect, 1.0 + time, MovingDisc(64, 36, time), 0.0f, false);

  // The largest value each show's reference reaches, so the probe cannot pass on empty fields.
  float largest[3] = {};
  for (int show = 0; show < 3; ++show, time += 1.0 / 30.0) {
    SCOPED_TRACE(::testing::Message() << "Show " << show);
    effect->Set("Show", static_cast<float>(show));
    Frame(*effect, 1.0 + time, MovingDisc(64, 36, time), 0.0f, false);
    // The fields are read after each frame, so the reference uses the same field textures the
    // passes just sampled.
    const FXBase::PipelineState fields = effect->GetPipelineState();
    const auto field = [&](GLuint texture) {
      return zc::reference::Image(fields.fieldWidth, fields.fieldHeight,
                                  ReadTexture(texture, fields.fieldWidth, fields.fieldHeight));
    };
    const zc::reference::Image mask = field(fields.maskFieldTexture);
    const zc::reference::Image phys = field(fields.physFieldTexture);
    const zc::reference::Image motion = field(fields.motionFieldTexture);
    // Mirrors the probe's look on the CPU. The fourth channel is the pass's own width or height,
    // so the pre pass must see resolution 48 × 27 and the state pass 64 × 36.
    const auto look = [&](zc::reference::Point p, int width, int height) {
      const zc::reference::Vec4 m = Sample(mask, p);
      const zc::reference::Vec4 v = Sample(phys, p);
      if (show == 0) return std::array<double, 4>{m.r, m.g, m.b, static_cast<double>(width)};
      if (show == 1)
        return std::array<double, 4>{std::max(v.r, 0.0), std::max(v.g, 0.0), std::max(-v.r, 0.0),
                                     std::max(-v.g, 0.0)};
      return std::array<double, 4>{Sample(motion, p).r, 1.0 / fields.fieldWidth,
                                   1.0 / fields.fieldHeight, static_cast<double>(height)};
    };
    // The pre pass at the render size, the state pass at the viewport's.
    const struct {
      const char* pass;
      GLuint texture;
      int width;
      int height;
    } passes[] = {{"pre", effect->Pre().Texture(), 48, 27},
                  {"state", effect->State().Texture(), 64, 36}};
    ASSERT_EQ(effect->Pre().Width(), 48);
    ASSERT_EQ(effect->Pre().Height(), 27);
    ASSERT_EQ(effect->State().Width(), 64);
    ASSERT_EQ(effect->State().Height(), 36);
    for (const auto& pass : passes) {
      const std::vector<float> texels = ReadTexture(pass.texture, pass.width, pass.height);
      int failures = 0;
      for (int y = 0; y < pass.height; ++y)
        for (int x = 0; x < pass.width; ++x) {
          const std::array<double, 4> want =
              look({(x + 0.5) / pass.width, (y + 0.5) / pass.height}, pass.width, pass.height);
          const float* got = &texels[(static_cast<std::size_t>(y) * pass.width + x) * 4];
          for (int c = 0; c < 4; ++c) {
            // Only the first three channels count, because the fourth holds a resolution of 27 or
            // more and would hide an empty field.
            if (c < 3) largest[show] = std::max(largest[show], static_cast<float>(want[c]));
            if (std::fabs(got[c] - want[c]) > 1e-3 + 2e-3 * std::fabs(want[c]) && ++failures < 6)
              ADD_FAILURE() << pass.pass << " (" << x << ", " << y << ")." << c << ": " << got[c]
                            << ", want " << want[c];
          }
        }
    }
  }
  EXPECT_GT(largest[0], 0.5f) << "the mask field shows the disc";
  EXPECT_GT(largest[1], 0.02f) << "the body moves";
  EXPECT_GT(largest[2], 0.1f) << "the motion field shows the move";
}

TEST_F(HistoryPreState, FixedPreSizeIsFullFloatAndOutputsAreClamped) {
  Features features;
  features.preFixedWidth = 40;
  features.preFixedHeight = 24;
  Make(features, 64, 36);
  // Big makes fxPre return (−1e6, 1e6, u, −3) and fxState return (−5, 1e6, 1, 1), to test the
  // clamping.
  effect->Set("Big", 1.0f);
  Frame(*effect, 1.0, 0);
  ASSERT_EQ(effect->Pre().Width(), 40);
  ASSERT_EQ(effect->Pre().Height(), 24);
  EXPECT_EQ(effect->Pre().Format(), static_cast<GLenum>(GL_RGBA32F));
  const std::vector<float> pre = ReadTexture(effect->Pre().Texture(), 40, 24);
  for (int i = 0; i < 40 * 24; ++i) {
    // Both pre extremes clamp to ±65000, while −3 lies inside the range and passes unchanged.
    ASSERT_EQ(pre[i * 4], -65000.0f) << i;
    ASSERT_EQ(pre[i * 4 + 1], 65000.0f) << i;
    ASSERT_EQ(pre[i * 4 + 3], -3.0f) << i;
  }
  const std::vector<float> state = ReadTexture(effect->State().Texture(), 64, 36);
  for (int i = 0; i < 64 * 36; ++i) {
    // The state's −5 comes back as 0, and its 1e6 comes back within 32 of 65000, the spacing of
    // half floats near that value.
    ASSERT_EQ(state[i * 4], 0.0f) << "state below 0 at " << i;
    ASSERT_NEAR(state[i * 4 + 1], 65000.0f, 32.0f) << "state above 65000 at " << i;
  }
}

// The sum of stateIter + 1 over the iterations since the last clear, the step, the last iteration
// and the beat clock plus the pre target's width / 1024.
void ExpectState(const std::vector<float>& texels, float count, float dt, float iteration,
                 float alpha) {
  // One expectation per channel, applied to every texel; i % 4 picks the channel.
  const float want[4] = {count, dt, iteration, alpha};
  for (std::size_t i = 0; i < texels.size(); ++i)
    ASSERT_NEAR(texels[i], want[i % 4], 2e-3f * (1.0f + std::fabs(want[i % 4])))
        << "texel " << i / 4 << " channel " << i % 4;
}

TEST_F(HistoryPreState, StatePersistsIteratesAndClears) {
  struct Step {
    double time;
    float frames;  // since the last clear
    float dt;
  };
  // 1/32 s steps, the host time standing still, then a gap over 1 s.
  const Step steps[] = {{2.0, 1, 1.0f / 60.0f},
                        {2.03125, 2, 0.03125f},
                        {2.0625, 3, 0.03125f},
                        {2.0625, 4, 1.0f / 240.0f},
                        {2.0625, 5, 1.0f / 240.0f},
                        {3.07, 1, 1.0f / 60.0f},
                        {3.1, 2, 0.03f}};
  for (int iterations : {1, 3}) {
    SCOPED_TRACE(::testing::Message() << iterations << " iterations");
    Features features;
    features.stateIterations = iterations;
    Make(features, 64, 36);
    effect->Set("Show", 2.0f);
    for (const Step& step : steps) {
      SCOPED_TRACE(::testing::Message() << "at " << step.time);
      const std::vector<float> picture = Frame(*effect, step.time, 0, 0.25f);
      ASSERT_EQ(effect->State().Width(), 64);
      ASSERT_EQ(effect->State().Height(), 36);
      // The first frame and the frame after the gap get 1/60; a frame whose host time has not
      // moved gets 1/240; otherwise dt is the elapsed time, 0.03125 or 0.03.
      EXPECT_NEAR(effect->State().StateDt(), step.dt, 1e-5f);
      // The beat clock 0.25 plus preCell's w, which is 64/1024 for a 64-wide output.
      const float alpha = 0.25f + 64.0f / 1024.0f;
      // Each frame adds 1 + 2 + ... + iterations: every iteration reads the one before.
      const float count = step.frames * iterations * (iterations + 1) / 2.0f;
      // For example, with 3 iterations at the second step, count is 2 × 6 = 12 and the last
      // stateIter is 2.
      ExpectState(ReadTexture(effect->State().Texture(), 64, 36), count, step.dt, iterations - 1.0f,
                  alpha);
      EXPECT_EQ(effect->bound[8], effect->State().Texture());
      const std::array<float, 4> seen = At(picture, 5, 5);
      const float want[4] = {count, step.dt, iterations - 1.0f, alpha};
      for (int c = 0; c < 4; ++c) EXPECT_NEAR(seen[c], want[c], 2e-3f * (1.0f + want[c])) << c;
      // The right half with Show 2 starts with stateDt.
      EXPECT_NEAR(At(picture, 63, 0)[0], step.dt, 1e-6f) << "stateDt in the main pass";
    }
    effect->DeInitGL();
    effect.reset();
    output.Release();
  }
}

TEST_F(HistoryPreState, PreAndStateSeeTheBeatClockBeforeTheBarWraps) {
  Make(Features{}, 64, 36);
  effect->Set("Show", 2.0f);
  Frame(*effect, 1.0, 0, 0.9f);
  const std::vector<float> picture = Frame(*effect, 1.03125, 0, 0.1f);
  // Phase 0.9 followed by 0.1 means the bar wrapped, and the main pass's beatClock counts it: 1.1.
  EXPECT_NEAR(At(picture, 63, 0)[1], 1.1f, 1e-6f) << "main pass: one bar more";
  // The pre and state passes see 0.1 in this frame, not 1.1; the state's count of 2 and dt of 1/32
  // come from two plain frames.
  ExpectPreTexels(effect->Pre(), 0.1f, 64.0f, 1e-3);
  ExpectState(ReadTexture(effect->State().Texture(), 64, 36), 2.0f, 0.03125f, 0.0f,
              0.1f + 64.0f / 1024.0f);
}

TEST_F(HistoryPreState, ATargetThatCannotBeMadeSkipsItsPassAndIsTriedAgain) {
  Features features;
  // The texture cannot be allocated, so the pre target stays 0 × 0. Each frame tries again and
  // must leave no GL error behind.
  features.preFixedWidth = 1 << 20;  // beyond any GL texture size
  features.preFixedHeight = 8;
  Make(features, 64, 36);
  for (int frame = 0; frame < 2; ++frame) {
    Frame(*effect, 1.0 + frame / 32.0, 0);
    EXPECT_EQ(effect->Pre().Width(), 0);
    EXPECT_EQ(effect->Pre().Height(), 0);
    EXPECT_EQ(effect->bound[4], 0u) << "preTex bound without a target";
    EXPECT_TRUE(context->TakeErrors().empty()) << "frame " << frame << " left a GL error";
  }
  // The state pass still runs. With no pre target its preTex stays on unit 0, the input, whose
  // alpha is 1.
  ExpectState(ReadTexture(effect->State().Texture(), 64, 36), 2.0f, 0.03125f, 0.0f, 1.0f);
}

TEST_F(HistoryPreState, APreOrStateTextThatDoesNotCompileStopsInitialisation) {
  // Each source lacks the function one of the enabled passes calls.
  constexpr char kNoState[] =
      "vec4 fxPre(vec2 p) { return vec4(p, 0.0, 1.0); }\n"
      "void main() { fragColor = vec4(0.0); }\n";
  constexpr char kNoPre[] =
      "vec4 fxState(vec2 p) { return vec4(p, 0.0, 1.0); }\n"
      "void main() { fragColor = vec4(0.0); }\n";
  for (const char* source : {kNoState, kNoPre}) {
    Features features;
    features.source = source;
    Probe broken(features);
    // Compilation fails for whichever pass lacks its function, and InitGL reports FF_FAIL;
    // DeInitGL must then be harmless on the half-made effect.
    EXPECT_EQ(broken.InitGL(FFViewport{0, 0, 64, 36}), FF_FAIL);
    broken.DeInitGL();
  }
}

TEST_F(HistoryPreState, ReleaseFreesEverythingAndTheNextFrameStartsClean) {
  Make(Features{}, 64, 36);
  Frame(*effect, 1.0, 3);
  Frame(*effect, 1.125, 4);
  ASSERT_GT(effect->Echo().Width(), 0);
  effect->DeInitGL();
  // A second DeInitGL in a row must be harmless and leave everything at zero.
  effect->DeInitGL();
  EXPECT_EQ(effect->Echo().Width(), 0);
  EXPECT_EQ(effect->Echo().WritePos(), 0);
  EXPECT_EQ(effect->Echo().SlotTexture(0), 0u);
  EXPECT_EQ(effect->Pre().Width(), 0);
  EXPECT_EQ(effect->Pre().Texture(), 0u);
  EXPECT_EQ(effect->State().Width(), 0);
  EXPECT_EQ(effect->State().Texture(), 0u);
  // Initialising again must rebuild the echo, pre and state targets at their first-frame sizes.
  ASSERT_EQ(effect->InitGL(FFViewport{0, 0, 64, 36}), FF_SUCCESS);
  const std::vector<float> picture = Frame(*effect, 1.25, 5);
  EXPECT_EQ(effect->Echo().Width(), 32);
  EXPECT_EQ(effect->Pre().Width(), 64);
  EXPECT_EQ(effect->State().Width(), 64);
  // A reset capture: every sampler shows this frame, aged 0; the state starts again.
  for (int i = 0; i < 4; ++i) {
    EXPECT_NEAR(At(picture, 0, 0)[i], 5.0f / 255.0f, 1e-6f);
    EXPECT_EQ(At(picture, 63, 0)[i], 0.0f);
  }
  // The state starts over: count 1, dt 1/60, and alpha equal to the beat clock 0 plus 64/1024.
  ExpectState(ReadTexture(effect->State().Texture(), 64, 36), 1.0f, 1.0f / 60.0f, 0.0f,
              64.0f / 1024.0f);
}

TEST_F(HistoryPreState, TheArcEffectBindsNoneOfTheseSamplers) {
  Make(Features{}, 64, 36);
  Frame(*effect, 1.0, 0, 0.0f, false);
  // The probe binds a texture on every watched unit, which shows that an effect without these
  // features is what yields zeros below.
  for (GLuint unit : kWatchedUnits) EXPECT_NE(effect->bound[unit], 0u) << "probe, unit " << unit;

  Watched<ArcEffect> arc;
  ASSERT_EQ(arc.InitGL(FFViewport{0, 0, 64, 36}), FF_SUCCESS);
  // Three frames give ArcEffect the chance to capture or iterate if it did; it must still leave
  // all six units unbound and make no echo, pre or state target.
  for (int frame = 0; frame < 3; ++frame) Frame(arc, 1.0 + frame / 30.0, 0, 0.0f, false);
  for (GLuint unit : kWatchedUnits) EXPECT_EQ(arc.bound[unit], 0u) << "unit " << unit;
  EXPECT_EQ(arc.Echo().Width(), 0);
  EXPECT_EQ(arc.Pre().Width(), 0);
  EXPECT_EQ(arc.State().Width(), 0);
  arc.DeInitGL();
}

}  // namespace
