// The generated main of the effect text on the GPU: inertia shift, 3D step and motion reveal.
#include <cmath>
#include <string>
#include <vector>

#include "framework/FXBase.h"
#include "tests/gl/ShaderProbe.h"

namespace {

namespace ref = zc::reference::prelude;
using ref::Vec2;
using ref::Vec4;
using zc::reference::Image;
using zc::test::MakeImage;

// Registers nothing of its own, so every switch of the wrapper is compiled in.
class WrapperEffect : public FXBase {
 public:
  WrapperEffect(const char* source, int make3D) { ConfigureEffect(source, make3D, 0, 0); }
};

constexpr int kWidth = 16;
constexpr int kHeight = 8;
constexpr Vec2 kMaxUV{0.75f, 0.5f};
constexpr Vec2 kResolution{static_cast<float>(kWidth), static_cast<float>(kHeight)};

Image Constant(Vec4 value) {
  return MakeImage(2, 2, [value](int, int) { return value; });
}

class WrapperMainTest : public zc::test::ShaderProbeTest {
 protected:
  // Returns whether the effect got the generic inertia shift.
  // flat: the variant the frame draws with while Studio_3D leaves the relief out.
  bool BuildEffect(const char* source, int make3D, bool flat = false) {
    const WrapperEffect effect(source, make3D);
    BuildProgram(effect.PrefixFragmentText(flat ? effect.GetFlatText() : effect.GetFragmentText()));
    SetVec2("maxUV", kMaxUV);
    SetVec2("resolution", kResolution);
    return effect.GenericInertia();
  }
};

// The effect shows the coordinate it was given, or the undisplaced one, as an opaque colour
// that the wrapper's final guard passes unchanged (shifted, since a shifted coordinate can fall
// below 0).
constexpr char kShowsCoordinates[] = R"(uniform float showUndisplaced;
void main() {
  vec2 shown = showUndisplaced > 0.5 ? fxUV0 : i_uv;
  fragColor = vec4(shown * 0.5 + 0.25, 0.0, 1.0);
}
)";
const std::string kReadsInertiaItself =
    std::string("// moves by the inertia field itself\n") + kShowsCoordinates;

Vec2 ShownCoordinate(Vec4 texel) {
  return {(texel.x - 0.25f) * 2.0f, (texel.y - 0.25f) * 2.0f};
}

// Tolerance 1e-5 in uv: the coordinates interpolate in float (about 1e-7) and the shift is
// at most 0.04, so only the rounding of its last bits remains.
TEST_F(WrapperMainTest, InertiaShiftsTheEffectCoordinate) {
  struct Case {
    const char* name;
    std::string source;
    Image phys;
    Image lowPassed;
    bool preFiltered;
    float inertia;
    float shift;  // length of the shift in uv units where the case fixes it, else -1
  };
  const Image still = Constant({});
  const Case cases[] = {
      {"below the fade: a body at rest does not jitter", kShowsCoordinates,
       Constant({0, 0, 0.001f, 0.0005f}), still, false, 1.0f, 0.0f},
      {"inside the fade", kShowsCoordinates, Constant({0, 0, 0.003f, -0.002f}), still, false, 1.0f,
       -1.0f},
      {"capped at 0.02 before Inertia 2 doubles it", kShowsCoordinates,
       Constant({0, 0, 0.05f, 0.03f}), still, false, 2.0f, 0.04f},
      {"nine taps over a spring in stripes one texel wide", kShowsCoordinates,
       MakeImage(16, 16,
                 [](int x, int y) {
                   return Vec4{0, 0, 0.004f + 0.003f * static_cast<float>(x % 2),
                               -0.0006f * static_cast<float>(y)};
                 }),
       still, false, 1.3f, -1.0f},
      {"the low-passed field when it was made this frame", kShowsCoordinates,
       Constant({0, 0, 0.01f, 0}), Constant({-0.004f, 0.006f, 0, 1}), true, 1.0f, -1.0f},
      {"Inertia 0", kShowsCoordinates, Constant({0, 0, 0.01f, 0}), still, false, 0.0f, 0.0f},
      {"an effect that reads the inertia itself", kReadsInertiaItself, Constant({0, 0, 0.01f, 0}),
       still, false, 1.0f, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const bool generic = BuildEffect(c.source.c_str(), 0);
    Bind("physField", 1, c.phys);
    Bind("inertiaField", 2, c.lowPassed);
    SetFloat("fxInertiaPre", c.preFiltered ? 1.0f : 0.0f);
    SetFloat("Inertia", c.inertia);
    SetFloat("showUndisplaced", 0.0f);
    const std::vector<Vec4> got = Draw(kWidth, kHeight);
    SetFloat("showUndisplaced", 1.0f);
    const std::vector<Vec4> undisplaced = Draw(kWidth, kHeight);
    const ref::InertiaScene scene{c.phys,    c.lowPassed, c.preFiltered, generic,
                                  c.inertia, kMaxUV,      kResolution};
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        const Vec2 iuv{(static_cast<float>(x) + 0.5f) / kWidth * kMaxUV.x,
                       (static_cast<float>(y) + 0.5f) / kHeight * kMaxUV.y};
        const Vec2 want = ref::DisplacedUV(scene, iuv);
        const Vec2 shown = ShownCoordinate(got[static_cast<size_t>(y * kWidth + x)]);
        const Vec2 fixed = ShownCoordinate(undisplaced[static_cast<size_t>(y * kWidth + x)]);
        EXPECT_NEAR(shown.x, want.x, 1e-5f) << x << ", " << y;
        EXPECT_NEAR(shown.y, want.y, 1e-5f) << x << ", " << y;
        EXPECT_NEAR(fixed.x, iuv.x, 2e-6f) << "fxUV0 stays undisplaced";
        EXPECT_NEAR(fixed.y, iuv.y, 2e-6f) << "fxUV0 stays undisplaced";
        if (c.shift >= 0.0f) {
          const float shift =
              std::hypot((iuv.x - shown.x) / kMaxUV.x, (iuv.y - shown.y) / kMaxUV.y);
          EXPECT_NEAR(shift, c.shift, 1e-5f) << x << ", " << y;
        }
      }
    }
  }
}

