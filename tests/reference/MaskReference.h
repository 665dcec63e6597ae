// CPU references of the mask field passes: downsample, two-kernel blur, temporal smoothing.
#pragma once

#include <cmath>
#include <initializer_list>

#include "tests/reference/Image.h"

namespace zc::reference {

enum class MaskMode { kAlpha = 0, kLumaKey = 1, kFullFrame = 2 };

// The mask value and the coverage-weighted luma of one premultiplied input sample.
struct MaskTap {
  double mask;
  double weightedLuma;
};

inline MaskTap MaskOf(Vec4 c, MaskMode mode, double lumaKey) {
  const bool hasAlpha = c.a > 0.0001;
  const double y = hasAlpha ? Luma(c.r / c.a, c.g / c.a, c.b / c.a) : 0.0;
  double mask = c.a;
  if (mode == MaskMode::kLumaKey)
    mask = c.a >= 0.0001 ? Smoothstep(lumaKey - 0.04, lumaKey + 0.04, y) : 0.0;
  if (mode == MaskMode::kFullFrame) mask = 1.0;
  return {mask, y * c.a};
}

// Four taps a quarter field texel around the centre, in the visible part of the input.
inline Image MaskDownsample(const Image& input, Point maxUV, Point fieldTexel, MaskMode mode,
                            double lumaKey, int width, int height) {
  return Render(width, height, [&](Point uv) {
    double mask = 0.0;
    double luma = 0.0;
    for (double sx : {-0.25, 0.25}) {
      for (double sy : {-0.25, 0.25}) {
        const Point p = InputUV(input, {uv.u + sx * fieldTexel.u, uv.v + sy * fieldTexel.v}, maxUV);
        const MaskTap tap = MaskOf(Sample(input, p), mode, lumaKey);
        mask += tap.mask;
        luma += tap.weightedLuma;
      }
    }
    return Vec4{mask / 4.0, 0.0, 0.0, luma / 4.0};
  });
}

// Normalised Gaussian sum of one channel along dir: taps at i × stride, i in −reach..reach.
template <typename Channel>
double GaussianAlong(const Image& src, Point uv, Point dir, int reach, int stride,
                     double twoSigmaSquared, Channel channel) {
  double sum = 0.0;
  double weights = 0.0;
  for (int i = -reach; i <= reach; ++i) {
    const double w = std::exp(-static_cast<double>(i * i) / twoSigmaSquared);
    const double t = static_cast<double>(i * stride);
    sum += w * channel(Sample(src, Point{uv.u + t * dir.u, uv.v + t * dir.v}));
    weights += w;
  }
  return sum / weights;
}

// Horizontal: both kernels over r. Vertical: the small kernel continues g, the large one b.
inline Image MaskBlur(const Image& src, Point dir, bool vertical) {
  return Render(src.width, src.height, [&](Point uv) {
    const Vec4 c = Sample(src, uv);
    const double small =
        GaussianAlong(src, uv, dir, 4, 1, 8.0, [&](Vec4 s) { return vertical ? s.g : s.r; });
    const double large =
        GaussianAlong(src, uv, dir, 7, 3, 32.0, [&](Vec4 s) { return vertical ? s.b : s.r; });
    return Vec4{c.r, small, large, c.a};
  });
}

inline double SmoothChannel(double current, double previous, double amin) {
  const double a = Clamp01(amin + Smoothstep(0.06, 0.35, std::fabs(current - previous)));
  return Approach(previous, current, a, HalfFloatStep(previous));
}

inline Image MaskSmoothing(const Image& current, const Image& previous, double amin, bool warm) {
  return Render(current.width, current.height, [&](Point uv) {
    const Vec4 c = Sample(current, uv);
    if (!warm) return c;
    const Vec4 p = Sample(previous, uv);
    return Vec4{SmoothChannel(c.r, p.r, amin), SmoothChannel(c.g, p.g, amin),
                SmoothChannel(c.b, p.b, amin), SmoothChannel(c.a, p.a, amin)};
  });
}

}  // namespace zc::reference
