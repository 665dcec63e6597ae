// The safe-math library and the shader prelude on the GPU, against CPU references.
#include <algorithm>
#include <cmath>
#include <functional>
#include <iterator>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "tests/gl/ShaderProbe.h"

namespace {

namespace ref = zc::reference::prelude;
using ref::Vec2;
using ref::Vec3;
using ref::Vec4;
using zc::reference::Image;
using zc::test::Describe;
using zc::test::MakeImage;
using zc::test::Reference;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

class PreludeTest : public zc::test::ShaderProbeTest {};

// A grid of points over [lo, hi)^2 in the first two components.
std::vector<Vec4> Grid(float lo, float hi, int steps) {
  std::vector<Vec4> points;
  const float step = (hi - lo) / static_cast<float>(steps);
  for (int j = 0; j < steps; ++j) {
    for (int i = 0; i < steps; ++i) {
      points.push_back({lo + step * static_cast<float>(i), lo + step * static_cast<float>(j)});
    }
  }
  return points;
}

struct ProbeCase {
  const char* name;
  const char* probe;
  std::vector<Vec4> inputs;
  Reference reference;
  float tolerance;
};

// Pure arithmetic agrees to float rounding, 2e-6 for values of order 1 and 1e-4 where a log
// reaches about -100; llvmpipe's atan is a polynomial good to about 4e-6, so 1e-5 there.
TEST_F(PreludeTest, SafeMathMatchesReference) {
  const std::vector<ProbeCase> cases = {
      {"fxSmoothstep: ordinary, equal and reversed edges; the vector forms per component",
       "vec4 probe(vec4 v) { return vec4(fxSmoothstep(v.x, v.y, v.z),"
       " fxSmoothstep(v.x, v.y, vec2(v.z, v.w)).y, fxSmoothstep(vec3(v.x), vec3(v.y),"
       " vec3(v.w)).z, fxSmoothstep(v.x, v.y, vec4(v.w)).w); }",
       {{0, 1, 0.25f, -1},
        {0, 1, 2, 0.5f},
        {0.5f, 0.5f, 0.4f, 0.5f},
        {0.5f, 0.5f, 0.6f, 0.49f},
        {1, 0, 0.25f, 0.75f},
        {1, 0, -1, 2},
        {-2, 2, 1, -1}},
       [](Vec4 v) {
         const float w = ref::FxSmoothstep(v.x, v.y, v.w);
         return Vec4{ref::FxSmoothstep(v.x, v.y, v.z), w, w, w};
       },
       2e-6f},
      {"fxPow, fxSqrt, fxLog and fxLog2 of negative, zero, tiny and ordinary values",
       "vec4 probe(vec4 v) { return vec4(fxPow(v.x, v.y), fxSqrt(v.x), fxLog(v.x),"
       " fxLog2(v.x)); }",
       {{-1, 0.5f}, {0, 0.5f}, {1e-35f, 0.5f}, {-4, 2}, {0.25f, 0.5f}, {4, 1.5f}, {2, -1}},
       [](Vec4 v) {
         return Vec4{ref::FxPow(v.x, v.y), ref::FxSqrt(v.x), ref::FxLog(v.x), ref::FxLog2(v.x)};
       },
       1e-4f},
      {"fxAtan with both arguments near zero, and the one-argument form",
       "vec4 probe(vec4 v) { return vec4(fxAtan(v.x, v.y), fxAtan(v.x), 0.0, 0.0); }",
       {{0, 0}, {1e-25f, -1e-25f}, {1, 0}, {0, -1}, {-1, -1}, {1e-10f, 0}, {2, 3}},
       [](Vec4 v) {
         return Vec4{ref::FxAtan(v.x, v.y), std::atan(v.x), 0, 0};
       },
       1e-5f},
      {"fxNormalize vec2: zero stays zero",
       "vec4 probe(vec4 v) { return vec4(fxNormalize(v.xy), 0.0, 0.0); }",
       {{0, 0}, {3, 4}, {1e-25f, 0}, {-2, 0}},
       [](Vec4 v) {
         const Vec2 n = ref::FxNormalize(Vec2{v.x, v.y});
         return Vec4{n.x, n.y, 0, 0};
       },
       2e-6f},
      {"fxNormalize vec3: zero becomes (0, 0, 1)",
       "vec4 probe(vec4 v) { return vec4(fxNormalize(v.xyz), 0.0); }",
       {{0, 0, 0}, {3, 0, 4}, {1e-25f, 0, 0}, {0, -2, 0}},
       [](Vec4 v) {
         const Vec3 n = ref::FxNormalize(Vec3{v.x, v.y, v.z});
         return Vec4{n.x, n.y, n.z, 0};
       },
       2e-6f},
      {"fxNormalize vec4: zero stays zero",
       "vec4 probe(vec4 v) { return fxNormalize(v); }",
       {{0, 0, 0, 0}, {1, 1, 1, 1}, {0, 0, 0, 1e-25f}},
       [](Vec4 v) {
         const float l = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z + v.w * v.w);
         return l > 1e-20f ? v * (1.0f / l) : Vec4{};
       },
       2e-6f},
  };
  for (const ProbeCase& c : cases) {
    SCOPED_TRACE(c.name);
    Build(c.probe);
    ExpectNear(c.inputs, Run(c.inputs), c.reference, c.tolerance);
  }
}

