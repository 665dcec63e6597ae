// Small pieces every component of the frame shares: ping-pong pairs with their warm-up
// counters, clears, viewports and frame-rate-independent retention.
#pragma once

#include "pipeline/RenderTarget.h"
#include "plugin/ffgl/ScopedBindings.h"

namespace zc {

// The shader's `warm` uniform: history is ignored while the counter is above 0.
inline float Warm(int counter) {
  return counter < 1 ? 1.0f : 0.0f;
}
inline void CountDown(int& counter) {
  if (counter > 0) --counter;
}

inline void ApplyViewport(const GLint viewport[4]) {
  ffglex::SetViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
}

// Transparent black over the whole target; the caller restores its viewport.
void ClearTarget(const RenderTarget& target);

// (Re)makes a pair of targets, cleared: histories must never start from undefined texels.
// On failure nothing of the pair is left.
bool MakeClearedPair(RenderTarget (&pair)[2], int width, int height, GLenum internalFormat);

// A per-1/60-s retention raised to 60 × the step.
float PerFrame(float retention, float frameDt);

}  // namespace zc
