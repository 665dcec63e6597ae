// The analysis passes of the frame pipeline. Each draws one screen quad into its target with
// the pass pattern (scoped framebuffer, viewport = target size, scoped program, inputs on units
// 0, 1, 2…, uniforms, draw, scopes undone); index flips and warm-up counters stay with the caller.
#pragma once

#include <string>
#include <string_view>

#include "pipeline/DualTarget.h"
#include "pipeline/RenderTarget.h"
#include "plugin/ffgl/ProgramQueue.h"
#include "plugin/ffgl/ScreenQuad.h"
#include "plugin/ffgl/Shader.h"

namespace zc {

struct Vec2 {
  float x;
  float y;
};

// Links a fragment text with the pass vertex stage (vPosition, vUV -> uv).
bool CompilePassProgram(ffglex::FFGLShader& program, const char* fragmentText);
// The same, built over later frames.
void QueuePassProgram(ffglex::ProgramQueue& queue, ffglex::FFGLShader& program,
                      const char* fragmentText);

// Fragment texts of the pass programs.
const char* MaskDownsampleText();
const char* MaskMotionText();  // the downsample that also writes the motion field
const char* MaskBlurText();
const char* MaskSmoothText();
const char* PhysicsSignalText();
const char* PhysicsText();
const char* InertiaText();
const char* StabiliserText();
const char* RevealText();
const char* CopyText();
const char* EchoCopyText();
// text with fxInputUV, the read of the input that stays within its picture, defined right after
// its "uniform vec2 maxUV;" line (text that has none comes back unchanged).
std::string WithInputUV(std::string_view text);

// Mask field.
void RunMaskDownsample(ffglex::FFGLShader& program, const ffglex::FFGLScreenQuad& quad,
                       const RenderTarget& target, GLuint input, Vec2 maxUV, Vec2 fieldTexel,
                       float maskMode, float lumaKey);
// passIndex 0: horizontal over r; 1: vertical, small kernel over g and large over b.
void RunMaskBlur(ffglex::FFGLShader& program, const ffglex::FFGLScreenQuad& quad,
                 const RenderTarget& target, GLuint source, Vec2 dir, float passIndex);
void RunMaskSmoothing(ffglex::FFGLShader& program, const ffglex::FFGLScreenQuad& quad,
                      const RenderTarget& target, GLuint current, GLuint previous, float amin,
                      float warm);

// The mask downsample (attachment 0) and the motion field (attachment 1) from one read of the
// input; previous is the motion field of the frame before.
struct MotionSettings {
  float sens;
  float decay;  // per frame
  float warm;
};
void RunMaskAndMotion(ffglex::FFGLShader& program, const ffglex::FFGLScreenQuad& quad,
                      const DualTarget& target, GLuint input, GLuint previous, Vec2 maxUV,
                      Vec2 fieldTexel, float maskMode, float lumaKey, MotionSettings motion);

// Physics field. The signal pass writes, on the field grid padded by kPhysicsSignalPad texels
// on every side, what the flow window reads of the tracking signal (attachment 0) and the mask
// and body velocity the rest reads (attachment 1); one physics draw then writes the spring pair
// (attachment 0) and the physics pair (attachment 1).
constexpr int kPhysicsSignalPad = 4;
void RunPhysicsSignal(ffglex::FFGLShader& program, const ffglex::FFGLScreenQuad& quad,
                      const DualTarget& target, GLuint field, GLuint phys, GLuint spring);
// Padded grids written by the signal pass.
struct PhysicsSignal {
  GLuint signal;
  GLuint neighbours;
};
void RunPhysics(ffglex::FFGLShader& program, const ffglex::FFGLScreenQuad& quad,
                const DualTarget& target, GLuint phys, GLuint spring, PhysicsSignal padded,
                Vec2 fieldTexel, float dt, float warm, float inertia);
void RunInertiaLowPass(ffglex::FFGLShader& program, const ffglex::FFGLScreenQuad& quad,
                       const RenderTarget& target, GLuint phys, float aspYX);

// Input stabiliser and motion reveal.
// Reads only the picture of the input (maxUV) and writes it over the whole target.
void RunStabiliser(ffglex::FFGLShader& program, const ffglex::FFGLScreenQuad& quad,
                   const RenderTarget& target, GLuint input, Vec2 maxUV, GLuint previous,
                   float amin, float warm);
void RunReveal(ffglex::FFGLShader& program, const ffglex::FFGLScreenQuad& quad,
               const RenderTarget& target, GLuint current, GLuint previous, GLuint history,
               Vec2 texel, float thr, float decay, float warm);

// The visible part of the input stretched over an echo slot.
void RunEchoCopy(ffglex::FFGLShader& program, const ffglex::FFGLScreenQuad& quad,
                 const RenderTarget& target, GLuint input, Vec2 maxUV);

// Draws source over the framebuffer and viewport currently bound (the scale blit).
void RunCopy(ffglex::FFGLShader& program, const ffglex::FFGLScreenQuad& quad, GLuint source);

}  // namespace zc