// Distance on the circle: a hash just below 1 and one just above 0 are neighbours after fract.
float CircularDistance(float a, float b) {
  const float d = std::fabs(a - b);
  return std::min(d, 1.0f - d);
}

// The products inside the hashes reach about 1e4 before fract, and the dot() before them about
// 100: the GPU's own order of summing (llvmpipe's differs from the source's) moves the result by
// a few 1e-3. 8e-3 hides only that; a wrong constant or swizzle is off by 0.25 on average.
TEST_F(PreludeTest, HashesMatchReferenceAndStayInUnitRange) {
  std::vector<Vec4> inputs = Grid(-40.0f, 40.0f, 24);
  inputs.push_back({1234.5f, -987.25f});
  inputs.push_back({0.0f, 0.0f});
  Build("vec4 probe(vec4 v) { return vec4(hash11(v.x), hash21(v.xy), hash22(v.xy)); }");
  const std::vector<Vec4> first = Run(inputs);
  Build("vec4 probe(vec4 v) { return vec4(hash32(v.xy), 0.0); }");
  const std::vector<Vec4> second = Run(inputs);
  for (size_t i = 0; i < inputs.size(); ++i) {
    const Vec2 p{inputs[i].x, inputs[i].y};
    const Vec2 h22 = ref::Hash22(p);
    const Vec3 h32 = ref::Hash32(p);
    const float want[] = {ref::Hash11(p.x), ref::Hash21(p), h22.x, h22.y, h32.x, h32.y, h32.z};
    const float got[] = {first[i].x,  first[i].y,  first[i].z, first[i].w,
                         second[i].x, second[i].y, second[i].z};
    for (size_t k = 0; k < std::size(want); ++k) {
      EXPECT_LE(CircularDistance(got[k], want[k]), 8e-3f)
          << "hash value " << k << " at " << Describe(inputs[i]) << ": " << got[k] << " vs "
          << want[k];
      EXPECT_GE(got[k], 0.0f);
      EXPECT_LT(got[k], 1.0f);
    }
  }
}

// Each layer against a reference fed with the GPU's values of the layer below (value noise
// from the GPU's corner hashes, fbm2 from the GPU's value noise at its five octave points), so
// every formula is checked to float rounding. Simplex noise has no hash: its permutations are
// exact integers in float, so it is compared with its CPU reference directly.
TEST_F(PreludeTest, NoiseMatchesReferenceAndRange) {
  std::vector<Vec4> inputs = Grid(-10.3f, 9.9f, 20);
  for (Vec4& v : inputs) v.z = v.x * 0.37f - v.y * 0.11f;
  std::vector<Vec2> corners;
  std::vector<Vec2> octaves;
  for (const Vec4& v : inputs) {
    const Vec2 i{std::floor(v.x), std::floor(v.y)};
    for (const Vec2 offset : {Vec2{0, 0}, Vec2{1, 0}, Vec2{0, 1}, Vec2{1, 1}}) {
      corners.push_back(i + offset);
    }
    for (const Vec2 point : ref::Fbm2Octaves({v.x, v.y})) octaves.push_back(point);
  }
  const ref::Noise2 hash21 = GpuValues("hash21", corners);
  const ref::Noise2 vnoise = GpuValues("vnoise", octaves);
  Build(
      "vec4 probe(vec4 v) { return vec4(vnoise(v.xy), fbm2(v.xy), snoise(v.xyz),"
      " fbm3(v.xyz)); }");
  const std::vector<Vec4> got = Run(inputs);
  ExpectNear(
      inputs, got,
      [&](Vec4 v) {
        const Vec3 p{v.x, v.y, v.z};
        return Vec4{ref::VNoise({v.x, v.y}, hash21), ref::Fbm2({v.x, v.y}, vnoise), ref::SNoise(p),
                    ref::Fbm3(p)};
      },
      1e-5f);
  for (const Vec4& n : got) {
    EXPECT_GE(n.x, 0.0f);
    EXPECT_LE(n.x, 1.0f);
    EXPECT_GE(n.y, 0.0f);
    EXPECT_LE(n.y, 1.0f);
    EXPECT_LE(std::fabs(n.z), 1.0f);
  }
}

