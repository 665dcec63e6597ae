// CPU references of the input stabiliser and the motion reveal.
#pragma once

#include <algorithm>
#include <cmath>

#include "tests/reference/Image.h"

namespace zc::reference {

// Alpha follows large steps at once and small ones by amin, at least one 8-bit level; colour
// is re-premultiplied. Once the alpha arrives the input passes unchanged.
inline Image Stabiliser(const Image& input, const Image& previous, double amin, bool warm) {
  return Render(input.width, input.height, [&](Point uv) {
    const Vec4 c = Sample(input, uv);
    const Vec4 p = Sample(previous, uv);
    // Small alpha steps move by amin, and steps of 0.45 or more reach k ≥ 1 and jump at once; with
    // amin 0.1 and a step of 0.2, smoothstep gives about 0.198, so k ≈ 0.298.
    const double k = Clamp01(amin + Smoothstep(0.1, 0.45, std::fabs(c.a - p.a)));
    // When not warm, alpha equals the input's, so the next line returns the input untouched.
    const double alpha = warm ? Approach(p.a, c.a, k, kByteLevel) : c.a;
    // This is an exact comparison: any alpha still in transit triggers re-premultiplication.
    if (alpha == c.a) return c;
    Vec4 straight;
    // Straight colour comes from the input when its alpha is above 0.02, otherwise from the
    // previous output; when both are nearly transparent, straight keeps its default value.
    if (c.a > 0.02)
      straight = c * (1.0 / c.a);
    else if (p.a > 0.001)
      straight = p * (1.0 / p.a);
    return Vec4{straight.r * alpha, straight.g * alpha, straight.b * alpha, alpha};
  });
}

struct RevealInputs {
  const Image& current;
  const Image& previous;
  const Image& history;
  Point texel;
  double thr;
  double decay;
  double warm;
};

inline bool Changed(Vec4 c, Vec4 q, double thr) {
  const double lumaChange = std::fabs(Luma(c.r, c.g, c.b) - Luma(q.r, q.g, q.b));
  // A texel counts as changed when its luma change, or 0.8 of its alpha change, reaches thr.
  return std::max(lumaChange, 0.8 * std::fabs(c.a - q.a)) >= thr;
}

inline Image Reveal(const RevealInputs& in) {
  return Render(in.current.width, in.current.height, [&](Point uv) {
    int changed = 0;
    for (int j = -1; j <= 1; ++j) {
      for (int i = -1; i <= 1; ++i) {
        const Point p{uv.u + i * in.texel.u, uv.v + j * in.texel.v};
        if (Changed(Sample(in.current, p), Sample(in.previous, p), in.thr)) ++changed;
      }
    }
    // changed counts 0 to 9 over the 3 × 3 neighbourhood: 2 or fewer gives 0, 3 gives 0.104, 4
    // gives 0.648, and 5 or more gives 1.
    const double raw = Smoothstep(2.5, 5.0, changed) * in.warm;
    auto history = [&](double du, double dv) {
      return Sample(in.history, Point{uv.u + du * in.texel.u, uv.v + dv * in.texel.v}).r;
    };
    // The weights sum to 1: half from the centre and an eighth from each tap two texels away, so
    // history spreads outward as it decays.
    const double spread = 0.5 * history(0, 0) +
                          0.125 * (history(2, 0) + history(-2, 0) + history(0, 2) + history(0, -2));
    const double kept = FallAtLeastOneStep(spread * in.decay, history(0, 0), kByteLevel);
    // Channels are r history (never below raw) and g raw, and history's r is what the spread reads
    // next frame.
    return Vec4{std::max(raw, kept), raw, 0.0, 1.0};
  });
}

}  // namespace zc::reference
