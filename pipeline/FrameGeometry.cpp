#include "pipeline/FrameGeometry.h"

#include <algorithm>
#include <cmath>

namespace zc {

namespace {
constexpr int kMinimumSide = 16;
// 3840 × 2160: "Auto" keeps the main pass at about this many pixels.
constexpr double kAutoPixels = 8294400.0;
// Below this the automatic scale is worth its blur; above it full size is kept.
constexpr double kAutoScaleLimit = 0.92;
constexpr double kShortestStep = 1.0 / 240.0;
constexpr double kLongestStep = 1.0 / 15.0;
constexpr float kStandingStep = 1.0f / 60.0f;

float AutoScale(int viewportWidth, int viewportHeight) {
  const double pixels = static_cast<double>(viewportWidth) * static_cast<double>(viewportHeight);
  if (pixels <= 1.0) return 1.0f;
  const double c = std::sqrt(kAutoPixels / pixels);
  return c < kAutoScaleLimit ? static_cast<float>(c) : 1.0f;
}
}  // namespace

int fieldHeight(int viewportWidth, int viewportHeight) {
  const double height =
      static_cast<double>(kFieldWidth) * std::max(1, viewportHeight) / std::max(1, viewportWidth);
  return std::max(kMinimumSide, static_cast<int>(std::lround(height)));
}

float renderScaleFor(float renderScaleOption, bool optionExists, int viewportWidth,
                     int viewportHeight) {
  switch (optionExists ? std::lround(renderScaleOption) : 0L) {
    case 1:
      return 1.0f;
    case 2:
      return 0.75f;
    case 3:
      return 0.5f;
    default:
      return AutoScale(viewportWidth, viewportHeight);
  }
}

int renderSide(int viewportSide, float scale) {
  return std::max(kMinimumSide,
                  static_cast<int>(std::lround(static_cast<float>(viewportSide) * scale)));
}

float frameStep(double fieldClock, double now) {
  if (fieldClock < 0.0 || fieldClock >= now) return kStandingStep;
  return static_cast<float>(std::clamp(now - fieldClock, kShortestStep, kLongestStep));
}

}  // namespace zc