TEST_F(PreludeTest, CoordinatesSurviveZeroHeight) {
  const std::vector<Vec4> inputs = {
      {0.5f, 0.25f, 0.0f}, {1.0f, 1.0f, 1.5707964f}, {0.0f, 0.75f, -0.5f}};
  Build(
      "vec4 probe(vec4 v) { return vec4(ASPECT(), PX(), toUV(toP(v.xy)).x,"
      " (rot2(v.z) * v.xy).x + toP(v.xy).x); }");
  for (const Vec2 resolution : {Vec2{1920, 1080}, Vec2{640, 0}, Vec2{300, 0.5f}}) {
    SCOPED_TRACE(Describe({resolution.x, resolution.y}));
    SetVec2("resolution", resolution);
    ExpectNear(
        inputs, Run(inputs),
        [resolution](Vec4 v) {
          const float aspect = ref::Aspect(resolution);
          const float px = v.x * aspect;
          return Vec4{aspect, ref::Px(resolution), px / aspect, ref::Rot2(v.z, {v.x, v.y}).x + px};
        },
        2e-6f);
  }
}

TEST_F(PreludeTest, CompositingHelpers) {
  const std::vector<ProbeCase> cases = {
      {"safePM: NaN or infinity anywhere gives transparent black; rgb limited to alpha",
       "vec4 probe(vec4 v) { return safePM(v); }",
       {{0.8f, 0.2f, 0.2f, 0.5f},
        {kNaN, 0.2f, 0.2f, 0.5f},
        {0.1f, 0.2f, 0.3f, kNaN},
        {kInf, 0, 0, 1},
        {0, -kInf, 0, 1},
        {-0.5f, 2.0f, 0.3f, 1.5f},
        {0.3f, 0.3f, 0.3f, -1}},
       ref::SafePM,
       0.0f},
      {"outPM: straight colour and coverage to premultiplied",
       "vec4 probe(vec4 v) { return outPM(v.rgb, v.a); }",
       {{0.5f, 1.5f, -1, 0.5f}, {1, 1, 1, 2}, {0.2f, 0.4f, 0.6f, -0.5f}},
       [](Vec4 v) {
         return ref::OutPM({v.x, v.y, v.z}, v.w);
       },
       1e-6f},
      {"over: premultiplied top over a fixed layer",
       "vec4 probe(vec4 v) { return over(v, vec4(0.1, 0.2, 0.3, 0.6)); }",
       {{0, 0, 0, 0}, {0.5f, 0.25f, 0, 0.5f}, {1, 1, 1, 1}},
       [](Vec4 v) {
         return ref::Over(v, {0.1f, 0.2f, 0.3f, 0.6f});
       },
       1e-6f},
      {"hudOver: both alphas 0 keep the colour; soft edges over transparent areas",
       "vec4 probe(vec4 v) { vec3 c = v.rgb; float a = v.a; hudOver(c, a, vec4(0.0));"
       " vec3 d = v.rgb; float b = v.a; hudOver(d, b, vec4(0.3, 0.2, 0.1, 0.5));"
       " return vec4(c.r + d.g, a, b, d.b); }",
       {{0.7f, 0.3f, 0.9f, 0}, {0.7f, 0.3f, 0.9f, 1}, {0.2f, 0.6f, 0.4f, 0.25f}},
       [](Vec4 v) {
         const Vec4 c = ref::HudOver({v.x, v.y, v.z}, v.w, {});
         const Vec4 d = ref::HudOver({v.x, v.y, v.z}, v.w, {0.3f, 0.2f, 0.1f, 0.5f});
         return Vec4{c.x + d.y, c.w, d.w, d.z};
       },
       1e-6f},
      {"grad4 over its three segments, luma, hex",
       "vec4 probe(vec4 v) { vec3 g = grad4(v.x, vec3(0.0), vec3(1.0, 0.0, 0.0),"
       " vec3(0.0, 1.0, 0.0), vec3(0.0, 0.0, 1.0)); return vec4(g.r + 2.0 * g.g + 4.0 * g.b,"
       " luma(v.yzw), hex(int(v.y * 16777215.0)).gb); }",
       {{-1, 0, 0, 0},
        {0.2f, 1, 0.5f, 0.25f},
        {0.5f, 0.5f, 1, 0},
        {0.9f, 0.1f, 0.2f, 0.3f},
        {2, 0.75f, 0.75f, 0.75f}},
       [](Vec4 v) {
         const Vec3 g = ref::Grad4(v.x, {}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1});
         const Vec3 h = ref::Hex(static_cast<int>(v.y * 16777215.0f));
         return Vec4{g.x + 2 * g.y + 4 * g.z, ref::Luma({v.y, v.z, v.w}), h.y, h.z};
       },
       2e-6f},
  };
  for (const ProbeCase& c : cases) {
    SCOPED_TRACE(c.name);
    Build(c.probe);
    ExpectNear(c.inputs, Run(c.inputs), c.reference, c.tolerance);
  }
}

