/*
 * Size rules and time steps as stateless functions: the grid height from the viewport's aspect
 * ratio, the main-pass scale and side, one pixel-budget fit shared by the echo, state and pre
 * targets, and clamped time steps for the fields and the state pass.
 */
#include "pipeline/FrameGeometry.h"

#include <algorithm>
#include <cmath>

namespace zc {

namespace {
constexpr int kMinimumSide = 16;
// The field grid of a tall, narrow output stops here: every GL holds it, and it costs no more
// than the grid of an ordinary portrait output.
constexpr int kLargestFieldHeight = 2048;
// 3840 × 2160: "Auto" keeps the main pass at about this many pixels.
constexpr double kAutoPixels = 8294400.0;
// Below this the automatic scale is worth its blur; above it full size is kept.
constexpr double kAutoScaleLimit = 0.92;
constexpr double kShortestStep = 1.0 / 240.0;
constexpr double kLongestStep = 1.0 / 15.0;
constexpr float kStandingStep = 1.0f / 60.0f;
constexpr int kPassMinimumSide = 8;
// 1920 × 1080: the largest echo slot and state target.
constexpr double kFractionPixels = 2073600.0;
constexpr int kTallRows = 720;
constexpr double kSmallestPreBudget = 4096.0;
constexpr double kStateGap = 1.0;
constexpr float kShortestDelay = 0.02f;

// Rounds like renderSide but with the lower floor of 8 used by the reduced passes.
int ScaledSide(int side, float scale) {
  return std::max(kPassMinimumSide,
                  static_cast<int>(std::lround(static_cast<float>(side) * scale)));
}

float AutoScale(int viewportWidth, int viewportHeight) {
  const double pixels = static_cast<double>(viewportWidth) * static_cast<double>(viewportHeight);
  if (pixels <= 1.0) return 1.0f;
  // Example: 7680 × 4320 is four times kAutoPixels, so c = 0.5; 4000 × 2250 gives c ≈ 0.96, above
  // the limit, so full size is kept.
  const double c = std::sqrt(kAutoPixels / pixels);
  return c < kAutoScaleLimit ? static_cast<float>(c) : 1.0f;
}
}  // namespace

int fieldHeight(int viewportWidth, int viewportHeight) {
  // Example: 1920 × 1080 gives 480 × 1080 / 1920 = 270 rows; a 1080 × 1920 portrait gives 853.3,
  // rounded to 853.
  const double height =
      static_cast<double>(kFieldWidth) * std::max(1, viewportHeight) / std::max(1, viewportWidth);
  return static_cast<int>(std::lround(std::clamp(height, static_cast<double>(kMinimumSide),
                                                 static_cast<double>(kLargestFieldHeight))));
}

float renderScaleFor(float renderScaleOption, bool optionExists, int viewportWidth,
                     int viewportHeight) {
  // Values round to the nearest case, so 1.4 picks full size; 0, values beyond 3, or a missing
  // option fall to the automatic scale.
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
  // With no previous time, or a clock that did not advance, the step is the standing 1/60 s rather
  // than zero or negative.
  if (fieldClock < 0.0 || fieldClock >= now) return kStandingStep;
  return static_cast<float>(std::clamp(now - fieldClock, kShortestStep, kLongestStep));
}

PassSize fitPixels(PassSize size, double budget) {
  const double pixels = static_cast<double>(size.width) * static_cast<double>(size.height);
  if (pixels <= budget) return size;
  // Example: 2560 × 1440 against 2,073,600 pixels gives a factor of about 0.75, so roughly 1920 ×
  // 1080 after truncation.
  const double factor = 1.0 / std::sqrt(pixels / budget);
  return {std::max(kPassMinimumSide, static_cast<int>(size.width * factor)),
          std::max(kPassMinimumSide, static_cast<int>(size.height * factor))};
}

PassSize fractionSize(int viewportWidth, int viewportHeight, float scale) {
  return fitPixels({ScaledSide(viewportWidth, scale), ScaledSide(viewportHeight, scale)},
                   kFractionPixels);
}

PassSize preSize(int renderWidth, int renderHeight, int viewportHeight, float renderScale,
                 const PreSizing& sizing) {
  if (sizing.fixedWidth > 0) return {sizing.fixedWidth, sizing.fixedHeight};
  const long rawHeight = std::lround(static_cast<float>(viewportHeight) * renderScale);
  float scale = sizing.scale;
  // Tall outputs keep at least 720 rows; small ones get a full-size pre target.
  if (rawHeight > kTallRows && static_cast<float>(renderHeight) * scale < kTallRows)
    scale = static_cast<float>(kTallRows) / static_cast<float>(renderHeight);
  // Example: a render height of 1200 at scale 0.5 gives 600 rows; if the viewport height × render
  // scale exceeds 720, the scale becomes 0.6.
  if (rawHeight <= kTallRows && scale < 1.0f) scale = 1.0f;
  return fitPixels({ScaledSide(renderWidth, scale), ScaledSide(renderHeight, scale)},
                   std::max(kSmallestPreBudget, sizing.maxPixels));
}

StateStep stateStep(double stateClock, double now, bool fresh) {
  // The default StateStep has reset set and a step of 1/60 s.
  if (fresh || stateClock < 0.0 || now < stateClock || now - stateClock > kStateGap) return {};
  return {false, static_cast<float>(std::clamp(now - stateClock, kShortestStep, kLongestStep))};
}

float echoInterval(const float* delay, float historyInterval) {
  return delay ? std::max(kShortestDelay, *delay) : historyInterval;
}

}  // namespace zc
