// CPU references of the safe-math and prelude shader functions, in float like the GPU.
#pragma once

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include "tests/reference/Image.h"

namespace zc::reference::prelude {

// Components are zero-initialised, so an empty brace initialiser gives the zero vector, which
// several safe functions below return.
struct Vec2 {
  float x = 0.0f;
  float y = 0.0f;
};
struct Vec3 {
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;
};
struct Vec4 {
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;
  float w = 0.0f;
};

inline Vec2 operator+(Vec2 a, Vec2 b) {
  return {a.x + b.x, a.y + b.y};
}
inline Vec2 operator-(Vec2 a, Vec2 b) {
  return {a.x - b.x, a.y - b.y};
}
inline Vec2 operator*(Vec2 a, float k) {
  return {a.x * k, a.y * k};
}
inline Vec3 operator+(Vec3 a, Vec3 b) {
  return {a.x + b.x, a.y + b.y, a.z + b.z};
}
inline Vec3 operator-(Vec3 a, Vec3 b) {
  return {a.x - b.x, a.y - b.y, a.z - b.z};
}
inline Vec3 operator*(Vec3 a, Vec3 b) {
  return {a.x * b.x, a.y * b.y, a.z * b.z};
}
inline Vec3 operator*(Vec3 a, float k) {
  return {a.x * k, a.y * k, a.z * k};
}
inline Vec3 operator+(Vec3 a, float k) {
  return {a.x + k, a.y + k, a.z + k};
}
inline Vec4 operator+(Vec4 a, Vec4 b) {
  return {a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w};
}
inline Vec4 operator*(Vec4 a, float k) {
  return {a.x * k, a.y * k, a.z * k, a.w * k};
}

inline float Dot(Vec2 a, Vec2 b) {
  return a.x * b.x + a.y * b.y;
}
inline float Dot(Vec3 a, Vec3 b) {
  return a.x * b.x + a.y * b.y + a.z * b.z;
}
inline float Length(Vec2 v) {
  return std::sqrt(Dot(v, v));
}
inline float Length(Vec3 v) {
  return std::sqrt(Dot(v, v));
}
inline float Fract(float x) {
  return x - std::floor(x);
}
inline float Mix(float a, float b, float t) {
  return a + (b - a) * t;
}
inline Vec3 Mix(Vec3 a, Vec3 b, float t) {
  return {Mix(a.x, b.x, t), Mix(a.y, b.y, t), Mix(a.z, b.z, t)};
}
inline float Clamp(float x, float lo, float hi) {
  return std::min(std::max(x, lo), hi);
}
inline Vec3 Clamp(Vec3 v, float lo, float hi) {
  return {Clamp(v.x, lo, hi), Clamp(v.y, lo, hi), Clamp(v.z, lo, hi)};
}
// x equal to edge gives 1, as GLSL step does.
inline float Step(float edge, float x) {
  return x < edge ? 0.0f : 1.0f;
}
// This assumes n has unit length; the result is i mirrored about the plane normal to n.
inline Vec3 Reflect(Vec3 i, Vec3 n) {
  return i - n * (2.0f * Dot(n, i));
}

// Safe math.
inline float FxPow(float x, float y) {
  // The base is floored at 1e-30, so zero or negative bases give a finite result instead of NaN.
  return std::pow(std::max(x, 1e-30f), y);
}
inline float FxSqrt(float x) {
  return std::sqrt(std::max(x, 0.0f));
}
inline float FxLog(float x) {
  return std::log(std::max(x, 1e-30f));
}
inline float FxLog2(float x) {
  return std::log2(std::max(x, 1e-30f));
}
inline float FxAtan(float y, float x) {
  // It returns 0 at the origin, where atan2 has no defined direction.
  return (std::fabs(x) < 1e-20f && std::fabs(y) < 1e-20f) ? 0.0f : std::atan2(y, x);
}
inline Vec2 FxNormalize(Vec2 v) {
  const float l = Length(v);
  // A near-zero vector normalises to zero here, while the Vec3 overload below returns +z instead.
  return l > 1e-20f ? v * (1.0f / l) : Vec2{};
}
inline Vec3 FxNormalize(Vec3 v) {
  const float l = Length(v);
  return l > 1e-20f ? v * (1.0f / l) : Vec3{0.0f, 0.0f, 1.0f};
}
inline float FxSmoothstep(float a, float b, float x) {
  const float d = b - a;
  // Equal edges turn the smooth ramp into a hard step at a instead of dividing by zero.
  const float t = std::fabs(d) < 1e-20f ? Step(a, x) : Clamp((x - a) / d, 0.0f, 1.0f);
  return t * t * (3.0f - 2.0f * t);
}

// Coordinates.
inline float Aspect(Vec2 resolution) {
  // Height is floored at 1, so a zero-height resolution gives width itself rather than infinity.
  return resolution.x / std::max(resolution.y, 1.0f);
}
inline float Px(Vec2 resolution) {
  // The size of one pixel in units of the picture height.
  return 1.0f / std::max(resolution.y, 1.0f);
}
inline Vec2 Rot2(float a, Vec2 v) {
  const float c = std::cos(a);
  const float s = std::sin(a);
  return {c * v.x - s * v.y, s * v.x + c * v.y};
}

// Hashes.
inline float Hash11(float p) {
  float q = Fract(p * 0.1031f);
  // Each hash returns through Fract, so every result lies in [0, 1).
  q *= q + 33.33f;
  q *= q + q;
  return Fract(q);
}
inline Vec3 HashMix(Vec3 q, Vec3 swizzled) {
  // The three hashes differ only in the swizzle passed here and in how they combine the mixed
  // components.
  return q + Dot(q, swizzled + 33.33f);
}
inline float Hash21(Vec2 p) {
  // Unlike HashSeed, the third component reuses the x multiplier, so Hash21 and Hash22 do not
  // share a seed.
  Vec3 q{Fract(p.x * 0.1031f), Fract(p.y * 0.1031f), Fract(p.x * 0.1031f)};
  q = HashMix(q, {q.y, q.z, q.x});
  return Fract((q.x + q.y) * q.z);
}
inline Vec3 HashSeed(Vec2 p) {
  return {Fract(p.x * 0.1031f), Fract(p.y * 0.1030f), Fract(p.x * 0.0973f)};
}
inline Vec2 Hash22(Vec2 p) {
  Vec3 q = HashSeed(p);
  q = HashMix(q, {q.y, q.z, q.x});
  return {Fract((q.x + q.y) * q.z), Fract((q.x + q.z) * q.y)};
}
inline Vec3 Hash32(Vec2 p) {
  Vec3 q = HashSeed(p);
  q = HashMix(q, {q.y, q.x, q.z});
  return {Fract((q.x + q.y) * q.z), Fract((q.x + q.z) * q.y), Fract((q.y + q.z) * q.x)};
}

// Noise built on a lower layer given by the caller: the hashes and products of a few hundred
// amplify last-bit differences in the GPU's order of operations, so a test can hand in the
// GPU's own values of the layer below and check each layer's formula exactly.
using Noise2 = std::function<float(Vec2)>;

inline float VNoise(Vec2 p, const Noise2& hash21) {
  const Vec2 i{std::floor(p.x), std::floor(p.y)};
  const Vec2 f = p - i;
  // Fractions pass through 3f² − 2f³ so the lattice blend is smooth at cell edges; f = 0.25 gives
  // 0.15625 and f = 0.5 gives 0.5.
  const Vec2 u{f.x * f.x * (3.0f - 2.0f * f.x), f.y * f.y * (3.0f - 2.0f * f.y)};
  // The four lattice corners come from the caller's hash, so a test can pass the GPU's own corner
  // values.
  const float a = hash21(i);
  const float b = hash21(i + Vec2{1.0f, 0.0f});
  const float c = hash21(i + Vec2{0.0f, 1.0f});
  const float d = hash21(i + Vec2{1.0f, 1.0f});
  return Mix(Mix(a, b, u.x), Mix(c, d, u.x), u.y);
}
// The five points at which fbm2 samples value noise.
inline std::vector<Vec2> Fbm2Octaves(Vec2 p) {
  std::vector<Vec2> points;
  for (int octave = 0; octave < 5; ++octave) {
    points.push_back(p);
    // Each octave rotates the point by 0.5 radian, scales it by 2.03 and shifts it, so no two
    // octaves line up.
    p = Rot2(0.5f, p) * 2.03f + Vec2{11.7f, 11.7f};
  }
  return points;
}
inline float Fbm2(Vec2 p, const Noise2& vnoise) {
  float s = 0.0f;
  float a = 0.5f;
  for (const Vec2 point : Fbm2Octaves(p)) {
    s += a * vnoise(point);
    a *= 0.5f;
  }
  // 0.96875 is the sum of the five amplitudes 0.5 through 0.03125, so the result is a weighted
  // mean of the vnoise values.
  return s / 0.96875f;
}

// 3D simplex noise, webgl-noise formulation, one corner at a time.
inline float Mod289(float x) {
  // For finite x the result lies in [0, 289).
  return x - std::floor(x * (1.0f / 289.0f)) * 289.0f;
}
inline float Permute(float x) {
  return Mod289(((x * 34.0f) + 1.0f) * x);
}
inline float SNoise(Vec3 v) {
  const float c1 = 1.0f / 6.0f;
  const float c2 = 1.0f / 3.0f;
  // The 1/3 skew maps the point onto the cube lattice; the 1/6 unskew maps the cell origin back.
  const float skew = Dot(v, {c2, c2, c2});
  Vec3 i{std::floor(v.x + skew), std::floor(v.y + skew), std::floor(v.z + skew)};
  const float unskew = Dot(i, {c1, c1, c1});
  const Vec3 x0 = v - i + unskew;
  // g and l compare the axes of x0 to find which of the six tetrahedra in the cube holds the
  // point; i1 and i2 are the offsets of its second and third corners.
  const Vec3 g{Step(x0.y, x0.x), Step(x0.z, x0.y), Step(x0.x, x0.z)};
  const Vec3 l{1.0f - g.x, 1.0f - g.y, 1.0f - g.z};
  const Vec3 i1{std::min(g.x, l.z), std::min(g.y, l.x), std::min(g.z, l.y)};
  const Vec3 i2{std::max(g.x, l.z), std::max(g.y, l.x), std::max(g.z, l.y)};
  // Corner positions relative to the point: each further corner adds 1/6 of unskew, so the last is
  // x0 − 1 + 0.5.
  const Vec3 corners[4] = {x0, x0 - i1 + c1, x0 - i2 + c2, x0 - Vec3{0.5f, 0.5f, 0.5f}};
  const Vec3 offsets[4] = {{}, i1, i2, {1.0f, 1.0f, 1.0f}};
  // The cell index wraps before permuting, so the products in Permute stay within float precision.
  i = {Mod289(i.x), Mod289(i.y), Mod289(i.z)};
  // With n = 1/7 the permuted value picks a cell of a 7 × 7 grid: j = p mod 49, xg = floor(j / 7),
  // yg = j mod 7, each mapped to x, y = grid × 2/7 − 13/14.
  const float n = 0.142857142857f;
  const float nsx = n * 2.0f;
  const float nsy = n * 0.5f - 1.0f;
  const float nsz = n * 1.0f;
  float sum = 0.0f;
  for (int k = 0; k < 4; ++k) {
    float p = Permute(i.z + offsets[k].z);
    p = Permute(p + i.y + offsets[k].y);
    p = Permute(p + i.x + offsets[k].x);
    const float j = p - 49.0f * std::floor(p * nsz * nsz);
    const float xg = std::floor(j * nsz);
    const float yg = std::floor(j - 7.0f * xg);
    const float x = xg * nsx + nsy;
    const float y = yg * nsx + nsy;
    const float h = 1.0f - std::fabs(x) - std::fabs(y);
    // sh is −1 where h ≤ 0, which folds grid points outside the octahedron back in; elsewhere it
    // is 0.
    const float sh = -Step(h, 0.0f);
    Vec3 gradient{x + (std::floor(x) * 2.0f + 1.0f) * sh, y + (std::floor(y) * 2.0f + 1.0f) * sh,
                  h};
    // Each gradient is scaled by a linear function of its squared length before the dot product.
    gradient = gradient * (1.79284291400159f - 0.85373472095314f * Dot(gradient, gradient));
    // Corners farther than sqrt(0.6) contribute nothing, and nearer ones fall off as the fourth
    // power of m.
    float m = std::max(0.6f - Dot(corners[k], corners[k]), 0.0f);
    m = m * m;
    sum += m * m * Dot(gradient, corners[k]);
  }
  return 42.0f * sum;
}
inline float Fbm3(Vec3 p) {
  float s = 0.0f;
  float a = 0.5f;
  for (int octave = 0; octave < 4; ++octave) {
    s += a * SNoise(p);
    p = p * 2.02f + Vec3{5.1f, 1.7f, 9.3f};
    a *= 0.5f;
  }
  // 0.9375 is the sum of the four amplitudes, so the normalised sum is moved from around 0 to
  // around 0.5.
  return 0.5f + 0.5f * s / 0.9375f;
}

// Colour and compositing.
inline float Luma(Vec3 c) {
  return Dot(c, {0.299f, 0.587f, 0.114f});
}
inline Vec3 Straight(Vec4 pm, float threshold) {
  // Colour divides by alpha only above the threshold; below it the result is black.
  return pm.w > threshold ? Vec3{pm.x / pm.w, pm.y / pm.w, pm.z / pm.w} : Vec3{};
}
// The full-resolution subject mask from the premultiplied input under the pixel.
inline float MaskAt(Vec4 pm, float scope, float maskSource, float lumaKey) {
  // A scope below 0.5 selects the whole picture, and maskSource rounds to the nearest integer.
  if (scope < 0.5f) return 1.0f;
  if (static_cast<int>(maskSource + 0.5f) == 1) {
    // A luma key is a soft ramp ±0.04 around lumaKey on the straight colour, zeroed where alpha is
    // below 1e-4.
    return FxSmoothstep(lumaKey - 0.04f, lumaKey + 0.04f, Luma(Straight(pm, 1e-4f))) *
           Step(1e-4f, pm.w);
  }
  return pm.w;
}
inline Vec4 OutPM(Vec3 c, float a) {
  const float k = Clamp(a, 0.0f, 1.0f);
  // Colour is clamped before it is multiplied by the clamped alpha, so the result is a valid
  // premultiplied colour.
  const Vec3 rgb = Clamp(c, 0.0f, 1.0f) * k;
  return {rgb.x, rgb.y, rgb.z, k};
}
inline Vec4 SafePM(Vec4 c) {
  for (float v : {c.x, c.y, c.z, c.w}) {
    // A single non-finite component turns the whole pixel transparent black.
    if (!std::isfinite(v)) return {};
  }
  const float a = Clamp(c.w, 0.0f, 1.0f);
  // Each colour is capped at alpha, which keeps the output validly premultiplied.
  const auto limit = [a](float v) { return std::min(Clamp(v, 0.0f, 1.0f), a); };
  return {limit(c.x), limit(c.y), limit(c.z), a};
}
inline Vec4 Over(Vec4 top, Vec4 under) {
  // Both colours are premultiplied; the top covers its own alpha of the under colour.
  return top + under * (1.0f - top.w);
}
inline Vec4 HudOver(Vec3 col, float alpha, Vec4 hud) {
  // col is straight and hud premultiplied; the result is straight colour with the combined alpha.
  // With hud.w 0.5 and alpha 1, na is 1 and col counts half.
  const float na = hud.w + alpha * (1.0f - hud.w);
  // When almost nothing covers the pixel, col passes unchanged with alpha na.
  if (na > 1e-4f) {
    const float keep = alpha * (1.0f - hud.w);
    col = {(hud.x + col.x * keep) / na, (hud.y + col.y * keep) / na, (hud.z + col.z * keep) / na};
  }
  return {col.x, col.y, col.z, na};
}
inline Vec3 Grad4(float t, Vec3 a, Vec3 b, Vec3 c, Vec3 d) {
  // t runs over three spans between four stops; t = 0.5 becomes 1.5, which is halfway from b to c.
  t = Clamp(t, 0.0f, 1.0f) * 3.0f;
  if (t < 1.0f) return Mix(a, b, t);
  if (t < 2.0f) return Mix(b, c, t - 1.0f);
  return Mix(c, d, t - 2.0f);
}
inline Vec3 Hex(int h) {
  // This splits a 0xRRGGBB integer into three channels in [0, 1].
  return {static_cast<float>((h >> 16) & 255) / 255.0f, static_cast<float>((h >> 8) & 255) / 255.0f,
          static_cast<float>(h & 255) / 255.0f};
}

inline Vec4 ToFloat(reference::Vec4 c) {
  return {static_cast<float>(c.r), static_cast<float>(c.g), static_cast<float>(c.b),
          static_cast<float>(c.a)};
}
// What a linearly filtered, clamped texture returns at texture coordinate uv.
inline Vec4 Filtered(const Image& image, Vec2 uv) {
  return ToFloat(Sample(image, Point{uv.x, uv.y}));
}

inline Vec2 Clamp01(Vec2 p) {
  return {Clamp(p.x, 0.0f, 1.0f), Clamp(p.y, 0.0f, 1.0f)};
}

// What the 3D functions read: the mask field, the input picture and the physics field.
struct Scene {
  Image field;
  Image source;
  Image phys;
  Vec2 maxUV{1.0f, 1.0f};
  Vec2 fieldTexel;
  Vec2 resolution;
  float time = 0.0f;
  // Supplied by the test, like the Noise2 layers, so GPU values can be handed in.
  Noise2 fbm2;  // value of fbm2 at a point