// Probe coordinates in eighths: with 4 or 8 texels across, every linear-filter weight is a
// multiple of 1/4, exact on the GPU, so the bilinear reference agrees to float rounding.
std::vector<Vec4> EighthsGrid(int from, int to) {
  std::vector<Vec4> points;
  for (int j = from; j <= to; ++j) {
    for (int i = from; i <= to; ++i) {
      points.push_back({static_cast<float>(i) / 8.0f, static_cast<float>(j) / 8.0f});
    }
  }
  return points;
}

// The picture is the lower-left quarter of an 8 x 8 input (maxUV 0.5); the rest holds magenta,
// which a coordinate beyond the centres of the picture's outermost texels would reach.
TEST_F(PreludeTest, InputAccessStaysWithinThePictureAndMasks) {
  ref::Scene scene;
  scene.maxUV = {0.5f, 0.5f};
  scene.source = MakeImage(8, 8, [](int x, int y) {
    if (x >= 4 || y >= 4) return Vec4{1, 0, 1, 1};
    const float a = (x + y) % 3 == 0 ? 0.0f : 0.25f * static_cast<float>(x + 1);
    return Vec4{0.9f * a, 0.1f * static_cast<float>(x) * a, 0.2f * static_cast<float>(y) * a, a};
  });
  const std::vector<Vec4> inputs = EighthsGrid(-4, 12);
  Build("vec4 probe(vec4 v) { return vec4(srcPM(v.xy).ga, srcRGB(v.xy).r, maskAt(v.xy)); }");
  Bind("inputTexture", 1, scene.source);
  SetVec2("maxUV", scene.maxUV);
  struct MaskMode {
    const char* name;
    float scope;
    float maskSource;
  };
  for (const MaskMode mode : {MaskMode{"Full Frame", 0, 0}, MaskMode{"Person by alpha", 1, 0},
                              MaskMode{"Person by luma key", 1, 1}}) {
    SCOPED_TRACE(mode.name);
    SetFloat("Scope", mode.scope);
    SetFloat("Mask_Source", mode.maskSource);
    SetFloat("Luma_Key", 0.12f);
    ExpectNear(
        inputs, Run(inputs),
        [&](Vec4 v) {
          const Vec4 pm = scene.SrcPM({v.x, v.y});
          return Vec4{pm.y, pm.w, ref::Straight(pm, 1e-4f).x,
                      ref::MaskAt(pm, mode.scope, mode.maskSource, 0.12f)};
        },
        1e-6f);
  }
}

