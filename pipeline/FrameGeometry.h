// Size rules and time steps of the frame pipeline, as plain functions.
#pragma once

namespace zc {

// 1/480 as the pipeline sends it.
constexpr float kFieldTexelX = 0.0020833334f;
constexpr int kFieldWidth = 480;

// max(16, round(480 × H / W)), each side taken as at least 1, halves away from zero.
int fieldHeight(int viewportWidth, int viewportHeight);

// Scale of the main pass for a Render_Scale option value (rounded; absent counts as "Auto").
float renderScaleFor(float renderScaleOption, bool optionExists, int viewportWidth,
                     int viewportHeight);

// max(16, round(side × scale)), product in float.
int renderSide(int viewportSide, float scale);

// The frame time step from the host time and the previous update's time (−1: none yet).
float frameStep(double fieldClock, double now);

}  // namespace zc