// After the effect: the relief when Studio_3D is above 0.001, then the reveal mix when
// Motion_Mode is "Motion" and Motion above 0.001. A flat mask field keeps both uniform over
// the picture; it also keeps the tube away whatever its lumps, so fbm2 does not matter. With
// a flat normal the lighting has no steep power left, so 1e-5 as for plain arithmetic.
TEST_F(WrapperMainTest, ReliefAndRevealFollowTheirSwitches) {
  const Vec4 effect{0.2f, 0.4f, 0.1f, 0.5f};
  const Vec4 source{0.3f, 0.2f, 0.1f, 0.6f};
  const float revealed = 0.3f;
  ref::Scene flat;
  flat.field = Constant({1, 1, 1, 0.5f});
  flat.source = Constant(source);
  flat.phys = Constant({});
  flat.fieldTexel = {1.0f / kWidth, 1.0f / kHeight};
  flat.resolution = kResolution;
  flat.fbm2 = [](Vec2) { return 0.5f; };
  const auto relief = [&](float studio) {
    return ref::Make3DPM(flat, effect, {0.5f, 0.5f}, studio * 0.9f, studio * 0.6f, studio * 0.7f);
  };
  const auto reveal = [&](Vec4 picture, float motion) {
    const float shown = ref::Mix(1.0f, ref::FxSmoothstep(0.02f, 0.5f, revealed), motion);
    return source * (1.0f - shown) + picture * shown;
  };
  const struct {
    const char* name;
    float studio;
    float motionMode;
    float motion;
    Vec4 expected;
  } cases[] = {
      {"both off", 0, 0, 1, effect},
      {"reveal", 0, 1, 0.6f, reveal(effect, 0.6f)},
      {"reveal with Motion at the threshold", 0, 1, 0.001f, effect},
      {"Motion_Mode below one half", 0, 0.4f, 1, effect},
      {"relief", 0.5f, 0, 0, relief(0.5f)},
      {"relief with Studio_3D at the threshold", 0.001f, 0, 0, effect},
      {"relief, then reveal", 0.5f, 1, 0.6f, reveal(relief(0.5f), 0.6f)},
  };
  // The variant without the relief must draw what the full program draws at every Studio_3D
  // the frame gives it.
  for (const bool flatVariant : {false, true}) {
    SCOPED_TRACE(flatVariant ? "variant without the relief" : "full program");
    BuildEffect("void main() { fragColor = vec4(0.2, 0.4, 0.1, 0.5); }\n", 1, flatVariant);
    Bind("inputTexture", 1, flat.source);
    Bind("maskField", 2, flat.field);
    Bind("physField", 3, flat.phys);
    Bind("revealField", 4, Constant({revealed, 0, 0, 1}));
    SetVec2("fieldTexel", flat.fieldTexel);
    SetFloat("Inertia", 0.0f);
    for (const auto& c : cases) {
      if (flatVariant && c.studio > 0.001f) continue;
      SCOPED_TRACE(c.name);
      SetFloat("Studio_3D", c.studio);
      SetFloat("Motion_Mode", c.motionMode);
      SetFloat("Motion", c.motion);
      const std::vector<Vec4> got = Draw(kWidth, kHeight);
      const std::vector<Vec4> inputs(got.size(), Vec4{});
      ExpectNear(
          inputs, got, [&](Vec4) { return ref::SafePM(c.expected); }, 1e-5f);
    }
  }
}

// Whatever the effect and the steps after it leave, the wrapper's last act is the guard: no NaN,
// nothing outside 0..1, rgb never above alpha.
TEST_F(WrapperMainTest, FinalColourIsGuarded) {
  const struct {
    const char* name;
    const char* colour;
    Vec4 expected;
  } cases[] = {
      {"rgb above alpha", "vec4(0.9, 0.3, 0.6, 0.5)", {0.5f, 0.3f, 0.5f, 0.5f}},
      {"out of range", "vec4(-0.5, 2.0, 0.25, 3.0)", {0.0f, 1.0f, 0.25f, 1.0f}},
      {"not a number", "vec4(0.1, 0.2, 0.3, Inertia / Inertia)", {}},
      {"infinite", "vec4(0.1, 1.0 / Inertia, 0.3, 0.4)", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    BuildEffect((std::string("void main() { fragColor = ") + c.colour + "; }\n").c_str(), 0);
    SetFloat("Inertia", 0.0f);
    const std::vector<Vec4> got = Draw(kWidth, kHeight);
    const std::vector<Vec4> inputs(got.size(), Vec4{});
    ExpectNear(
        inputs, got, [&](Vec4) { return c.expected; }, 0.0f);
  }
}

}  // namespace
