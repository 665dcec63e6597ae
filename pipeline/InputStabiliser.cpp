/*
 * Keeps a ping-pong pair of stabilised copies of the host picture and, when asked, a second pair
 * holding the motion reveal worked out from consecutive stabilised frames. Run checks whether any
 * work is needed, sizes the pairs, draws into the idle element, flips the index and then runs the
 * reveal. Warm counters restart whenever a pair is recreated or the stage wakes up.
 */
#include "pipeline/InputStabiliser.h"

#include <algorithm>

#include "pipeline/PingPong.h"

namespace zc {

bool InputStabiliser::Initialise() {
  return CompilePassProgram(stabiliserProgram, StabiliserText());
}

GLuint InputStabiliser::Run(const ffglex::FFGLScreenQuad& quad, const StabiliserFrame& frame) {
  const bool wanted = frame.revealWanted;
  // The stage runs for a person scope with edge smoothing above 0.001, or when the reveal is
  // wanted; otherwise both flags drop, so the next active frame restarts warm-up.
  if (!((frame.person && frame.edgeSmooth > 0.001f) || wanted)) {
    stabActive = false;
    revealActive = false;
    return frame.hostInput;
  }
  // Waking from inactive means the stored pairs hold stale frames.
  if (!stabActive) {
    stabWarm = 2;
    revealWarm = 2;
  }
  if (wanted && !revealActive) revealWarm = 2;
  stabActive = true;
  revealActive = wanted;

  int width = frame.inputWidth;
  int height = frame.inputHeight;
  // At reduced scale the pair is capped at the render size, e.g. a 1920x1080 input at a 960x540
  // render gives a 960x540 pair.
  if (frame.scale < 0.999f) {
    width = std::min(width, frame.renderWidth);
    height = std::min(height, frame.renderHeight);
  }
  if (!ensureStabPair(width, height)) return frame.hostInput;
  // Runs after ensureStabPair, so a reveal pair made here matches the new stab size.
  const bool reveal = wanted && prepareReveal();

  RunStabiliser(stabiliserProgram, quad, stabPair[stabIndex ^ 1], frame.hostInput, frame.maxUV,
                stabPair[stabIndex].GetTextureID(), frame.amin, Warm(stabWarm));
  stabIndex ^= 1;
  CountDown(stabWarm);

  // Runs after the flip, so it reads the new frame as current and the frame before as previous.
  if (reveal) runReveal(quad, frame);
  return stabPair[stabIndex].GetTextureID();
}

bool InputStabiliser::ensureStabPair(int width, int height) {
  if (width == stabWidth && height == stabHeight && stabPair[0].Exists() && stabPair[1].Exists())
    return true;
  // The reveal pair must match the stab size; releasing it makes prepareReveal rebuild it.
  for (RenderTarget& target : revealPair) target.Release();
  stabWidth = width;
  stabHeight = height;
  stabWarm = 2;
  revealWarm = 2;
  return MakeClearedPair(stabPair, width, height, GL_RGBA8);
}

bool InputStabiliser::prepareReveal() {
  // A failed compile is remembered so it is not retried every frame; Release clears the flag.
  if (!revealProgram.IsReady() && !revealFailed && !CompilePassProgram(revealProgram, RevealText()))
    revealFailed = true;
  if (!revealProgram.IsReady()) return false;
  if (revealPair[0].Exists() && revealPair[1].Exists()) return true;
  revealWarm = 2;
  return MakeClearedPair(revealPair, stabWidth, stabHeight, GL_RGBA8);
}

void InputStabiliser::runReveal(const ffglex::FFGLScreenQuad& quad, const StabiliserFrame& frame) {
  const float decay = PerFrame(std::clamp(frame.motionDecay, 0.0f, 0.999f), frame.frameDt);
  // Stays 0 until both counters are below 1, that is, until both pairs hold real history.
  const float warm = revealWarm < 1 && stabWarm < 1 ? 1.0f : 0.0f;
  // The threshold falls as sensitivity rises: sens 0.6 gives 0.14 - 0.066 = 0.074, and sens 1
  // gives 0.03.
  RunReveal(revealProgram, quad, revealPair[revealIndex ^ 1], stabPair[stabIndex].GetTextureID(),
            stabPair[stabIndex ^ 1].GetTextureID(), revealPair[revealIndex].GetTextureID(),
            {1.0f / static_cast<float>(stabWidth), 1.0f / static_cast<float>(stabHeight)},
            0.14f - 0.11f * frame.motionSens, decay, warm);
  revealIndex ^= 1;
  CountDown(revealWarm);
}

GLuint InputStabiliser::RevealField() const {
  return revealPair[revealIndex].GetTextureID();
}

void InputStabiliser::Release() {
  stabiliserProgram.FreeGLResources();
  revealProgram.FreeGLResources();
  for (RenderTarget* target : {&stabPair[0], &stabPair[1], &revealPair[0], &revealPair[1]})
    target->Release();
  // A zero size forces ensureStabPair to reallocate and restart warm-up on the next Run.
  stabWidth = 0;
  stabHeight = 0;
  stabActive = false;
  revealActive = false;
  revealFailed = false;
}

}  // namespace zc
