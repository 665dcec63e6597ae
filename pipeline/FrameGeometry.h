// Size rules and time steps of the frame pipeline, as plain functions.
#pragma once

namespace zc {

// 1/480 as the pipeline sends it.
constexpr float kFieldTexelX = 0.0020833334f;
constexpr int kFieldWidth = 480;

// round(480 × H / W) within 16 and 2048, each side taken as at least 1, halves away from zero.
int fieldHeight(int viewportWidth, int viewportHeight);

// Scale of the main pass for a Render_Scale option value (rounded; absent counts as "Auto").
float renderScaleFor(float renderScaleOption, bool optionExists, int viewportWidth,
                     int viewportHeight);

// max(16, round(side × scale)), product in float.
int renderSide(int viewportSide, float scale);

// The frame time step from the host time and the previous update's time (−1: none yet).
float frameStep(double fieldClock, double now);

struct PassSize {
  int width = 0;
  int height = 0;
  bool operator==(const PassSize& other) const {
    return width == other.width && height == other.height;
  }
  bool operator!=(const PassSize& other) const { return !(*this == other); }
};

// Both sides shrunk by the same factor, truncated, when their product exceeds the budget; at
// least 8 each.
PassSize fitPixels(PassSize size, double budget);

// Echo slots and the state target: round(viewport × scale), at least 8 a side, within
// 1920 × 1080 pixels.
PassSize fractionSize(int viewportWidth, int viewportHeight, float scale);

struct PreSizing {
  float scale = 0.5f;
  double maxPixels = 1036800.0;
  int fixedWidth = 0;  // > 0: this size, whatever the output
  int fixedHeight = 0;
};

// The pre target for a render size; the viewport height × render scale before the render
// size's minimum decides whether the output counts as tall.
PassSize preSize(int renderWidth, int renderHeight, int viewportHeight, float renderScale,
                 const PreSizing& sizing);

struct StateStep {
  bool reset = true;
  float dt = 1.0f / 60.0f;
};

// The state pass's step from its clock (−1: none yet); a fresh target or a gap of more than
// 1 s starts the state again.
StateStep stateStep(double stateClock, double now, bool fresh);

// Seconds between echo captures: the effect's Delay, when it has one, at least 0.02 s.
float echoInterval(const float* delay, float historyInterval);

}  // namespace zc