// Each memory texture holds its own values, so a probe that reads the wrong one fails.
TEST_F(PreludeTest, FieldAndMemoryAccessorsReadTheirTextures) {
  constexpr Vec2 kResolution{320.0f, 180.0f};
  constexpr float kInertia = 1.5f;
  const char* samplers[] = {"maskField", "motionField", "physField", "stateTex", "preTex",
                            "echoTex0",  "echoTex1",    "echoTex2",  "echoTex3"};
  std::map<std::string, Image> images;
  for (int k = 0; k < 9; ++k) {
    images[samplers[k]] = MakeImage(4, 4, [k](int x, int y) {
      const float fx = static_cast<float>(x);
      const float fy = static_cast<float>(y);
      return Vec4{static_cast<float>(k) + 0.25f * fx, 0.25f * fy, 0.5f + 0.1f * fx * fy,
                  1.0f - 0.05f * static_cast<float>(k)};
    });
  }
  const auto filtered = [&images](const char* sampler) -> Reference {
    return [&images, sampler](Vec4 v) {
      return ref::Filtered(images.at(sampler), ref::Clamp01({v.x, v.y}));
    };
  };
  // The texel under p, never one past the last.
  const auto cell = [&images](const char* sampler) -> Reference {
    return [&images, sampler](Vec4 v) {
      const Image& image = images.at(sampler);
      const Vec2 p = ref::Clamp01({v.x, v.y});
      return ref::ToFloat(image.Texel(
          std::min(static_cast<int>(p.x * static_cast<float>(image.width)), image.width - 1),
          std::min(static_cast<int>(p.y * static_cast<float>(image.height)), image.height - 1)));
    };
  };
  std::vector<Vec4> echoInputs;
  for (const float index : {0.0f, 1.0f, 2.0f, 3.0f, 7.0f, -1.0f}) {
    for (Vec4 v : EighthsGrid(-2, 10)) {
      v.z = index;
      echoInputs.push_back(v);
    }
  }
  const std::vector<Vec4> grid = EighthsGrid(-2, 10);
  const std::vector<ProbeCase> cases = {
      {"field", "vec4 probe(vec4 v) { return field(v.xy); }", grid, filtered("maskField"), 1e-6f},
      {"motionAt", "vec4 probe(vec4 v) { return motionAt(v.xy); }", grid, filtered("motionField"),
       1e-6f},
      {"bodyVel and inertiaD", "vec4 probe(vec4 v) { return vec4(bodyVel(v.xy), inertiaD(v.xy)); }",
       grid, filtered("physField"), 1e-6f},
      {"bodyVelP and inertiaP: P units, the lag scaled by Inertia",
       "vec4 probe(vec4 v) { return vec4(bodyVelP(v.xy), inertiaP(v.xy)); }", grid,
       [&](Vec4 v) {
         const Vec4 phys = filtered("physField")(v);
         const float aspect = ref::Aspect(kResolution);
         return Vec4{phys.x * 1.6f * aspect, phys.y * 1.6f, phys.z * aspect * kInertia,
                     phys.w * kInertia};
       },
       2e-6f},
      {"stateAt", "vec4 probe(vec4 v) { return stateAt(v.xy); }", grid, filtered("stateTex"),
       1e-6f},
      {"preAt", "vec4 probe(vec4 v) { return preAt(v.xy); }", grid, filtered("preTex"), 1e-6f},
      {"stateCell", "vec4 probe(vec4 v) { return stateCell(v.xy); }", grid, cell("stateTex"), 0.0f},
      {"preCell", "vec4 probe(vec4 v) { return preCell(v.xy); }", grid, cell("preTex"), 0.0f},
      {"echoAt: 0 to 2 their own texture, anything else echoTex3",
       "vec4 probe(vec4 v) { return echoAt(int(v.z), v.xy); }", echoInputs,
       [&](Vec4 v) {
         const int i = static_cast<int>(v.z);
         const char* names[] = {"echoTex0", "echoTex1", "echoTex2", "echoTex3"};
         return filtered(names[i >= 0 && i <= 2 ? i : 3])(v);
       },
       1e-6f},
  };
  for (const ProbeCase& c : cases) {
    SCOPED_TRACE(c.name);
    Build(c.probe);
    for (int k = 0; k < 9; ++k) Bind(samplers[k], k + 1, images.at(samplers[k]));
    SetVec2("resolution", kResolution);
    SetFloat("Inertia", kInertia);
    ExpectNear(c.inputs, Run(c.inputs), c.reference, c.tolerance);
  }
}

