// CPU reference of the motion field pass.
#pragma once

#include <algorithm>
#include <cmath>
#include <initializer_list>

#include "tests/reference/Image.h"

namespace zc::reference {

// Mean premultiplied luma of the four quarter-texel taps in the visible part of the input.
inline double FootprintLuma(const Image& input, Point uv, Point maxUV, Point fieldTexel) {
  // The taps sit a quarter of a field texel either side on each axis, so together they cover the
  // input area of one field texel rather than a single input point.
  double sum = 0.0;
  for (double sx : {-0.25, 0.25}) {
    for (double sy : {-0.25, 0.25}) {
      const Vec4 c = Sample(
          input, InputUV(input, {uv.u + sx * fieldTexel.u, uv.v + sy * fieldTexel.v}, maxUV));
      sum += Luma(c.r, c.g, c.b);
    }
  }
  return sum / 4.0;
}

inline Image Motion(const Image& input, const Image& previous, Point maxUV, Point fieldTexel,
                    double sens, double decay, double warm, int width, int height) {
  return Render(width, height, [&](Point uv) {
    const double lc = FootprintLuma(input, uv, maxUV, fieldTexel);
    const Vec4 p = Sample(previous, uv);
    // A higher sens lowers the threshold: sens 0 gives 0.14 and sens 1 gives 0.012, while sens 0.5
    // gives 0.076, so the ramp in the next line runs from 0.076 to 0.21.
    const double thr = Mix(0.14, 0.012, sens);
    // The previous frame's b channel holds that frame's footprint luma, because this pass writes
    // lc there, so previous must be this pass's own last output.
    const double raw = Smoothstep(thr, 2.5 * thr + 0.02, std::fabs(lc - p.b)) * warm;
    const double neighbours = (Sample(previous, uv + Point{fieldTexel.u, 0.0}).r +
                               Sample(previous, uv + Point{-fieldTexel.u, 0.0}).r +
                               Sample(previous, uv + Point{0.0, fieldTexel.v}).r +
                               Sample(previous, uv + Point{0.0, -fieldTexel.v}).r) /
                              4.0;
    const double kept = Mix(p.r, neighbours, 0.5) * decay;
    // The history never drops below this frame's raw detection; otherwise it follows the decayed,
    // neighbour-blended value.
    const double history = std::max(raw, FallAtLeastOneStep(kept, p.r, HalfFloatStep(p.r)));
    return Vec4{history, raw, lc, 1.0};
  });
}

}  // namespace zc::reference