  // Field and BodyVel clamp the coordinate to [0, 1]; SrcPM maps it through the input's maxUV
  // instead.
  Vec4 Field(Vec2 p) const { return Filtered(field, Clamp01(p)); }
  Vec4 SrcPM(Vec2 p) const {
    return ToFloat(Sample(source, InputUV(source, {p.x, p.y}, {maxUV.x, maxUV.y})));
  }
  Vec2 BodyVel(Vec2 p) const {
    const Vec4 v = Filtered(phys, Clamp01(p));
    return {v.x, v.y};
  }
};

struct FieldSamples {
  Vec4 centre;
  Vec2 body;  // gradient of 0.65 b + 0.35 g
  Vec2 luma;  // gradient of a, inside the subject only
  Vec2 mask;  // gradient of r
};

inline FieldSamples SampleRelief(const Scene& scene, Vec2 uv) {
  // The differences span ±2 field texels and are not divided by the distance, unlike FieldGrad.
  const Vec2 e = scene.fieldTexel * 2.0f;
  const Vec4 x1 = scene.Field(uv + Vec2{e.x, 0.0f});
  const Vec4 x0 = scene.Field(uv - Vec2{e.x, 0.0f});
  const Vec4 y1 = scene.Field(uv + Vec2{0.0f, e.y});
  const Vec4 y0 = scene.Field(uv - Vec2{0.0f, e.y});
  const auto height = [](Vec4 f) { return 0.65f * f.z + 0.35f * f.y; };
  FieldSamples s;
  s.centre = scene.Field(uv);
  s.body = {height(x1) - height(x0), height(y1) - height(y0)};
  // The luma slope counts only where the centre's r reaches 0.2.
  s.luma = Vec2{x1.w - x0.w, y1.w - y0.w} * Step(0.2f, s.centre.x);
  s.mask = {x1.x - x0.x, y1.x - y0.x};
  return s;
}

inline Vec3 Vol3D(const Scene& scene, Vec3 col, Vec2 uv, float amt) {
  if (amt <= 0.001f) return col;
  const FieldSamples s = SampleRelief(scene, uv);
  const Vec2 slope = s.body * 7.0f + s.mask * 1.2f + s.luma * 1.8f;
  const Vec3 n = FxNormalize(Vec3{-slope.x, -slope.y, 1.0f});
  const Vec3 ld = FxNormalize(Vec3{-0.45f, 0.55f, 0.7f});
  const Vec3 h = FxNormalize(ld + Vec3{0.0f, 0.0f, 1.0f});
  // These are the diffuse and specular terms of a flat normal, so on flat field dif is 1 and spc
  // is 0 and only ao, plus a negligible rim, changes col.
  const float flatD = 0.3f + ld.z;
  const float flatS = FxPow(h.z, 40.0f);
  const float dif = (0.3f + Clamp(Dot(n, ld), 0.0f, 1.0f)) / flatD;
  const float rim = FxPow(1.0f - Clamp(n.z, 0.0f, 1.0f), 1.6f);
  const float spc = std::max(FxPow(Clamp(Dot(n, h), 0.0f, 1.0f), 40.0f) - flatS, 0.0f);
  const Vec4& f = s.centre;
  // ao is 1 where z is above 0.98; elsewhere it runs from 0.55 at z = 0 up to 1 at z = 0.6.
  const float ao = 1.0f - f.z < 0.02f ? 1.0f : 0.55f + 0.45f * FxSmoothstep(0.0f, 0.6f, f.z);
  const Vec3 lit =
      col * (dif * ao) + (col * 0.6f + 0.4f) * (rim * 0.7f) + Vec3{spc, spc, spc} * 0.55f;
  // The lit colour applies only where r + 0.5 g rises above 0.02, reaching its full amount at
  // 0.25.
  return Mix(col, lit, amt * FxSmoothstep(0.02f, 0.25f, f.x + 0.5f * f.y));
}

inline Vec2 FieldGrad(const Scene& scene, Vec2 p, int channel) {
  // This is a true derivative: the difference over ±1.5 texels divided by the distance. channel
  // must be 0 to 3, for x to w.
  const Vec2 e = scene.fieldTexel * 1.5f;
  const auto at = [&](Vec2 q) {
    const Vec4 f = scene.Field(q);
    const float values[4] = {f.x, f.y, f.z, f.w};
    return values[channel];
  };
  return {(at(p + Vec2{e.x, 0.0f}) - at(p - Vec2{e.x, 0.0f})) / (2.0f * e.x),
          (at(p + Vec2{0.0f, e.y}) - at(p - Vec2{0.0f, e.y})) / (2.0f * e.y)};
}

// Where rimTube3 reads fbm2 for the lumps of the tube at uv.
inline Vec2 TubeNoisePoint(const Scene& scene, Vec2 uv) {
  // x is multiplied by the aspect, so noise cells come out round on the picture; the pattern
  // scrolls in y at 0.1 per time unit.
  const Vec2 pp{uv.x * (scene.resolution.x / scene.resolution.y), uv.y};
  return pp * 7.0f + Vec2{0.0f, scene.time * 0.1f};
}

inline Vec4 RimTube3(const Scene& scene, Vec2 uv, float width, Vec3 c0, Vec3 c1, Vec3 hi,
                     float gloss, float inset, float lumpy) {
  if (width <= 0.001f) return {};
  // The tube's half-width runs from 0.05 to 0.19 as width goes from 0 to 1, and it follows the
  // field's z level cb, from 0.5 to 0.7 with inset.
  const float hw = 0.05f + 0.14f * width;
  const float cb = 0.5f + 0.2f * inset;
  const float nz = (scene.fbm2(TubeNoisePoint(scene, uv)) - 0.5f) * lumpy * 1.2f;
  const auto level = [&](Vec2 p) { return std::fabs(scene.Field(p).z - cb); };
  // w is 1 on the level line and falls to 0 at hw away, with noise adding lumps.
  const float w = 1.0f - level(uv) / hw + nz;
  if (w <= 0.0f) return {};
  const Vec2 e = scene.fieldTexel * 1.5f;
  const float wx = level(uv + Vec2{e.x, 0.0f}) - level(uv - Vec2{e.x, 0.0f});
  const float wy = level(uv + Vec2{0.0f, e.y}) - level(uv - Vec2{0.0f, e.y});
  // The normal tilts more towards the tube's edge: 5 at w = 1, capped at 25 once sqrt(w) ≤ 0.2.
  const float tilt = 5.0f / std::max(FxSqrt(Clamp(w, 0.0f, 1.0f)), 0.2f);
  const Vec3 n = FxNormalize(Vec3{wx / hw * tilt + nz * 0.6f, wy / hw * tilt + nz * 0.6f, 1.0f});
  const Vec3 ld = FxNormalize(Vec3{-0.4f, 0.6f, 0.7f});
  const float df = std::max(Dot(n, ld), 0.0f);
  // Gloss narrows the highlight: the exponent runs from 20 to 80.
  const float sp = FxPow(std::max(Reflect(ld * -1.0f, n).z, 0.0f), 20.0f + 60.0f * gloss);
  const float fr = (1.0f - n.z) * (1.0f - n.z);
  const Vec3 col =
      Mix(c0, c1, df) * (0.45f + 0.7f * df) + hi * (sp * (0.4f + gloss)) + c1 * (fr * 0.35f);
  // Alpha ramps over the first 0.15 of w, so the tube's edge is soft.
  const float al = FxSmoothstep(0.0f, 0.15f, w);
  return {col.x * al, col.y * al, col.z * al, al};
}

inline Vec4 Make3DPM(const Scene& scene, Vec4 fx, Vec2 uv, float relief, float edge, float shadow) {
  const FieldSamples s = SampleRelief(scene, uv);
  const Vec2 slope = (s.body * 7.5f + s.luma * 2.2f) * relief;
  const Vec3 n = FxNormalize(Vec3{-slope.x, -slope.y, 1.0f});

  const Vec3 c = Straight(fx, 1e-4f);
  const float cm = std::max(c.x, std::max(c.y, c.z));
  // hueC scales the colour so its largest channel is 1, and near-black pixels use white.
  const Vec3 hueC = cm > 1e-3f ? Vec3{c.x / cm, c.y / cm, c.z / cm} : Vec3{1.0f, 1.0f, 1.0f};

  const Vec2 bv = scene.BodyVel(uv) * 1.6f;
  // The key light leans against the body's velocity, so moving parts catch it from a shifted side.
  const Vec3 lk = FxNormalize(Vec3{-0.45f - 0.5f * bv.x, 0.62f - 0.5f * bv.y, 0.62f});
  const Vec3 lr = FxNormalize(Vec3{0.75f, 0.25f, -0.35f});
  const Vec3 lf = FxNormalize(Vec3{0.5f, -0.3f, 0.8f});
  const float dk = std::max(Dot(n, lk), 0.0f);
  const float df = std::max(Dot(n, lf), 0.0f);
  const float wrapR = Clamp((Dot(n, lr) + 0.55f) / 1.55f, 0.0f, 1.0f);
  const float fres = FxPow(1.0f - std::max(n.z, 0.0f), 2.5f);
  const Vec3 hk = FxNormalize(lk + Vec3{0.0f, 0.0f, 1.0f});
  const float coat = FxPow(std::max(Dot(n, hk), 0.0f), 110.0f);
  const float broad = FxPow(std::max(Dot(n, hk), 0.0f), 14.0f);
  const float ao = Mix(0.55f, 1.0f, FxSmoothstep(0.45f, 0.92f, s.centre.z));

  const Vec3 light = Vec3{1.0f, 0.96f, 0.9f} * dk + Vec3{0.75f, 0.85f, 1.0f} * (df * 0.28f) + 0.4f;
  Vec3 lit = c * light * ao + Vec3{1.0f, 0.97f, 0.92f} * (coat * 0.95f + broad * 0.18f) +
             Mix(Vec3{0.65f, 0.8f, 1.0f}, hueC, 0.65f) * (fres * wrapR * 0.9f);
  // 1 − exp(−1.7x) maps [0, ∞) into [0, 1); x = 1 gives about 0.817.
  lit = {1.0f - std::exp(-1.7f * lit.x), 1.0f - std::exp(-1.7f * lit.y),
         1.0f - std::exp(-1.7f * lit.z)};
  const float grey = Luma(lit);
  // Mixing with t = 1.18 pushes 18 % past the colour, away from grey, which raises saturation.
  lit = Mix(Vec3{grey, grey, grey}, lit, 1.18f);
  // Relief of about 0.91 or more gives the full lit colour; the result is premultiplied by fx's
  // alpha.
  const Vec3 relit = Mix(c, lit, Clamp(1.1f * relief, 0.0f, 1.0f)) * fx.w;
  const Vec4 r{relit.x, relit.y, relit.z, fx.w};

  const Vec2 g = FieldGrad(scene, uv, 2);
  // The tint is sampled 0.015 along the field's z gradient, or at uv itself where the gradient is
  // at most 1e-3.
  const Vec2 inw = Length(g) > 1e-3f ? FxNormalize(g) * 0.015f : Vec2{};
  const Vec4 s4 = scene.SrcPM(uv + inw);
  // The tint is fx's own colour where it is fairly opaque, else the input's colour there, else mid
  // grey.
  const Vec3 tint = fx.w > 0.25f ? c : (s4.w > 1e-3f ? Straight(s4, 0.0f) : Vec3{0.6f, 0.6f, 0.6f});
  const Vec4 rim = RimTube3(scene, uv, edge, tint * 0.3f, tint * 1.15f + 0.05f, {1.0f, 1.0f, 1.0f},
                            0.9f, 0.35f, 0.55f);
  const Vec4 res = Over(rim, r);

  // Shadow comes from the field's z at two offsets, one far and one near, weighted 0.55 and 0.35.
  const float sh = FxSmoothstep(0.05f, 0.55f, scene.Field(uv + Vec2{-0.02f, 0.032f}).z) * 0.55f +
                   FxSmoothstep(0.3f, 0.6f, scene.Field(uv + Vec2{-0.004f, 0.006f}).z) * 0.35f;
  // Shadow alpha is capped at 0.9 and fills only what res leaves uncovered.
  return Over(res, {0.0f, 0.0f, 0.0f, Clamp(sh * shadow, 0.0f, 0.9f) * (1.0f - res.w)});
}

// What the wrapper main needs for the generic inertia shift.
struct InertiaScene {
  Image phys;        // ba: spring displacement
  Image lowPassed;   // rg: the inertia low-pass field
  bool preFiltered;  // fxInertiaPre above 0.5
  bool generic;      // FX_GENERIC_INERTIA
  float inertia;
  Vec2 maxUV;
  Vec2 resolution;
};

// fxUV for the interpolated coordinate iuv: nine golden-angle taps of the spring (or the
// low-passed field), capped at 0.02, faded out below 0.005, scaled by Inertia and maxUV.
inline Vec2 DisplacedUV(const InertiaScene& scene, Vec2 iuv) {
  // The written negation also returns iuv unchanged when inertia is NaN.
  if (!scene.generic || !(scene.inertia > 0.0f)) return iuv;
  const Vec2 uv0{iuv.x / scene.maxUV.x, iuv.y / scene.maxUV.y};
  Vec2 dm;
  if (scene.preFiltered) {
    const Vec4 low = Filtered(scene.lowPassed, Clamp01(uv0));
    dm = {low.x, low.y};
  } else {
    float weights = 0.0f;
    for (int k = 0; k < 9; ++k) {
      const float angle = 2.39996f * static_cast<float>(k);
      const float radius = k == 0 ? 0.0f : 0.04f * FxSqrt(static_cast<float>(k) / 8.0f);
      // The x offset is scaled by height over width so the disc is round on the picture; taps and
      // weights match InertiaLowPass, whose output the preFiltered branch reads instead.
      const Vec2 offset{std::cos(angle) * radius * scene.resolution.y / scene.resolution.x,
                        std::sin(angle) * radius};
      const float w = k == 0 ? 2.0f : 1.0f;
      const Vec4 spring = Filtered(scene.phys, Clamp01(uv0 + offset));
      dm = dm + Vec2{spring.z, spring.w} * w;
      weights += w;
    }
    dm = dm * (1.0f / weights);
  }
  const float dl = Length(dm);
  // Lengths over 0.02 are scaled down to 0.02; a length of 0.05 keeps its direction at 0.02.
  if (dl > 0.02f) dm = dm * (0.02f / dl);
  // The fade uses the uncapped length: 0.0015 or less gives 0, and 0.00325 halves the shift.
  dm = dm * FxSmoothstep(0.0015f, 0.005f, dl);
  // The shift goes against the displacement and is scaled back into the interpolated coordinate's
  // range by maxUV.
  return {iuv.x - dm.x * scene.inertia * scene.maxUV.x,
          iuv.y - dm.y * scene.inertia * scene.maxUV.y};
}

}  // namespace zc::reference::prelude
