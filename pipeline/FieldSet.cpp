/*
 * Owns the analysis fields on the field grid and advances them once per frame. Run downsamples the
 * input into a mask (with the motion field in the same pass when motion is on), blurs it and
 * smooths it over time, then steps the physics driven by that mask. Each temporal field lives in a
 * ping-pong pair, with an index naming the current element and a warm-up counter restarted
 * whenever the pair is remade. Initialise, then a successful Ensure, must precede Run.
 */
#include "pipeline/FieldSet.h"

#include <algorithm>

#include "pipeline/FrameGeometry.h"
#include "pipeline/PingPong.h"

namespace zc {

bool FieldSet::Initialise(bool withMotion, bool withInertia) {
  usesMotion = withMotion;
  genericInertia = withInertia;
  // The && chain stops at the first failed compile; the inertia program is compiled only when
  // generic inertia is wanted.
  return CompilePassProgram(maskFieldProgram,
                            usesMotion ? MaskMotionText() : MaskDownsampleText()) &&
         CompilePassProgram(maskBlurProgram, MaskBlurText()) &&
         CompilePassProgram(physicsSignalProgram, PhysicsSignalText()) &&
         CompilePassProgram(physicsProgram, PhysicsText()) &&
         CompilePassProgram(maskSmoothProgram, MaskSmoothText()) &&
         (!genericInertia || CompilePassProgram(inertiaProgram, InertiaText()));
}

bool FieldSet::Ensure(int width, int height) {
  const bool motionReady =
      !usesMotion || (maskMotionOutputs[0].Exists() && maskMotionOutputs[1].Exists());
  const bool inertiaReady = !genericInertia || inertiaTarget.Exists();
  // Everything already exists at this size, so nothing is remade and the history and warm-up
  // counters survive.
  if (width == fieldWidth && height == fieldHeightMade && maskWorkTarget.Exists() &&
      maskScratchTarget.Exists() && maskFieldPair[0].Exists() && maskFieldPair[1].Exists() &&
      physFieldPair[0].Exists() && physFieldPair[1].Exists() && physSpringPair[0].Exists() &&
      physSpringPair[1].Exists() && physSignalOutputs.Exists() && physOutputs[0].Exists() &&
      physOutputs[1].Exists() && motionReady && inertiaReady)
    return true;

  const auto w = static_cast<GLuint>(width);
  const auto h = static_cast<GLuint>(height);
  auto remake = [w, h](RenderTarget& target) {
    target.Release();
    return target.Initialise(w, h, GL_RGBA16F);
  };
  // Clearing the pairs changes the viewport, so the caller's viewport is saved here and put back
  // after each cleared group.
  GLint callerViewport[4];
  ffglex::CurrentViewport(callerViewport);

  if (!remake(maskWorkTarget) || !remake(maskScratchTarget) || !remake(maskFieldPair[0]) ||
      !remake(maskFieldPair[1]))
    return false;
  fieldWidth = width;
  fieldHeightMade = height;
  // A counter of 2 makes the next two runs pass 0 as Warm and every later run pass 1, as Warm and
  // CountDown step it.
  maskWarm = 2;

  if (usesMotion) {
    const bool motionMade = MakeClearedPair(motionFieldPair, width, height, GL_RGBA16F);
    ApplyViewport(callerViewport);
    // Each DualTarget pairs the shared mask work target with one motion element, so the combined
    // pass writes the new mask and the next motion field in a single draw.
    if (!motionMade || !maskMotionOutputs[0].Initialise(maskWorkTarget, motionFieldPair[0]) ||
        !maskMotionOutputs[1].Initialise(maskWorkTarget, motionFieldPair[1]))
      return false;
    motionWarm = 2;
  }
  if (genericInertia && !remake(inertiaTarget)) return false;
  const bool physMade = MakeClearedPair(physFieldPair, width, height, GL_RGBA16F) &&
                        MakeClearedPair(physSpringPair, width, height, GL_RGBA16F);
  ApplyViewport(callerViewport);
  // Differences of a half-float signal are kept exactly, so the window sees what it would
  // compute itself; the neighbour inputs are half floats already.
  const GLuint paddedWidth = w + 2 * kPhysicsSignalPad;
  const GLuint paddedHeight = h + 2 * kPhysicsSignalPad;
  physSignalTarget.Release();
  physNeighbourTarget.Release();
  if (!physMade || !physSignalTarget.Initialise(paddedWidth, paddedHeight, GL_RGBA32F) ||
      !physNeighbourTarget.Initialise(paddedWidth, paddedHeight, GL_RGBA16F) ||
      !physSignalOutputs.Initialise(physSignalTarget, physNeighbourTarget) ||
      !physOutputs[0].Initialise(physSpringPair[0], physFieldPair[0]) ||
      !physOutputs[1].Initialise(physSpringPair[1], physFieldPair[1]))
    return false;
  physWarm = 2;
  // A reset clock makes the next step the standing 1/60 s instead of a gap spanning the remake.
  fieldClock = -1.0;
  return true;
}

void FieldSet::Run(const ffglex::FFGLScreenQuad& quad, const FieldFrame& frame) {
  runDownsample(quad, frame);
  runMask(quad, frame);
  // The step is updated after the mask and motion passes, so those passes decay with the previous
  // frame's step.
  frameDt = frameStep(fieldClock, frame.hostTime);
  fieldClock = frame.hostTime;
  runPhysics(quad, frame);
}

void FieldSet::runDownsample(const ffglex::FFGLScreenQuad& quad, const FieldFrame& frame) {
  if (!usesMotion) {
    RunMaskDownsample(maskFieldProgram, quad, maskWorkTarget, frame.input, frame.maxUV,
                      frame.fieldTexel, frame.maskMode, frame.lumaKey);
    return;
  }
  // Example: motionDecay 0.9 at a 1/30 s step gives 0.9² = 0.81 per frame, so the fade does not
  // depend on frame rate.
  const float decay = PerFrame(std::clamp(frame.motionDecay, 0.0f, 0.999f), frameDt);
  // Reads motionFieldPair[motionIndex] and writes the other element; the flip below makes the new
  // motion field current.
  RunMaskAndMotion(maskFieldProgram, quad, maskMotionOutputs[motionIndex ^ 1], frame.input,
                   motionFieldPair[motionIndex].GetTextureID(), frame.maxUV, frame.fieldTexel,
                   frame.maskMode, frame.lumaKey, {frame.motionSens, decay, Warm(motionWarm)});
  motionIndex ^= 1;
  CountDown(motionWarm);
}

// Blur and temporal smoothing of the downsampled mask.
void FieldSet::runMask(const ffglex::FFGLScreenQuad& quad, const FieldFrame& frame) {
  // Separable blur: horizontal from the work target into scratch, then vertical back into the work
  // target.
  RunMaskBlur(maskBlurProgram, quad, maskScratchTarget, maskWorkTarget.GetTextureID(),
              {kFieldTexelX, 0.0f}, 0.0f);
  RunMaskBlur(maskBlurProgram, quad, maskWorkTarget, maskScratchTarget.GetTextureID(),
              {0.0f, frame.fieldTexel.y}, 1.0f);
  // Reads the blurred mask and the current smoothed element, then writes the other element, which
  // becomes current after the flip.
  RunMaskSmoothing(maskSmoothProgram, quad, maskFieldPair[maskIndex ^ 1],
                   maskWorkTarget.GetTextureID(), maskFieldPair[maskIndex].GetTextureID(),
                   frame.maskAmin, Warm(maskWarm));
  maskIndex ^= 1;
  CountDown(maskWarm);
}

void FieldSet::runPhysics(const ffglex::FFGLScreenQuad& quad, const FieldFrame& frame) {
  const GLuint field = MaskField();
  const GLuint phys = physFieldPair[physIndex].GetTextureID();
  const GLuint spring = physSpringPair[physIndex].GetTextureID();
  RunPhysicsSignal(physicsSignalProgram, quad, physSignalOutputs, field, phys, spring);
  RunPhysics(physicsProgram, quad, physOutputs[physIndex ^ 1], phys, spring,
             {physSignalTarget.GetTextureID(), physNeighbourTarget.GetTextureID()},
             frame.fieldTexel, frameDt, Warm(physWarm), frame.inertia);
  physIndex ^= 1;
  CountDown(physWarm);

  // Runs after the flip, so PhysField() here is the physics field just written.
  if (frame.inertiaPre && frame.inertia > 0.0f && inertiaTarget.Exists())
    RunInertiaLowPass(inertiaProgram, quad, inertiaTarget, PhysField(), frame.aspYX);
}

void FieldSet::Release() {
  for (ffglex::FFGLShader* program : {&maskFieldProgram, &maskBlurProgram, &maskSmoothProgram,
                                      &physicsSignalProgram, &physicsProgram, &inertiaProgram})
    program->FreeGLResources();
  for (RenderTarget* target :
       {&maskWorkTarget, &maskScratchTarget, &maskFieldPair[0], &maskFieldPair[1],
        &motionFieldPair[0], &motionFieldPair[1], &physFieldPair[0], &physFieldPair[1],
        &physSpringPair[0], &physSpringPair[1], &physSignalTarget, &physNeighbourTarget,
        &inertiaTarget})
    target->Release();
  for (DualTarget* outputs : {&maskMotionOutputs[0], &maskMotionOutputs[1], &physSignalOutputs,
                              &physOutputs[0], &physOutputs[1]})
    outputs->Release();
  fieldWidth = 0;
  fieldHeightMade = 0;
}

}  // namespace zc
