// CPU references of the physics stages (flow estimate, body velocity, lagging spring) and of the
// nine-tap inertia low-pass.
#pragma once

#include <algorithm>
#include <cmath>

#include "tests/reference/Image.h"

namespace zc::reference {

struct PhysicsInputs {
  const Image& field;   // mask field: g soft mask, a weighted luma
  const Image& phys;    // body velocity, displacement
  const Image& spring;  // spring velocity, stored tracking signal
  Point texel;
  double dt;
  double warm;
  double inertia;
};

struct Vel {
  double x = 0.0;
  double y = 0.0;
};

// The mask g and the weighted luma a are mixed 3 to 1; StoredSignal reads the same mix from the
// spring image's b and a.
inline double TrackingSignal(Vec4 f) {
  return 0.75 * f.g + 0.25 * f.a;
}
// Stage 0 of PhysicsStage writes f.g and f.a into b and a, so this is last frame's tracking
// signal, and its difference from TrackingSignal is the temporal change.
inline double StoredSignal(Vec4 s) {
  return 0.75 * s.b + 0.25 * s.a;
}

// Structure tensor and mixed temporal terms of a weighted 5 × 5 window.
struct FlowSums {
  double xx = 0.0;
  double xy = 0.0;
  double yy = 0.0;
  double xt = 0.0;
  double yt = 0.0;
};

inline FlowSums WindowSums(const PhysicsInputs& in, Point uv) {
  const Point e = in.texel;
  auto signal = [&](Point p) { return TrackingSignal(Sample(in.field, p)); };
  FlowSums s;
  for (int j = -2; j <= 2; ++j) {
    for (int i = -2; i <= 2; ++i) {
      // Window taps are 1.5 texels apart, so the 5 × 5 window spans ±3 texels around uv, and each
      // gradient reaches one texel further out.
      const Point q{uv.u + i * e.u * 1.5, uv.v + j * e.v * 1.5};
      const double gx = (signal(q + Point{e.u, 0.0}) - signal(q + Point{-e.u, 0.0})) / (2.0 * e.u);
      const double gy = (signal(q + Point{0.0, e.v}) - signal(q + Point{0.0, -e.v})) / (2.0 * e.v);
      const double gt = (signal(q) - StoredSignal(Sample(in.spring, q))) / in.dt;
      // A Gaussian weight: 1 at the centre, exp(-0.25) ≈ 0.78 one tap away, exp(-2) ≈ 0.135 at a
      // corner.
      const double w = std::exp(-(i * i + j * j) / 4.0);
      s.xx += w * gx * gx;
      s.xy += w * gx * gy;
      s.yy += w * gy * gy;
      s.xt += w * gx * gt;
      s.yt += w * gy * gt;
    }
  }
  return s;
}

// Solves (S + λI) v = −(Sxt, Syt) by Cramer's rule, then clamps and applies the dead zone.
inline Vel MeasuredVelocity(const FlowSums& s) {
  // The regulariser grows with the tensor's trace and keeps the matrix invertible on flat areas;
  // with xx = yy = 100 and xy = 0, lambda is 4.001 and a = d = 104.001.
  const double lambda = 0.02 * (s.xx + s.yy) + 0.001;
  const double a = s.xx + lambda;
  const double d = s.yy + lambda;
  // The determinant is floored at 1e-6, so the division below stays finite even when the window
  // has no gradient.
  const double det = std::max(a * d - s.xy * s.xy, 1e-6);
  Vel v{std::clamp(-(d * s.xt - s.xy * s.yt) / det, -4.0, 4.0),
        std::clamp(-(a * s.yt - s.xy * s.xt) / det, -4.0, 4.0)};
  // Speeds below 0.03 are zeroed, those above 0.09 pass whole, with a smooth ramp in between.
  const double deadZone = Smoothstep(0.03, 0.09, std::hypot(v.x, v.y));
  return {v.x * deadZone, v.y * deadZone};
}

// Mask-weighted mean of the previous velocity on a circle of 2.5 texels.
inline Vel NeighbourVelocity(const PhysicsInputs& in, Point uv) {
  Vel sum;
  double weights = 0.0;
  for (int k = 0; k < 8; ++k) {
    const double angle = 6.2831853 * k / 8.0;
    const Point q{uv.u + std::cos(angle) * in.texel.u * 2.5,
                  uv.v + std::sin(angle) * in.texel.v * 2.5};
    // The 0.3 floor keeps taps outside the mask in the average; inside the mask they count more.
    const double w = 0.3 + Sample(in.field, q).g;
    const Vec4 p = Sample(in.phys, q);
    sum.x += p.r * w;
    sum.y += p.g * w;
    weights += w;
  }
  return {sum.x / weights, sum.y / weights};
}

struct PhysicsTexel {
  Vel body;
  Vel springVelocity;
  Vel displacement;
};

inline PhysicsTexel PhysicsAt(const PhysicsInputs& in, Point uv) {
  const Vec4 f = Sample(in.field, uv);
  const Vec4 p = Sample(in.phys, uv);
  const Vec4 v = Sample(in.spring, uv);

  const FlowSums sums = WindowSums(in, uv);
  const Vel measured = MeasuredVelocity(sums);
  // A trace below 20 gives no confidence in the measurement and above 200 full confidence; warm
  // scales it further.
  const double confidence = Smoothstep(20.0, 200.0, sums.xx + sums.yy) * in.warm;
  const Vel nbr = NeighbourVelocity(in, uv);
  // Velocity decays at rate 4 outside the mask (g < 0.3) and 1.5 inside (g > 0.7); with dt = 1/30
  // that keeps 0.875 and 0.951 of it per frame.
  const double keep = std::exp(-in.dt * Mix(4.0, 1.5, Smoothstep(0.3, 0.7, f.g)));
  const double share = 0.6 * confidence;
  // The previous velocity blends 65 % neighbours and 35 % own value, decays by keep and is then
  // pulled towards the measured flow by up to 60 %.
  const Vel body{Mix(Mix(nbr.x, p.r, 0.35) * keep, measured.x, share) * in.warm,
                 Mix(Mix(nbr.y, p.g, 0.35) * keep, measured.y, share) * in.warm};

  // The body's acceleration over this frame, clamped to ±6 per axis, drives the spring.
  const double ax = std::clamp((body.x - p.r) / in.dt, -6.0, 6.0);
  const double ay = std::clamp((body.y - p.g) / in.dt, -6.0, 6.0);
  const double k = 101.0;
  // For a unit mass this damping gives a damping ratio of 0.35: sqrt(101) ≈ 10.05, so c ≈ 7.04.
  const double c = 2.0 * 0.35 * std::sqrt(k);
  const double drive = 3.0 * in.inertia;
  // The spring velocity updates first and the displacement then uses the new velocity
  // (semi-implicit Euler); the spring is pushed against the body's acceleration, scaled by
  // inertia.
  const Vel sv{v.r + (-k * p.b - c * v.r - ax * drive) * in.dt,
               v.g + (-k * p.a - c * v.g - ay * drive) * in.dt};
  // Displacement is clamped to ±0.08 per axis.
  const Vel d{std::clamp(p.b + sv.x * in.dt, -0.08, 0.08),
              std::clamp(p.a + sv.y * in.dt, -0.08, 0.08)};
  return {body, sv, d};
}

// Stage 0: spring velocity and this frame's tracking inputs; stage 1: velocity, displacement.
inline Image PhysicsStage(const PhysicsInputs& in, int stage) {
  // Both stages compute the whole texel, and each keeps a different part of it.
  return Render(in.field.width, in.field.height, [&](Point uv) {
    const PhysicsTexel t = PhysicsAt(in, uv);
    if (stage == 0) {
      const Vec4 f = Sample(in.field, uv);
      // The g and a stored here are what StoredSignal reads on the next frame.
      return Vec4{t.springVelocity.x * in.warm, t.springVelocity.y * in.warm, f.g, f.a};
    }
    // The layout is r, g body velocity and b, a displacement, which is how NeighbourVelocity,
    // PhysicsAt and InertiaLowPass read phys.
    return Vec4{t.body.x, t.body.y, t.displacement.x * in.warm, t.displacement.y * in.warm};
  });
}

// Displacement averaged over a golden-angle disc of radius 0.04 (picture-round via aspYX).
inline Image InertiaLowPass(const Image& phys, double aspYX) {
  return Render(phys.width, phys.height, [&](Point uv) {
    double x = 0.0;
    double y = 0.0;
    for (int k = 0; k < 9; ++k) {
      const double angle = 2.39996 * k;
      // Taps step by the golden angle in radians, with radius growing as sqrt(k / 8), so k = 8
      // lands on 0.04; the centre tap carries weight 2, for a total of 2 + 8 × 1 = 10, hence the
      // division by 10.
      const double radius = k == 0 ? 0.0 : 0.04 * std::sqrt(k / 8.0);
      const double weight = k == 0 ? 2.0 : 1.0;
      // Only the u offset is scaled by aspYX, and each coordinate is clamped to [0, 1] before
      // sampling.
      const Vec4 s = Sample(phys, Point{Clamp01(uv.u + std::cos(angle) * radius * aspYX),
                                        Clamp01(uv.v + std::sin(angle) * radius)});
      x += weight * s.b;
      y += weight * s.a;
    }
    return Vec4{x / 10.0, y / 10.0, 0.0, 1.0};
  });
}

}  // namespace zc::reference