// A subject disc on a 125 x 250 field grid: crisp mask, soft and wide blurs, textured luma.
// The sizes put every sample the 3D functions take (two texels out, 1.5 texels out for the
// gradient, the fixed shadow offsets) on texel centres or half-way between two, where the
// linear filter's weights are exact.
ref::Scene ReliefScene(bool flat) {
  ref::Scene scene;
  scene.fieldTexel = {1.0f / 125.0f, 1.0f / 250.0f};
  scene.resolution = {320.0f, 180.0f};
  scene.time = 1.25f;
  scene.field = MakeImage(125, 250, [flat](int x, int y) {
    if (flat) return Vec4{1, 1, 1, 0.5f};
    const double u = (x + 0.5) / 125.0;
    const double v = (y + 0.5) / 250.0;
    const double d = std::hypot(u - 0.5, v - 0.45);
    const auto ramp = [](double lo, double hi, double t) {
      const double k = std::clamp((t - lo) / (hi - lo), 0.0, 1.0);
      return static_cast<float>(1.0 - k * k * (3.0 - 2.0 * k));
    };
    const float inside = d < 0.3 ? 1.0f : 0.0f;
    const float luma = static_cast<float>(0.5 + 0.3 * std::sin(20.0 * u) * std::sin(15.0 * v));
    return Vec4{inside, ramp(0.25, 0.35, d), ramp(0.1, 0.5, d), luma * inside};
  });
  scene.source = MakeImage(2, 2, [](int, int) { return Vec4{0.3f, 0.45f, 0.15f, 0.6f}; });
  scene.phys = MakeImage(2, 2, [](int, int) { return Vec4{0.2f, -0.1f, 0.0f, 0.0f}; });
  return scene;
}

// Texel centres of every fifth field texel; z and w cycle through the probe's two settings.
std::vector<Vec4> ReliefProbes(const std::vector<float>& zs, const std::vector<float>& ws) {
  std::vector<Vec4> probes;
  size_t n = 0;
  for (int y = 2; y < 250; y += 5) {
    for (int x = 2; x < 125; x += 5, ++n) {
      probes.push_back({(static_cast<float>(x) + 0.5f) / 125.0f,
                        (static_cast<float>(y) + 0.5f) / 250.0f, zs[n % zs.size()],
                        ws[(n / zs.size()) % ws.size()]});
    }
  }
  return probes;
}

class PreludeReliefTest : public PreludeTest {
 protected:
  void BuildScene(const std::string& probe, const ref::Scene& scene) {
    Build(probe);
    Bind("maskField", 1, scene.field);
    Bind("inputTexture", 2, scene.source);
    Bind("physField", 3, scene.phys);
    SetVec2("fieldTexel", scene.fieldTexel);
    SetVec2("resolution", scene.resolution);
    SetVec2("maxUV", scene.maxUV);
    SetFloat("time", scene.time);
  }
};

constexpr char kVol3DProbe[] =
    "vec4 probe(vec4 v) { return vec4(vol3D(vec3(0.8, 0.45, 0.2), v.xy, v.z), 0.0); }";

// pow with exponent 40 magnifies rounding of the normal by about 40; 2e-5 covers it.
TEST_F(PreludeReliefTest, Vol3DMatchesReference) {
  const ref::Scene scene = ReliefScene(false);
  const std::vector<Vec4> inputs = ReliefProbes({0.0f, 0.4f, 1.0f}, {0.0f});
  BuildScene(kVol3DProbe, scene);
  ExpectNear(
      inputs, Run(inputs),
      [&](Vec4 v) {
        const Vec3 c = ref::Vol3D(scene, {0.8f, 0.45f, 0.2f}, {v.x, v.y}, v.z);
        return Vec4{c.x, c.y, c.z, 0};
      },
      2e-5f);
}

// Half-texel steps, where the filter's weights are 1/2 up to the float rounding of the sample
// position (about 1e-5). Across the crisp mask's unit step that moves a gradient of about 40
// per uv unit by up to 4e-4, hence 1e-3.
TEST_F(PreludeReliefTest, FieldGradMatchesReference) {
  const ref::Scene scene = ReliefScene(false);
  const std::vector<Vec4> inputs = ReliefProbes({0.0f}, {0.0f});
  BuildScene("vec4 probe(vec4 v) { return vec4(fieldGrad(v.xy, 2), fieldGrad(v.xy, 0)); }", scene);
  ExpectNear(
      inputs, Run(inputs),
      [&](Vec4 v) {
        const Vec2 wide = ref::FieldGrad(scene, {v.x, v.y}, 2);
        const Vec2 mask = ref::FieldGrad(scene, {v.x, v.y}, 0);
        return Vec4{wide.x, wide.y, mask.x, mask.y};
      },
      1e-3f);
}

