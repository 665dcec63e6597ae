// CPU references of the debris passes: one step of a piece, the atlas capture and the composite
// at one output pixel. Double precision throughout, except the shaders' hash, which is computed
// in single precision exactly as the GPU does, since its large intermediate values decide it.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "debris/DebrisPresets.h"
#include "tests/reference/Image.h"

namespace zc::reference::debris {

using reference::Mix;

// A two-component double vector for the CPU mirror of the shader maths.
struct V2 {
  double x = 0.0;
  double y = 0.0;
};
inline V2 operator+(V2 a, V2 b) {
  return {a.x + b.x, a.y + b.y};
}
inline V2 operator-(V2 a, V2 b) {
  return {a.x - b.x, a.y - b.y};
}
inline V2 operator*(V2 a, double s) {
  return {a.x * s, a.y * s};
}
inline double Dot(V2 a, V2 b) {
  return a.x * b.x + a.y * b.y;
}
inline double Length(V2 a) {
  return std::sqrt(Dot(a, a));
}

struct V3 {
  double x = 0.0;
  double y = 0.0;
  double z = 0.0;
};
inline V3 operator+(V3 a, V3 b) {
  return {a.x + b.x, a.y + b.y, a.z + b.z};
}
inline V3 operator*(V3 a, double s) {
  return {a.x * s, a.y * s, a.z * s};
}
inline V3 operator*(V3 a, V3 b) {
  return {a.x * b.x, a.y * b.y, a.z * b.z};
}
// Linear interpolation a + (b − a)·t, written with + and scalar * because V3 has no subtraction.
inline V3 Mix(V3 a, V3 b, double t) {
  return a + (b + a * -1.0) * t;
}
inline V3 Grey(double v) {
  return {v, v, v};
}

// Like GLSL fract: for finite x the result lies in [0, 1), so -0.25 gives 0.75.
inline double Fract(double x) {
  return x - std::floor(x);
}

// The debris shaders' hash of (x, y), in single precision.
inline double H21(float x, float y) {
  // Every step stays in float, so each product and subtraction rounds as in single precision. The
  // result lies in [0, 1) and is returned widened to double.
  float qx = x * 123.34f;
  float qy = y * 456.21f;
  qx -= std::floor(qx);
  qy -= std::floor(qy);
  // d couples the two fractional parts, so the final product depends on both coordinates at once.
  const float d = qx * (qx + 45.32f) + qy * (qy + 45.32f);
  qx += d;
  qy += d;
  const float r = qx * qy;
  return r - std::floor(r);
}

// One piece, as its four stage texels hold it.
struct Piece {
  // The fields appear in stage order, four per texel, as StageTexel lays them out.
  double x = 0.0, y = 0.0, vx = 0.0, vy = 0.0;
  double life = 0.0, gravity = 0.0, angle = 0.0, spin = 0.0;
  double size = 0.0, seed = 0.0, spawned = 0.0, lifeScale = 0.0;
  double z = 0.0, vz = 0.0, tilt = 0.0, tiltSpeed = 0.0;
};

// Stage 3, or any value other than 0 to 2, gives the z texel.
inline Vec4 StageTexel(const Piece& p, int stage) {
  switch (stage) {
    case 0:
      return {p.x, p.y, p.vx, p.vy};
    case 1:
      return {p.life, p.gravity, p.angle, p.spin};
    case 2:
      return {p.size, p.seed, p.spawned, p.lifeScale};
    default:
      return {p.z, p.vz, p.tilt, p.tiltSpeed};
  }
}

// The inverse of StageTexel: takes the four stage texels of one piece back into a Piece.
inline Piece FromStages(Vec4 s0, Vec4 s1, Vec4 s2, Vec4 s3) {
  return {s0.r, s0.g, s0.b, s0.a, s1.r, s1.g, s1.b, s1.a,
          s2.r, s2.g, s2.b, s2.a, s3.r, s3.g, s3.b, s3.a};
}

// Stage texture `stage` of a pool, 96 × 1.
inline Image StageImage(const std::vector<Piece>& pool, int stage) {
  // One texel per piece along x, so the pool's size sets the width.
  Image out(static_cast<int>(pool.size()), 1);
  for (std::size_t i = 0; i < pool.size(); ++i)
    out.Set(static_cast<int>(i), 0, StageTexel(pool[i], stage));
  return out;
}

// ---------------------------------------------------------------------------------------------
// The update.

struct UpdateScene {
  const Image& effect;  // alpha decides where pieces may be born
  const Image& phys;    // body velocity in rg
  const Image& field;   // r coverage, g soft mask, b wide mask
  const Image& motion;  // r motion history
  // When false, the motion test always passes, because motion reads as 1.
  bool useMotion;
  double dt;
  double amount;
  double inertia;
  float seed;
  // Multiplies x to turn uv distances and velocities into units equal on both axes, and divides to
  // go back.
  double aspect;
  double collide;  // the preset's collision strength times Collide
  double floor;    // Ground
  const DebrisPreset& preset;
};

struct UpdateResult {
  Piece piece;
  int candidate = -1;  // the birth candidate taken, -1 when none
  bool drip = false;
  // A decision of the birth search lay so close to its threshold that rounding could turn it.
  bool closeCall = false;
};

// The wide mask from the field's b channel at p.
inline double FieldB(const UpdateScene& s, V2 p) {
  return Sample(s.field, {p.x, p.y}).b;
}

// A central difference over ±0.004 in uv on each axis. It is not divided by the step, since every
// caller uses only its direction.
inline V2 WideGradient(const UpdateScene& s, V2 p) {
  const double d = 0.004;
  return {FieldB(s, p + V2{d, 0.0}) - FieldB(s, p - V2{d, 0.0}),
          FieldB(s, p + V2{0.0, d}) - FieldB(s, p - V2{0.0, d})};
}

// Only acts where coverage exceeds 0.5. Written as a negation, the test also returns when the
// sample is NaN.
inline void CollideWithBody(const UpdateScene& s, Piece& p) {
  const DebrisPreset& m = s.preset;
  const Vec4 fc = Sample(s.field, {p.x, p.y});
  if (!(fc.r > 0.5)) return;
  const V2 gn = WideGradient(s, {p.x, p.y});
  // Dividing the x derivative by aspect brings the gradient into equal-axis units. n is its
  // negated unit vector: the direction in which the wide mask falls.
  const V2 gP{gn.x / s.aspect, gn.y};
  if (!(Length(gP) > 1e-6)) return;
  const V2 n = gP * (-1.0 / Length(gP));
  // Piece and body velocities in equal-axis units; the body's comes from phys rg scaled by 1.6.
  const V2 vP{p.vx * s.aspect, p.vy};
  const Vec4 phys = Sample(s.phys, {p.x, p.y});
  const V2 bP{phys.r * 1.6 * s.aspect, phys.g * 1.6};
  V2 vr = vP - bP;
  const double vn = Dot(vr, n);
  // Only an approaching relative velocity, vn < 0, is changed. Its normal part reverses, scaled by
  // restitution, and its tangential part loses the friction share. Friction also feeds spin and
  // tilt.
  if (vn < 0.0) {
    const V2 vt = vr - n * vn;
    const double r = m.mRest * s.collide;
    const double fr = m.mFric * s.collide;
    vr = n * (-r * vn) + vt * (1.0 - fr);
    p.spin += (vt.x * n.y - vt.y * n.x) * 40.0 * fr;
    p.tiltSpeed += std::fabs(vn) * 6.0 * fr;
    // Converts back to uv velocity by dividing x by aspect.
    p.vx = (bP.x + vr.x) / s.aspect;
    p.vy = bP.y + vr.y;
  }
  // The push along n applies even when the piece moves away. It is 0.004 plus more deeper in the
  // soft mask: g = 0.9 gives 0.012 + 0.004 = 0.016, times collide.
  const double pen = std::max((fc.g - 0.5) * 0.03, 0.0) + 0.004;
  p.x += n.x / s.aspect * pen * s.collide;
  p.y += n.y * pen * s.collide;
}

inline void LiveStep(const UpdateScene& s, int i, Piece& p, double lifeScale) {
  const DebrisPreset& m = s.preset;
  const double sizeMid = (m.mSizeMin + m.mSizeMax) / 2.0;
  // Drag time scales with size relative to the preset's mid size, clamped to 0.35..2.8, so larger
  // pieces keep their speed longer.
  const double tau = m.mTau * std::clamp(p.size / std::max(sizeMid, 1e-4), 0.35, 2.8);
  // Velocity relaxes exactly toward the terminal gvy = −gravity·tau over dt. Position adds the
  // closed-form integral of that velocity. For dt = tau, k ≈ 0.368, so x advances 0.632·v0x·tau.
  const double k = std::exp(-s.dt / tau);
  const double gvy = -p.gravity * tau;
  const double v0x = p.vx;
  const double v0y = p.vy;
  p.vx = v0x * k;
  p.vy = gvy + (v0y - gvy) * k;
  const auto fi = static_cast<float>(i);
  // The turbulence kick grows with the square root of dt, as in a random walk. It is hashed per
  // piece and seed, and its x part is divided by aspect.
  const double kick = m.mTurb * std::sqrt(s.dt) * 4.0;
  p.vx += (H21(fi, s.seed) - 0.5) * kick / s.aspect;
  p.vy += (H21(s.seed, fi + 5.0f) - 0.5) * kick;
  p.x += v0x * tau * (1.0 - k);
  p.y += gvy * s.dt + (v0y - gvy) * tau * (1.0 - k);

  // Collisions wait until age exceeds 0.08, so a new piece can leave the body first, and apply
  // only near the picture plane, |z| < 0.28.
  const double age = (1.0 - p.life) * m.mLife;
  if (s.collide > 0.0 && age > 0.08 && std::fabs(p.z) < 0.28) CollideWithBody(s, p);

  // The floor needs Ground above 0.5, collision on and gravity above 0.05. Its height is 0.03 plus
  // half the piece's size.
  if (s.floor > 0.5 && s.collide > 0.0 && p.gravity > 0.05) {
    const double fy = 0.03 + p.size * 0.5;
    if (p.y < fy) {
      p.y = fy;
      if (p.vy < 0.0) {
        // Bounces lose speed by restitution. An upward speed under 0.06 becomes 0, so the piece
        // comes to rest.
        p.vy = -p.vy * m.mRest;
        if (p.vy < 0.06) p.vy = 0.0;
        p.vx *= 1.0 - m.mFric * 0.7;
        p.spin *= 0.4;
        p.tiltSpeed *= 0.3;
      }
      p.vx *= std::exp(-s.dt * 6.0 * m.mFric);
      // Eases tilt a quarter of the way toward the nearest multiple of 3.14159, so a resting piece
      // settles flat or upside down.
      p.tilt += (std::floor(p.tilt / 3.14159 + 0.5) * 3.14159 - p.tilt) * 0.25;
    }
  }
  // The side walls at x = 0 and 1 act only on pieces moving outward and only while collision is
  // on.
  if (s.collide > 0.0) {
    if (p.x < 0.0 && p.vx < 0.0) {
      p.x = 0.0;
      p.vx = -p.vx * m.mRest;
    }
    if (p.x > 1.0 && p.vx > 0.0) {
      p.x = 1.0;
      p.vx = -p.vx * m.mRest;
    }
  }

  p.vz *= k;
  // Depth is kept within -1.1..3.
  p.z = std::clamp(p.z + p.vz * s.dt, -1.1, 3.0);
  p.angle += p.spin * s.dt;
  p.spin *= std::exp(-s.dt / 1.5);
  p.tilt += p.tiltSpeed * s.dt;
  p.tiltSpeed *= std::exp(-s.dt / 2.0);
  // Life falls by dt / (mLife × lifeScale) each step. With mLife 2 and lifeScale 1.5, it reaches 0
  // after 3 units of dt.
  p.life -= s.dt / (m.mLife * lifeScale);
  // Leaving the picture by more than the margin kills the piece. The top margin, 1.35, is wider
  // than the others.
  if (p.x < -0.2 || p.x > 1.2 || p.y < -0.2 || p.y > 1.35) p.life = 0.0;
}

inline void Born(const UpdateScene& s, int i, Piece& p, V2 pc, V2 bv, double spd, V2 nout,
                 bool drip) {
  const DebrisPreset& m = s.preset;
  const auto fi = static_cast<float>(i);
  // Four hashes of the piece index and seed supply every random draw of the birth.
  const double hx = H21(fi, s.seed + 7.0f);
  const double hy = H21(fi + 9.0f, s.seed);
  const double hz = H21(s.seed, fi * 3.0f);
  const double hw = H21(s.seed * 0.7f, fi + 11.0f);
  // strong rises from 0 to 1 as body speed goes from 0.15 to 1.2.
  const double strong = Smoothstep(0.15, 1.2, spd);
  const V2 inherited = bv * (m.mInherit * s.inertia);
  p.x = pc.x;
  p.y = pc.y;
  p.z = 0.0;
  p.life = 1.0;
  p.angle = 0.0;
  p.tilt = 0.0;
  // A drip starts slowly straight down, with no depth velocity.
  V2 v{0.0, -0.05};
  p.vz = 0.0;
  if (!drip) {
    // The pop along the outward normal and the random jitter both grow with strong; their x parts
    // are divided by aspect.
    const double pop = m.mPop * (0.6 + 0.8 * hz) * (0.5 + strong) * s.inertia;
    const double jitter = 0.14 * (0.5 + strong);
    v = inherited + V2{nout.x * pop / s.aspect + (hx - 0.5) * jitter / s.aspect,
                       nout.y * pop + (hy - 0.5) * jitter};
    p.vz = (hw - 0.5) * 2.0 * (m.mPop * 1.8 + 0.15) * (0.4 + strong) * s.inertia;
  }
  // Presets with mG in [0, 0.5) get light random gravity of 0.02..0.14. Others get mG scaled by
  // 0.8..1.2, so a negative mG stays negative.
  p.gravity = (m.mG >= 0.0 && m.mG < 0.5) ? 0.02 + 0.12 * hx : m.mG * (0.8 + 0.4 * hx);
  p.spin = (hy - 0.5) * 2.0 * m.mSpin * (0.5 + strong);
  p.tiltSpeed = (hz - 0.5) * 2.0 * (m.mSpin * 1.2 + 0.4) * (0.4 + strong);
  const double sMid = (m.mSizeMin + m.mSizeMax) / 2.0;
  const double sizeTarget = m.mSizeBy >= 0.0 ? m.mSizeMax : m.mSizeMin;
  // Size moves from mid toward max or min, by the sign of mSizeBy, as strong grows. It then takes
  // a 0.65..1.35 factor and an e^±0.95 factor, and is clamped to 0.4·min..2·max.
  double size = Mix(sMid, sizeTarget, strong * std::fabs(m.mSizeBy)) * (0.65 + 0.7 * hz);
  size *= std::exp((hw - 0.5) * 1.9);
  p.size = std::clamp(size, m.mSizeMin * 0.4, m.mSizeMax * 2.0);
  // Heavier pieces have their own velocity, relative to the inherited one, divided by √massK. The
  // inherited part is scaled by 0.7..1.3.
  const double massK = std::clamp(p.size / std::max(sMid, 1e-4), 0.4, 2.5);
  if (!drip)
    v = (v - inherited) * (1.0 / std::sqrt(massK)) + inherited * (0.7 + 0.6 * Fract(hy * 5.3));
  p.vx = v.x;
  p.vy = v.y;
  // lifeScale lies in 0.6..1.4 and seed in 0..97. spawned = 1 makes the atlas capture record this
  // piece's picture in this step.
  p.lifeScale = 0.6 + 0.8 * Fract(hx * 7.31 + hw);
  p.seed = hx * 97.0;
  p.spawned = 1.0;
}

// Margins within which a threshold decision counts as a close call: filtered texture reads
// differ a little between GPU and CPU, the hash (computed as the GPU does) only by its last bit.
inline constexpr double kDecisionMargin = 0.01;
inline constexpr double kHashMargin = 1e-6;

// The comparison is strict: a value exactly margin away is not near.
inline bool Near(double value, double threshold, double margin = kDecisionMargin) {
  return std::fabs(value - threshold) < margin;
}

// One birth candidate: taken or not as the shader decides, and whether rounding could have
// decided otherwise.
struct Candidate {
  bool taken = false;
  bool drip = false;
  bool closeCall = false;
  V2 pc;
  V2 bv;
  double spd = 0.0;
  V2 nout;
};

inline Candidate Examine(const UpdateScene& s, int i, int j) {
  const DebrisPreset& m = s.preset;
  const auto fi = static_cast<float>(i);
  const auto fj = static_cast<float>(j);
  Candidate c;
  // The candidate's uv position is hashed from the piece, the candidate number and the seed.
  c.pc = {H21(fi * 1.37f + fj, s.seed * 1.1f), H21(fj * 2.11f + fi, s.seed * 1.7f + 3.0f)};
  const Vec4 phys = Sample(s.phys, {c.pc.x, c.pc.y});
  c.bv = {phys.r * 1.6, phys.g * 1.6};
  c.spd = Length({c.bv.x * s.aspect, c.bv.y});
  // edge is 1 where the wide mask is 0.5 and 0 where it is 0 or 1. For example, b = 0.7 gives 0.6.
  const double edge = 1.0 - std::fabs(FieldB(s, c.pc) - 0.5) * 2.0;
  const double mot = s.useMotion ? Sample(s.motion, {c.pc.x, c.pc.y}).r : 1.0;
  const double alpha = Sample(s.effect, {c.pc.x, c.pc.y}).a;
  // A test that fails clearly rejects whatever the others do.
  const bool clearlyRejected = (edge < 0.35 && !Near(edge, 0.35)) ||
                               (mot < 0.3 && !Near(mot, 0.3)) || (alpha < 0.6 && !Near(alpha, 0.6));
  // On rejection, the close call holds only when every failing test lies within the margin of its
  // threshold; one clear failure settles it.
  if (edge < 0.35 || mot < 0.3 || alpha < 0.6) {
    c.closeCall = !clearlyRejected;
    return c;
  }
  // Passing tests that lie close to their thresholds also mark the candidate as a close call.
  c.closeCall = Near(edge, 0.35) || Near(mot, 0.3) || Near(alpha, 0.6);
  const V2 gn = WideGradient(s, c.pc);
  // The outward normal, or zero where the mask is flat.
  c.nout = Length(gn) > 1e-5 ? gn * (-1.0 / Length(gn)) : V2{};
  // Either side of the speed threshold gives another outcome.
  c.closeCall |= Near(c.spd, 0.15);
  // A fast enough candidate is always taken, and never as a drip.
  if (c.spd >= 0.15) {
    c.taken = true;
    return c;
  }
  // Slow candidates can still be taken as drips if the preset has drip: the normal must point down
  // (y < −0.55) and the roll must be at most 0.25.
  if (!(m.mDrip > 0.0)) return c;
  const double dripRoll = H21(fi + 3.0f, s.seed * 2.3f);
  c.closeCall |= Near(c.nout.y, -0.55) || Near(dripRoll, 0.25, kHashMargin);
  c.drip = c.nout.y < -0.55;
  c.taken = c.drip && dripRoll <= 0.25;
  return c;
}

inline void TryBirth(const UpdateScene& s, int i, UpdateResult& result) {
  const DebrisPreset& m = s.preset;
  // The chance is capped at 0.95. With amount 1 and mSpawn 1 it is 0.6.
  const double chance = std::min(s.amount * 0.6 * m.mSpawn, 0.95);
  const double roll = H21(static_cast<float>(i), s.seed);
  Candidate taken;
  int index = -1;
  bool searchCloseCall = false;
  // Up to 24 candidates are examined, stopping at the first one taken. Close calls from every
  // candidate examined are collected.
  for (int j = 0; j < 24 && index < 0; ++j) {
    const Candidate c = Examine(s, i, j);
    searchCloseCall |= c.closeCall;
    if (c.taken) {
      taken = c;
      index = j;
    }
  }
  // A close roll matters only when the search would give birth; a close search only when the
  // roll lets it run.
  result.closeCall = (Near(roll, chance, kHashMargin) && index >= 0) ||
                     (roll < chance + kHashMargin && searchCloseCall);
  // Birth needs both roll < chance and a candidate. Otherwise the piece stays dead, holding the
  // copy made by UpdatePiece.
  if (roll >= chance || index < 0) return;
  Born(s, i, result.piece, taken.pc, taken.bv, taken.spd, taken.nout, taken.drip);
  result.candidate = index;
  result.drip = taken.drip;
}

// One step of piece i.
inline UpdateResult UpdatePiece(const UpdateScene& s, int i, const Piece& before) {
  UpdateResult result;
  Piece& p = result.piece;
  p = before;
  // spawned is cleared every step, so only a piece born in this step sets it again.
  p.spawned = 0.0;
  // A lifeScale of 0.1 or less, as in a zeroed pool, becomes 1, so life never divides by it.
  p.lifeScale = before.lifeScale <= 0.1 ? 1.0 : before.lifeScale;
  // Live pieces step and their life stops at 0. Dead pieces try a birth, so a piece that dies in
  // one step can be reborn only in a later one.
  if (before.life > 0.0) {
    LiveStep(s, i, p, p.lifeScale);
    p.life = std::max(p.life, 0.0);
  } else {
    p.life = 0.0;
    TryBirth(s, i, result);
  }
  return result;
}

// ---------------------------------------------------------------------------------------------
// The atlas capture.

inline Image AtlasCapture(const Image& effect, const Image& previousAtlas,
                          const std::vector<Piece>& pool, double aspect) {
  // 384 × 256 holds 12 × 8 cells of 32 pixels, one per piece of 96. The cell index is row·12 +
  // column: x 70, y 40 gives 1·12 + 2 = 14.
  Image out(384, 256);
  for (int y = 0; y < 256; ++y)
    for (int x = 0; x < 384; ++x) {
      const int i = (y / 32) * 12 + x / 32;
      const Piece& p = pool[static_cast<std::size_t>(i)];
      // Only pieces born in this step capture anew. The rest keep the previous atlas texels, so
      // each piece keeps the picture from its birth.
      if (p.spawned < 0.5) {
        out.Set(x, y, previousAtlas.Texel(x, y));
        continue;
      }
      // Texel centres map to −1..1 across the cell. The effect is sampled over a square of
      // half-size p.size around the piece, with x divided by aspect.
      const double lx = ((x % 32) + 0.5) / 32.0 * 2.0 - 1.0;
      const double ly = ((y % 32) + 0.5) / 32.0 * 2.0 - 1.0;
      out.Set(x, y, Sample(effect, {p.x + lx * p.size / aspect, p.y + ly * p.size}));
    }
  return out;
}

// ---------------------------------------------------------------------------------------------
// The composite.

struct CompositeScene {
  const Image& effect;
  const Image& atlas;
  const std::vector<Piece>& pool;  // 96 pieces
  double lastDt;
  double aspect;
  float ptime;
  const DebrisPreset& preset;
};

inline V3 Rgb(Vec4 c) {
  return {c.r, c.g, c.b};
}

// Un-premultiplies. Alpha at or below 1e-3 returns the fallback rather than dividing by almost
// nothing.
inline V3 Straight(Vec4 c, V3 fallback) {
  return c.a > 1e-3 ? V3{c.r / c.a, c.g / c.a, c.b / c.a} : fallback;
}

// atan2 that returns 0 when both arguments are vanishingly small.
inline double Satan(double y, double x) {
  return std::fabs(x) + std::fabs(y) < 1e-20 ? 0.0 : std::atan2(y, x);
}

// The result takes the sign of y, as in GLSL mod: ModGlsl(−1, 6.28) is 5.28, where fmod gives −1.
inline double ModGlsl(double x, double y) {
  return x - y * std::floor(x / y);
}

// z of the reflection of −Lk about n: −Lk.z + 2 (n · Lk) n.z.
inline double ReflectedZ(V3 lk, V3 n) {
  const double d = lk.x * n.x + lk.y * n.y + lk.z * n.z;
  return -lk.z + 2.0 * d * n.z;
}

// Premultiplied layer c over the layer below.
inline Vec4 Over(Vec4 c, Vec4 below) {
  return c + below * (1.0 - c.a);
}

// A piece as the camera sees it: projected centre and velocity, speed, base size and the reach
// beyond which the composite skips it.
struct Projected {
  double persp;
  V2 cp;
  V2 vP;
  double spd;
  double sz0;
  double ext;
};

inline Projected Project(const Piece& pc, double aspect, double lastDt, const DebrisPreset& m) {
  Projected p;
  // Perspective scale 2 / (2 + z), with the denominator held at 0.35 or more. z = −1.1 gives 2.22
  // and z = 1 gives 0.67, about the screen centre (aspect/2, 0.5).
  p.persp = 2.0 / std::max(2.0 + pc.z, 0.35);
  const V2 C{aspect / 2.0, 0.5};
  p.cp = C + (V2{pc.x * aspect, pc.y} - C) * p.persp;
  p.vP = V2{pc.vx * aspect, pc.vy} * p.persp;
  p.spd = Length(p.vP);
  p.sz0 = pc.size * p.persp;
  // The reach is the size, widened by stretch and expansion with a 1.7 margin, plus the flutter
  // amplitude and the distance moved in the last step.
  p.ext = p.sz0 * (1.0 + 8.0 * m.mStretch * p.spd) * (1.0 + m.mExpand) * 1.7 + 0.2 * m.mFlutA +
          1.5 * p.spd * lastDt;
  // A snapped piece is drawn around its grid cell's centre: half a cell's diagonal further.
  if (m.mQuant > 0.5) p.ext += 0.7072 * std::max(1.35 * (1.0 + m.mExpand) * p.sz0, 0.004);
  return p;
}

// The soft contact shadow a piece casts at uv: 0 above the floor band.
inline double FloorShadow(const Piece& pc, const Projected& p, Point uv, double aspect) {
  const double hgt = pc.y - 0.03;
  if (hgt >= 0.2 || uv.v >= 0.08) return 0.0;
  const V2 sp{uv.u * aspect - p.cp.x, 5.0 * (uv.v - 0.03)};
  return std::exp(-Dot(sp, sp) / std::max(2.0 * p.sz0 * p.sz0, 1e-6)) *
         std::exp(-12.0 * std::max(hgt, 0.0)) * (pc.life >= 0.001 ? 1.0 : 0.0) * 0.5;
}

// The composite at uv draws a piece only within its reach and while it lives.
inline bool Reaches(const Piece& pc, const Projected& p, Point uv, double aspect) {
  const V2 dp0 = V2{uv.u * aspect, uv.v} - p.cp;
  return Dot(dp0, dp0) <= p.ext * p.ext && pc.life > 0.0;
}

// Whether the composite at uv can draw a piece or take a floor shadow from it that single
// precision does not round to 0.
inline bool Touches(const Piece& pc, Point uv, double aspect, double lastDt,
                    const DebrisPreset& m) {
  const Projected p = Project(pc, aspect, lastDt, m);
  return Reaches(pc, p, uv, aspect) || static_cast<float>(FloorShadow(pc, p, uv, aspect)) > 0.0f;
}

// Each piece is drawn over either the front layer (z < −0.05) or the back layer, and its emissive
// share is summed into a glow. At the end, the back layer, its glow and the floor shadow go under
// the effect, and the front layer and its glow over it.
inline Vec4 CompositeAt(const CompositeScene& s, Point uv) {
  const DebrisPreset& m = s.preset;
  const V3 lk{-0.4472, 0.6202, 0.6202};
  const V2 P{uv.u * s.aspect, uv.v};
  const Vec4 f = Sample(s.effect, uv);
  Vec4 front;
  Vec4 back;
  double floorShadow = 0.0;
  V3 glowF;
  V3 glowB;
  // Maps a tile coordinate t in 0..1 into piece i's cell of the 12 × 8 atlas.
  const auto atlasAt = [&](int i, V2 t) {
    return Sample(s.atlas, {(i % 12 + t.x) / 12.0, (i / 12 + t.y) / 8.0});
  };
  // Averages four effect samples 0.05 away, x corrected by aspect, un-premultiplied and weighted
  // by their coverage plus 0.15. It is evaluated per piece but never depends on the piece.
  const auto envAt = [&] {
    const double dx = 0.05 / s.aspect;
    const Vec4 sum = Sample(s.effect, {uv.u + dx, uv.v}) + Sample(s.effect, {uv.u - dx, uv.v}) +
                     Sample(s.effect, {uv.u, uv.v + 0.05}) + Sample(s.effect, {uv.u, uv.v - 0.05});
    return Straight(sum * 0.25, {}) * std::min(sum.a / 4.0 + 0.15, 1.0);
  };

  for (int i = 0; i < static_cast<int>(s.pool.size()); ++i) {
    const Piece& pc = s.pool[static_cast<std::size_t>(i)];
    const Projected projected = Project(pc, s.aspect, s.lastDt, m);
    const double persp = projected.persp;
    const V2 cp = projected.cp;
    const V2 vP = projected.vP;
    const double spd = projected.spd;
    // The shadow is taken before the reach test, so pieces out of reach still shade, and it keeps
    // the strongest piece's shadow rather than a sum.
    floorShadow = std::max(floorShadow, FloorShadow(pc, projected, uv, s.aspect));
    if (!Reaches(pc, projected, uv, s.aspect)) continue;
    const V2 dp0 = P - cp;

    const double life = pc.life;
    const double age = (1.0 - life) * m.mLife;
    const double ph = pc.seed;
    // endB goes from 0 to 1 as life falls from 0.5 to 0 and drives the end-of-life look.
    const double endB = 1.0 - Smoothstep(0.0, 0.5, life);
    const double sz = projected.sz0 * (1.0 + m.mExpand * (1.0 - life)) * (1.0 + 0.35 * endB);
    // The flutter sways the piece sideways by an amount scaled with perspective.
    V2 dp =
        dp0 - V2{m.mFlutA / std::max<double>(m.mFlutW, 1e-3) * std::sin(m.mFlutW * age + ph), 0.0} *
                  persp;
    // blurLen is half the distance moved in the last step, measured in piece sizes. Shapes 3 and 6
    // stretch themselves instead of being compressed here.
    const double blurLen = spd * s.lastDt * 0.5 / std::max(sz, 1e-4);
    if (spd > 1e-4 && m.mShape != 3 && m.mShape != 6) {
      const V2 e = vP * (1.0 / spd);
      // Compresses the offset along the direction of motion by 1 / (1 + blurLen).
      dp = dp - e * (Dot(dp, e) * (1.0 - 1.0 / (1.0 + blurLen)));
    }
    if (m.mQuant > 0.5) {
      const double q = std::max(sz, 0.004);
      // When snapped, the offset is measured from the centre of the size-q grid cell holding the
      // piece, and replaces flutter and blur.
      dp = P - V2{(std::floor(cp.x / q) + 0.5) * q, (std::floor(cp.y / q) + 0.5) * q};
    }
    const double ang =
        pc.angle + (m.mFlutW > 0.0 ? 0.7 * std::sin(m.mFlutW * age + 1.3 * ph) : 0.0);
    const double tilt =
        pc.tilt + (m.mFlutW > 0.0 ? 0.9 * std::sin(0.7 * m.mFlutW * age + ph) : 0.0);
    const double ct = std::cos(tilt);
    // Foreshortening of the tilt, held at 0.38 for shape 2 and 0.2 for the others, so a piece seen
    // edge-on never vanishes.
    const double fore = std::max(std::fabs(ct), m.mShape == 2 ? 0.38 : 0.2);
    const double ca = std::cos(ang);
    const double sa = std::sin(ang);
    // l is the offset rotated by −ang in piece units; lf also stretches x by the foreshortening.
    const V2 l = V2{ca * dp.x + sa * dp.y, -sa * dp.x + ca * dp.y} * (1.0 / sz);
    const V2 lf{l.x / fore, l.y};
    V3 n{ca * std::sin(tilt), sa * std::sin(tilt), ct};
    n = n * (1.0 / std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z));
    // The absolute value lights both faces alike; backside then dims the reverse face to 0.62.
    const double dif = std::fabs(n.x * lk.x + n.y * lk.y + n.z * lk.z);
    const double backside = ct < 0.0 ? 0.62 : 1.0;
    const V3 env = envAt();
    // Clamping to 0.02..0.98 keeps samples inside the piece's own atlas cell.
    const V2 tuv{std::clamp(lf.x * 0.5 + 0.5, 0.02, 0.98),
                 std::clamp(lf.y * 0.5 + 0.5, 0.02, 0.98)};
    const V2 centre{0.5, 0.5};

    double cover = 0.0;
    Vec4 c;
    double thick = 0.0;
    double emissive = 0.0;
    bool shiny = false;
    // mShape picks the look. Values 0 to 7 have their own cases, and any other value takes the
    // default.
    switch (m.mShape) {
      // A round shard whose radius wobbles with angle, seeded per piece.
      case 0: {
        const double th = Satan(lf.y, lf.x);
        const double rr =
            0.72 + 0.14 * std::sin(3.0 * th + ph) + 0.08 * std::sin(5.0 * th + 1.7 * ph);
        const double r = Length(lf);
        cover = 1.0 - Smoothstep(rr - 0.06, rr, r);
        thick = 0.35 * Smoothstep(rr - 0.12 - 0.25 * (1.0 - fore), rr - 0.04, r);
        c = atlasAt(i, tuv);
        break;
      }
      case 1: {
        // A polygon with 3 to 5 sides chosen from the seed. rp is its radius at angle th, and the
        // rim is brightened.
        const double nn = 3.0 + std::floor(3.0 * Fract(0.37 * ph));
        const double th = Satan(lf.y, lf.x) + ph;
        const double rp =
            std::cos(3.14159 / nn) / std::cos(ModGlsl(th, 6.28318 / nn) - 3.14159 / nn);
        const double r = Length(lf);
        cover = 1.0 - Smoothstep(0.82 * rp - 0.03, 0.82 * rp, r);
        thick = Smoothstep(0.82 * rp - 0.1 - 0.35 * (1.0 - fore), 0.82 * rp - 0.02, r);
        c = atlasAt(i, tuv);
        c = c + Vec4{0.3 * thick * c.a, 0.3 * thick * c.a, 0.3 * thick * c.a, 0.0};
        shiny = true;
        break;
      }
      case 2: {
        // A leaf whose width tapers toward the tips, with nothing beyond |y| = 1 and a highlight
        // along the midline.
        const double w = 0.42 * std::pow(std::max(1.0 - lf.y * lf.y, 0.0), 0.7);
        cover =
            (1.0 - Smoothstep(w - 0.05, w, std::fabs(lf.x))) * (std::fabs(lf.y) <= 1.0 ? 1.0 : 0.0);
        thick = 0.25 * Smoothstep(w - 0.1, w - 0.02, std::fabs(lf.x));
        c = atlasAt(i, tuv);
        const double shade = 0.85 + 0.3 * Smoothstep(-0.4, 0.4, lf.x);
        const double rib = std::exp(-90.0 * lf.x * lf.x) * c.a;
        c = {c.r * shade + 0.12 * rib, c.g * shade + 0.14 * rib, c.b * shade + 0.05 * rib, c.a};
        break;
      }
      case 3: {
        // A drop stretched along its velocity and lit as a sphere with rim reflection and a glint.
        // A still drop points down.
        const V2 e = spd > 1e-4 ? vP * (1.0 / spd) : V2{0.0, -1.0};
        V2 q = V2{Dot(dp, e), e.x * dp.y - e.y * dp.x} * (1.0 / sz);
        q.x /= 1.0 + 8.0 * m.mStretch * spd + blurLen;
        cover = 1.0 - Smoothstep(0.85, 1.0, Length(q));
        const V3 body = Straight(atlasAt(i, centre), Grey(0.6));
        const V3 nd{0.9 * q.x, 0.9 * q.y, std::sqrt(std::max(1.0 - 0.81 * Dot(q, q), 0.0))};
        const double fr = std::pow(1.0 - nd.z, 3.0);
        const double glint = 1.6 * std::pow(std::max(ReflectedZ(lk, nd), 0.0), 50.0);
        const V3 col =
            Mix(body * 1.05 + Grey(0.08), env + body * 0.6 + Grey(0.25), fr) + Grey(glint);
        c = {col.x, col.y, col.z, 0.85 + 0.15 * fr};
        break;
      }
      case 4: {
        // Three soft puffs, two of them circling with age. Their emissive share is the preset's
        // mAdditive.
        const double rot = age * (0.6 + 0.4 * Fract(ph));
        const V2 o1 = V2{std::cos(ph + rot), std::sin(ph + rot)} * 0.45;
        const V2 o2 = V2{std::cos(1.7 * ph - rot), std::sin(1.7 * ph - rot)} * 0.4;
        cover = 0.32 * (std::exp(-2.2 * Dot(l, l)) + 0.7 * std::exp(-3.0 * Dot(l - o1, l - o1)) +
                        0.6 * std::exp(-3.5 * Dot(l - o2, l - o2)));
        const V2 t{std::clamp(0.15 * l.x + 0.5, 0.02, 0.98),
                   std::clamp(0.15 * l.y + 0.5, 0.02, 0.98)};
        const V3 col = Straight(atlasAt(i, t), Grey(0.5));
        c = {col.x, col.y, col.z, 1.0};
        emissive = m.mAdditive;
        break;
      }
      case 5: {
        // A glowing point with cross-shaped flares, twinkling over ptime.
        const double r = Length(l);
        const double tw = 0.55 + 0.45 * std::sin(s.ptime * (14.0 + 10.0 * Fract(ph)) + 5.0 * ph);
        cover = (std::exp(-14.0 * r * r) +
                 0.5 * (std::exp(-22.0 * std::fabs(l.x)) * std::exp(-1.5 * l.y * l.y) +
                        std::exp(-22.0 * std::fabs(l.y)) * std::exp(-1.5 * l.x * l.x))) *
                Mix(1.0, tw, m.mTwinkle);
        const V3 col = Mix(Straight(atlasAt(i, centre), Grey(1.0)), Grey(1.0), 0.35) * 1.6;
        c = {col.x, col.y, col.z, 1.0};
        emissive = 1.0;
        break;
      }
      case 6: {
        // A streak along the velocity that cools from hot to ember colours with age.
        const V2 e = spd > 1e-4 ? vP * (1.0 / spd) : V2{0.0, 1.0};
        const V2 q = V2{Dot(dp, e), e.x * dp.y - e.y * dp.x} * (1.0 / sz);
        const double len = 1.0 + 14.0 * m.mStretch * spd + blurLen;
        const double along = std::clamp(q.x / len, -1.0, 0.3);
        cover = std::exp(-6.0 * q.y * q.y) * Smoothstep(-1.0, -0.2, along) *
                (1.0 - Smoothstep(0.0, 0.3, q.x / len)) *
                Mix(1.0, 0.7 + 0.3 * std::sin(30.0 * s.ptime + 7.0 * ph), m.mTwinkle);
        const double cool = Smoothstep(0.0, 1.0, age / std::max<double>(m.mLife, 1e-3));
        const V3 hot =
            Mix(Straight(atlasAt(i, centre), {1.0, 0.7, 0.3}), {1.0, 0.95, 0.8}, 0.4) * 1.8;
        const V3 col = Mix(hot, {1.0, 0.35, 0.08}, 0.6 * cool);
        c = {col.x, col.y, col.z, 1.0};
        emissive = 1.0;
        break;
      }
      case 7: {
        // A disc whose colour is scaled by 0.8..1.2 per piece.
        cover = 1.0 - Smoothstep(0.7, 1.0, Length(l));
        const V3 col = Straight(atlasAt(i, centre), Grey(0.7)) *
                       (0.8 + 0.4 * H21(static_cast<float>(i), 3.0f));
        c = {col.x, col.y, col.z, 1.0};
        break;
      }
      default: {
        // A square block. For each piece and each 1/15 s slot, a hash below 0.18 skips it at this
        // pixel, which makes it flicker.
        if (H21(static_cast<float>(i), std::floor(15.0f * s.ptime)) < 0.18) continue;
        const V2 lq = dp * (1.0 / sz);
        const double most = std::max(std::fabs(lq.x), std::fabs(lq.y));
        cover = most <= 0.7 ? 1.0 : 0.0;
        thick = most >= 0.55 ? 0.4 : 0.0;
        c = atlasAt(i, {std::clamp(0.5 * lq.x + 0.5, 0.02, 0.98),
                        std::clamp(0.5 * lq.y + 0.5, 0.02, 0.98)});
        shiny = true;
        break;
      }
    }

    // Lit shading for shapes other than the drop and for non-emissive ones: diffuse and ambient
    // light, surroundings, and floor bounce near the floor, darkened at the rim, with specular for
    // shiny shapes. Channels are clamped at 1 and re-premultiplied.
    if (m.mShape != 3 && emissive < 0.5) {
      const V3 alb = Straight(c, Grey(0.5));
      const double nearFloor = std::exp(-10.0 * std::max(pc.y - 0.03, 0.0));
      const V3 floorBounce = Straight(Sample(s.effect, {uv.u, 0.04}), env) * (0.25 * nearFloor);
      V3 col = alb * ((0.34 + 0.8 * dif) * backside) + env * alb * 0.45 + floorBounce * alb;
      col = col * (1.0 - 0.45 * thick);
      if (shiny) col = col + Grey(std::pow(std::max(ReflectedZ(lk, n), 0.0), 40.0) * 0.8);
      c = {std::min(col.x, 1.0) * c.a, std::min(col.y, 1.0) * c.a, std::min(col.z, 1.0) * c.a, c.a};
    }
    // A brightness of 0.72..1.28 per piece.
    const double variety = 0.72 + 0.56 * Fract(3.17 * ph);
    c = {c.r * variety, c.g * variety, c.b * variety, c.a};
    if (m.mShape == 4) {
      const double grown = 1.0 + m.mExpand * (1.0 - life);
      cover /= grown * grown;
    } else if (m.mShape == 5) {
      cover += 0.18 / (1.0 + 10.0 * Dot(l, l));
    }
    const double blob = 0.85 * std::exp(-1.6 * Dot(lf, lf));
    // Near the end of life the shape melts into a soft blob and fades, down to 0.15 of its cover
    // when endB reaches 1.
    cover = Mix(cover, std::min(cover, blob) + 0.35 * blob, endB) * (1.0 - 0.85 * endB);
    const double dof = std::clamp(0.35 * std::fabs(pc.z), 0.0, 0.6);
    cover *= 1.0 - 0.35 * dof;
    if (pc.z > 0.0) {
      const double haze = 1.0 - std::clamp(0.18 * pc.z, 0.0, 0.45);
      c = {c.r * haze, c.g * haze, c.b * haze, c.a};
    }
    // Cover fades as life falls below 0.3 and dims as blur grows.
    cover *= Smoothstep(0.0, 0.3, life) / (1.0 + 0.3 * blurLen);
    if (cover <= 0.001) continue;

    const bool inFront = pc.z < -0.05;
    // The emissive share goes into the glow and only the rest stays in the layer, so an emissive
    // value of 1 leaves nothing there.
    if (emissive > 0.0) {
      V3& glow = inFront ? glowF : glowB;
      glow = glow + Rgb(c) * (cover * emissive);
      c = c * (1.0 - emissive);
    }
    c = c * cover;
    Vec4& layer = inFront ? front : back;
    // Each piece goes over the layer so far, so later pieces in the pool lie on top.
    layer = Over(c, layer);
  }

  // A glow's alpha is its brightest channel, clamped to 0..1.
  const auto glowLayer = [](V3 g) {
    return Vec4{g.x, g.y, g.z, std::clamp(std::max({g.x, g.y, g.z}), 0.0, 1.0)};
  };
  Vec4 behind = Over(back, glowLayer(glowB));
  behind = Over(behind, Vec4{0.0, 0.0, 0.0, floorShadow});
  const Vec4 res = Over(f, behind);
  const Vec4 o = Over(Over(front, glowLayer(glowF)), res);
  // Alpha is clamped to 0..1 and each colour to 0..alpha, so the result is valid premultiplied
  // colour.
  const double alpha = std::clamp(o.a, 0.0, 1.0);
  return {std::clamp(o.r, 0.0, alpha), std::clamp(o.g, 0.0, alpha), std::clamp(o.b, 0.0, alpha),
          alpha};
}

}  // namespace zc::reference::debris
