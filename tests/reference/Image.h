// CPU pictures and GL-style sampling for the pass references: bilinear filtering with texel
// centres at half-integers and clamp-to-edge addressing, row 0 at the bottom.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <utility>
#include <vector>

namespace zc::reference {

struct Vec4 {
  double r = 0.0;
  double g = 0.0;
  double b = 0.0;
  double a = 0.0;
};

inline Vec4 operator+(Vec4 x, Vec4 y) {
  return {x.r + y.r, x.g + y.g, x.b + y.b, x.a + y.a};
}
inline Vec4 operator*(Vec4 x, double s) {
  return {x.r * s, x.g * s, x.b * s, x.a * s};
}

struct Point {
  double u = 0.0;
  double v = 0.0;
};

inline Point operator+(Point p, Point q) {
  return {p.u + q.u, p.v + q.v};
}

struct Image {
  int width = 0;
  int height = 0;
  std::vector<float> rgba;  // four floats per texel

  Image() = default;
  Image(int w, int h) : width(w), height(h), rgba(static_cast<std::size_t>(w * h) * 4u, 0.0f) {}
  Image(int w, int h, std::vector<float> texels) : width(w), height(h), rgba(std::move(texels)) {}

  std::size_t Offset(int x, int y) const {
    return (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
            static_cast<std::size_t>(x)) *
           4u;
  }
  // The texel at (x, y) with both indices clamped to the picture, as clamp-to-edge does.
  Vec4 Texel(int x, int y) const {
    const std::size_t i = Offset(std::clamp(x, 0, width - 1), std::clamp(y, 0, height - 1));
    return {rgba[i], rgba[i + 1], rgba[i + 2], rgba[i + 3]};
  }
  void Set(int x, int y, Vec4 c) {
    const std::size_t i = Offset(x, y);
    rgba[i] = static_cast<float>(c.r);
    rgba[i + 1] = static_cast<float>(c.g);
    rgba[i + 2] = static_cast<float>(c.b);
    rgba[i + 3] = static_cast<float>(c.a);
  }
};

// Bilinear sample at texture coordinate p: the four texels around p × size − ½, clamped.
inline Vec4 Sample(const Image& image, Point p) {
  const double x = p.u * image.width - 0.5;
  const double y = p.v * image.height - 0.5;
  const double x0 = std::floor(x);
  const double y0 = std::floor(y);
  const double fx = x - x0;
  const double fy = y - y0;
  const int i = static_cast<int>(x0);
  const int j = static_cast<int>(y0);
  const Vec4 bottom = image.Texel(i, j) * (1.0 - fx) + image.Texel(i + 1, j) * fx;
  const Vec4 top = image.Texel(i, j + 1) * (1.0 - fx) + image.Texel(i + 1, j + 1) * fx;
  return bottom * (1.0 - fy) + top * fy;
}

// Where a read of the input at picture coordinate p lands in the input texture, whose picture is
// the part maxUV: held to the centres of the picture's outermost texels.
inline Point InputUV(const Image& input, Point p, Point maxUV) {
  const double halfU = 0.5 / input.width;
  const double halfV = 0.5 / input.height;
  return {std::clamp(p.u * maxUV.u, halfU, maxUV.u - halfU),
          std::clamp(p.v * maxUV.v, halfV, maxUV.v - halfV)};
}

// A picture of the given size whose texel (x, y) is shade(centre of that texel in 0..1).
template <typename Shade>
Image Render(int width, int height, Shade shade) {
  Image out(width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      out.Set(x, y, shade(Point{(x + 0.5) / width, (y + 0.5) / height}));
  return out;
}

inline double Clamp01(double x) {
  return std::clamp(x, 0.0, 1.0);
}
inline double Mix(double x, double y, double t) {
  return x + (y - x) * t;
}
inline double Smoothstep(double edge0, double edge1, double x) {
  const double t = Clamp01((x - edge0) / (edge1 - edge0));
  return t * t * (3.0 - 2.0 * t);
}
inline double Luma(double r, double g, double b) {
  return 0.299 * r + 0.587 * g + 0.114 * b;
}

// One level of an 8-bit store.
constexpr double kByteLevel = 1.0 / 255.0;

// The spacing of half floats at v: a smaller step rounds back to v.
inline double HalfFloatStep(double v) {
  int exponent = 0;
  std::frexp(std::max(std::fabs(v), 1.0 / 16384.0), &exponent);
  return std::ldexp(1.0, exponent - 11);
}

// previous moved toward current by rate of the distance, but by at least one storage step;
// exactly current once the step reaches it.
inline double Approach(double previous, double current, double rate, double storeStep) {
  const double distance = std::fabs(current - previous);
  const double step = std::max(rate * distance, storeStep);
  if (step >= distance) return current;
  return previous + (current > previous ? step : -step);
}

// A decayed history that fell from previous falls by at least one storage step, never below 0.
inline double FallAtLeastOneStep(double kept, double previous, double storeStep) {
  return kept < previous ? std::max(std::min(kept, previous - storeStep), 0.0) : kept;
}

}  // namespace zc::reference