TEST_F(PreludeReliefTest, FlatFieldLeavesColourUnchanged) {
  const std::vector<Vec4> inputs = ReliefProbes({0.0f, 0.3f, 1.0f}, {0.0f});
  BuildScene(
      "vec4 probe(vec4 v) { return vec4(vol3D(vec3(0.8, 0.45, 0.2), v.xy, v.z),"
      " vol3DPM(vec4(0.1, 0.2, 0.3, 0.5), v.xy, v.z).b); }",
      ReliefScene(true));
  ExpectNear(
      inputs, Run(inputs),
      [](Vec4) {
        return Vec4{0.8f, 0.45f, 0.2f, 0.3f};
      },
      1e-6f);
}

constexpr char kMake3DProbe[] =
    "vec4 probe(vec4 v) {"
    " vec4 fx = v.z < 0.5 ? vec4(0.4, 0.3, 0.1, 0.5)"
    " : (v.z < 1.5 ? vec4(0.9, 0.2, 0.5, 1.0) : vec4(0.0));"
    " return make3DPM(fx, v.xy, v.w * 0.9, v.w * 0.6, v.w * 0.7); }";

Vec4 Make3DFx(float index) {
  return index < 0.5f ? Vec4{0.4f, 0.3f, 0.1f, 0.5f}
                      : (index < 1.5f ? Vec4{0.9f, 0.2f, 0.5f, 1.0f} : Vec4{});
}

// The tube's lumps come from the GPU's fbm2 (checked above). The highlight raises a dot product
// to the power 110; 1e-4 covers the rounding this magnifies.
TEST_F(PreludeReliefTest, Make3DMatchesReference) {
  ref::Scene scene = ReliefScene(false);
  const std::vector<Vec4> inputs = ReliefProbes({0.0f, 1.0f, 2.0f}, {0.3f, 1.0f});
  std::vector<Vec2> lumps;
  for (const Vec4& v : inputs) lumps.push_back(ref::TubeNoisePoint(scene, {v.x, v.y}));
  scene.fbm2 = GpuValues("fbm2", lumps);
  BuildScene(kMake3DProbe, scene);
  const std::vector<Vec4> got = Run(inputs);
  ExpectNear(
      inputs, got,
      [&](Vec4 v) {
        return ref::Make3DPM(scene, Make3DFx(v.z), {v.x, v.y}, v.w * 0.9f, v.w * 0.6f, v.w * 0.7f);
      },
      1e-4f);
  size_t tubes = 0;
  for (size_t i = 0; i < got.size(); ++i) {
    if (inputs[i].z > 1.5f && got[i].w > 0.5f) ++tubes;
  }
  EXPECT_GT(tubes, 0u) << "a transparent effect picture should still show the tube edge";
}

// Mask 1 everywhere: the wide blur is far from the tube level, so no tube; the shadow layer,
// already weighted by the picture's transparency, goes under it once more.
TEST_F(PreludeReliefTest, Make3DOnFlatFieldDrawsNoTube) {
  const std::vector<Vec4> inputs = ReliefProbes({0.0f, 1.0f, 2.0f}, {0.3f, 1.0f});
  BuildScene(kMake3DProbe, ReliefScene(true));
  const std::vector<Vec4> got = Run(inputs);
  for (size_t i = 0; i < got.size(); ++i) {
    const Vec4 fx = Make3DFx(inputs[i].z);
    const float shadow = std::min(0.9f * inputs[i].w * 0.7f, 0.9f);
    EXPECT_NEAR(got[i].w, fx.w + shadow * (1.0f - fx.w) * (1.0f - fx.w), 1e-6f)
        << Describe(inputs[i]);
  }
}

TEST_F(PreludeReliefTest, RimTubeVanishesForZeroWidth) {
  const std::vector<Vec4> inputs = ReliefProbes({0.0f}, {0.0f});
  BuildScene(
      "vec4 probe(vec4 v) { return rimTube3(v.xy, 0.001, vec3(1.0), vec3(1.0), vec3(1.0), 0.5,"
      " 0.0, 0.0); }",
      ReliefScene(false));
  ExpectNear(
      inputs, Run(inputs), [](Vec4) { return Vec4{}; }, 0.0f);
}

}  // namespace
