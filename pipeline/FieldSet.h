// The "fields" group: the analysis fields on the 480-wide grid (mask, motion, body physics and
// the inertia low-pass) and the frame time step they advance with.
#pragma once

#include "pipeline/Passes.h"
#include "pipeline/RenderTarget.h"
#include "plugin/ffgl/ScreenQuad.h"
#include "plugin/ffgl/Shader.h"

namespace zc {

// What the field passes read of one frame.
struct FieldFrame {
  GLuint input = 0;  // the frame's current input
  Vec2 maxUV{1.0f, 1.0f};
  Vec2 fieldTexel{1.0f, 1.0f};
  float maskMode = 0.0f;
  float lumaKey = 0.12f;
  float maskAmin = 1.0f;
  float motionSens = 0.5f;
  float motionDecay = 0.9f;  // raw parameter value
  double hostTime = 0.0;
  float inertia = 1.0f;
  bool inertiaPre = false;
  float aspYX = 1.0f;  // host viewport height / width
};

class FieldSet {
 public:
  bool Initialise(bool usesMotion, bool genericInertia);
  // Makes the targets for this grid size when it changed or any is missing.
  bool Ensure(int width, int height);
  // Leaves the framebuffer bindings as it found them; the caller restores its viewport.
  void Run(const ffglex::FFGLScreenQuad& quad, const FieldFrame& frame);
  void Release();

  // Current elements, as left by the last Run.
  GLuint MaskField() const { return maskFieldPair[maskIndex].GetTextureID(); }
  GLuint MotionField() const { return motionFieldPair[motionIndex].GetTextureID(); }
  GLuint PhysField() const { return physFieldPair[physIndex].GetTextureID(); }
  GLuint InertiaField() const { return inertiaTarget.GetTextureID(); }
  bool HasInertiaField() const { return inertiaTarget.Exists(); }

  // Updated once per frame by Run; what ran before it this frame saw the previous value.
  float FrameDt() const { return frameDt; }
  int Width() const { return fieldWidth; }
  int Height() const { return fieldHeightMade; }
  int MaskWarmth() const { return maskWarm; }
  int MotionWarmth() const { return motionWarm; }
  int PhysWarmth() const { return physWarm; }

 private:
  void runDownsample(const ffglex::FFGLScreenQuad& quad, const FieldFrame& frame);
  void runMask(const ffglex::FFGLScreenQuad& quad, const FieldFrame& frame);
  void runPhysics(const ffglex::FFGLScreenQuad& quad, const FieldFrame& frame);

  bool usesMotion = false;
  bool genericInertia = false;
  ffglex::FFGLShader maskFieldProgram;  // with the motion field when usesMotion
  ffglex::FFGLShader maskBlurProgram;
  ffglex::FFGLShader maskSmoothProgram;
  ffglex::FFGLShader physicsSignalProgram;
  ffglex::FFGLShader physicsProgram;
  ffglex::FFGLShader inertiaProgram;

  RenderTarget maskWorkTarget;
  RenderTarget maskScratchTarget;
  RenderTarget maskFieldPair[2];
  RenderTarget motionFieldPair[2];
  DualTarget maskMotionOutputs[2];  // element k draws into maskWorkTarget and motionFieldPair[k]
  RenderTarget physFieldPair[2];
  RenderTarget physSpringPair[2];
  RenderTarget physSignalTarget;
  RenderTarget physNeighbourTarget;
  DualTarget physSignalOutputs;  // physSignalTarget and physNeighbourTarget
  DualTarget physOutputs[2];     // element k draws into physSpringPair[k] and physFieldPair[k]
  RenderTarget inertiaTarget;
  int fieldWidth = 0;
  int fieldHeightMade = 0;
  int maskIndex = 0;
  int motionIndex = 0;
  int physIndex = 0;
  int maskWarm = 2;
  int motionWarm = 0;
  int physWarm = 0;

  float frameDt = 1.0f / 60.0f;
  double fieldClock = -1.0;
};

}  // namespace zc
