/*
 * Holds the fragment texts of the pipeline's passes and the functions that run them. Each run
 * function is a thin wrapper that names its sampler inputs and uniforms and hands them to RunPass
 * or DrawPass. Texts that read the host input are built on first call by splicing the input-UV
 * helper in after their maxUV uniform. They are kept in function-local statics, so the returned
 * pointer stays valid for the program's life. Every text is compiled with the shared pass vertex
 * stage, either at once or through a queue.
 */
#include "pipeline/Passes.h"

#include <string>

#include "pipeline/PassPattern.h"
#include "pipeline/copy_fs.glsl.h"
#include "pipeline/echo_copy_fs.glsl.h"
#include "pipeline/inertia_fs.glsl.h"
#include "pipeline/input_uv.glsl.h"
#include "pipeline/mask_blur_fs.glsl.h"
#include "pipeline/mask_downsample_fs.glsl.h"
#include "pipeline/mask_smooth_fs.glsl.h"
#include "pipeline/pass_vs.glsl.h"
#include "pipeline/physics_fs.glsl.h"
#include "pipeline/physics_signal_fs.glsl.h"
#include "pipeline/reveal_fs.glsl.h"
#include "pipeline/stabiliser_fs.glsl.h"

namespace zc {

bool CompilePassProgram(ffglex::FFGLShader& program, const char* fragmentText) {
  // Every pass shares the one vertex stage, kPassVS; the result is the program's own compile
  // outcome.
  return program.Compile(kPassVS, fragmentText);
}

// Only the first match counts, and the helper goes right after it so it can use maxUV; text
// without that exact line, newline included, comes back as a plain copy.
std::string WithInputUV(std::string_view text) {
  constexpr std::string_view kMaxUV = "uniform vec2 maxUV;\n";
  std::string out(text);
  const std::size_t at = out.find(kMaxUV);
  if (at == std::string::npos) return out;
  return out.insert(at + kMaxUV.size(), kInputUV);
}

void QueuePassProgram(ffglex::ProgramQueue& queue, ffglex::FFGLShader& program,
                      const char* fragmentText) {
  // The program is queued rather than compiled now, so it is not ready until the queue has built
  // it.
  queue.Add(program, kPassVS, fragmentText);
}

const char* MaskDownsampleText() {
  // Built once, on the first call; the static string keeps the returned pointer valid.
  static const std::string text = WithInputUV(kMaskDownsampleFS);
  return text.c_str();
}
const char* MaskMotionText() {
  static const std::string text = [] {
    std::string downsample = WithInputUV(kMaskDownsampleFS);
    // The define goes after the first line so that it follows the version directive; with no
    // newline, npos + 1 wraps to 0 and the define goes first.
    const std::size_t afterVersion = downsample.find('\n') + 1;
    return downsample.insert(afterVersion, "#define MOTION_FIELD\n");
  }();
  return text.c_str();
}

// Texts that have no maxUV read are returned as their embedded constants, with no copy.
const char* MaskBlurText() {
  return kMaskBlurFS;
}
const char* MaskSmoothText() {
  return kMaskSmoothFS;
}
const char* PhysicsSignalText() {
  return kPhysicsSignalFS;
}
const char* PhysicsText() {
  return kPhysicsFS;
}
const char* InertiaText() {
  return kInertiaFS;
}
const char* StabiliserText() {
  static const std::string text = WithInputUV(kStabiliserFS);
  return text.c_str();
}
const char* RevealText() {
  return kRevealFS;
}
const char* CopyText() {
  return kCopyFS;
}
const char* EchoCopyText() {
  static const std::string text = WithInputUV(kEchoCopyFS);
  return text.c_str();
}

namespace {

// Shared by the downsample and the mask-and-motion pass, which both read the input through maxUV.
void SetMaskUniforms(ffglex::FFGLShader& program, Vec2 maxUV, Vec2 fieldTexel, float maskMode,
                     float lumaKey) {
  program.Set("maxUV", maxUV.x, maxUV.y);
  program.Set("fieldTexel", fieldTexel.x, fieldTexel.y);
  program.Set("maskMode", maskMode);
  program.Set("lumaKey", lumaKey);
}

}  // namespace

void RunMaskDownsample(ffglex::FFGLShader& program, const ffglex::FFGLScreenQuad& quad,
                       const RenderTarget& target, GLuint input, Vec2 maxUV, Vec2 fieldTexel,
                       float maskMode, float lumaKey) {
  RunPass(program, quad, target, {{"inputTexture", input}},
          [&] { SetMaskUniforms(program, maxUV, fieldTexel, maskMode, lumaKey); });
}

void RunMaskAndMotion(ffglex::FFGLShader& program, const ffglex::FFGLScreenQuad& quad,
                      const DualTarget& target, GLuint input, GLuint previous, Vec2 maxUV,
                      Vec2 fieldTexel, float maskMode, float lumaKey, MotionSettings motion) {
  // The input goes on unit 0 and the previous motion field on unit 1; the lambda runs only after
  // both are bound.
  RunPass(program, quad, target, {{"inputTexture", input}, {"prevTex", previous}}, [&] {
    SetMaskUniforms(program, maxUV, fieldTexel, maskMode, lumaKey);
    program.Set("sens", motion.sens);
    program.Set("decay", motion.decay);
    program.Set("warm", motion.warm);
  });
}

void RunMaskBlur(ffglex::FFGLShader& program, const ffglex::FFGLScreenQuad& quad,
                 const RenderTarget& target, GLuint source, Vec2 dir, float passIndex) {
  RunPass(program, quad, target, {{"src", source}}, [&] {
    program.Set("dir", dir.x, dir.y);
    program.Set("passIndex", passIndex);
  });
}

void RunMaskSmoothing(ffglex::FFGLShader& program, const ffglex::FFGLScreenQuad& quad,
                      const RenderTarget& target, GLuint current, GLuint previous, float amin,
                      float warm) {
  RunPass(program, quad, target, {{"curTex", current}, {"prevTex", previous}}, [&] {
    program.Set("amin", amin);
    program.Set("warm", warm);
  });
}

void RunPhysicsSignal(ffglex::FFGLShader& program, const ffglex::FFGLScreenQuad& quad,
                      const DualTarget& target, GLuint field, GLuint phys, GLuint spring) {
  // The field, physics and spring inputs sit on units 0, 1 and 2 in that order.
  RunPass(program, quad, target, {{"fieldTex", field}, {"physTex", phys}, {"physVTex", spring}},
          [&] { program.Set("physPad", kPhysicsSignalPad); });
}

void RunPhysics(ffglex::FFGLShader& program, const ffglex::FFGLScreenQuad& quad,
                const DualTarget& target, GLuint phys, GLuint spring, PhysicsSignal padded,
                Vec2 fieldTexel, float dt, float warm, float inertia) {
  // The target is the unpadded field, so its size is the interior of the padded signal grids.
  const auto width = static_cast<float>(target.GetWidth());
  const auto height = static_cast<float>(target.GetHeight());
  const auto pad = static_cast<float>(kPhysicsSignalPad);
  RunPass(program, quad, target,
          {{"physTex", phys},
           {"physVTex", spring},
           {"signalTex", padded.signal},
           {"neighbourTex", padded.neighbours}},
          [&] {
            program.Set("fieldTexel", fieldTexel.x, fieldTexel.y);
            // Maps field uv into the interior of the padded grid: width 64 with pad 4 gives scale
            // 64/72 ≈ 0.889 and offset 4/72 ≈ 0.056, so uv 0..1 lands on 0.056..0.944.
            program.Set("signalScale", width / (width + 2.0f * pad),
                        height / (height + 2.0f * pad));
            program.Set("signalOffset", pad / (width + 2.0f * pad), pad / (height + 2.0f * pad));
            program.Set("physPad", kPhysicsSignalPad);
            program.Set("dt", dt);
            program.Set("warm", warm);
            program.Set("inertia", inertia);
          });
}

void RunInertiaLowPass(ffglex::FFGLShader& program, const ffglex::FFGLScreenQuad& quad,
                       const RenderTarget& target, GLuint phys, float aspYX) {
  RunPass(program, quad, target, {{"physTex", phys}}, [&] { program.Set("aspYX", aspYX); });
}

void RunStabiliser(ffglex::FFGLShader& program, const ffglex::FFGLScreenQuad& quad,
                   const RenderTarget& target, GLuint input, Vec2 maxUV, GLuint previous,
                   float amin, float warm) {
  // Only inputTexture is limited to maxUV; prevTex is the stabiliser's own last output, already at
  // target size.
  RunPass(program, quad, target, {{"inputTexture", input}, {"prevTex", previous}}, [&] {
    program.Set("maxUV", maxUV.x, maxUV.y);
    program.Set("amin", amin);
    program.Set("warm", warm);
  });
}

void RunReveal(ffglex::FFGLShader& program, const ffglex::FFGLScreenQuad& quad,
               const RenderTarget& target, GLuint current, GLuint previous, GLuint history,
               Vec2 texel, float thr, float decay, float warm) {
  // Takes two consecutive stabilised frames and the reveal's own last output, on units 0 to 2.
  RunPass(program, quad, target, {{"curTex", current}, {"prevTex", previous}, {"histTex", history}},
          [&] {
            program.Set("texel", texel.x, texel.y);
            program.Set("thr", thr);
            program.Set("decay", decay);
            program.Set("warm", warm);
          });
}

void RunEchoCopy(ffglex::FFGLShader& program, const ffglex::FFGLScreenQuad& quad,
                 const RenderTarget& target, GLuint input, Vec2 maxUV) {
  // Only the maxUV part of the input is read, stretched over the whole slot.
  RunPass(program, quad, target, {{"inputTexture", input}},
          [&] { program.Set("maxUV", maxUV.x, maxUV.y); });
}

void RunCopy(ffglex::FFGLShader& program, const ffglex::FFGLScreenQuad& quad, GLuint source) {
  // Uses DrawPass rather than RunPass, so the caller's framebuffer and viewport stay in effect; no
  // uniform beyond the sampler is set.
  DrawPass(program, quad, {{"src", source}}, [] {});
}

}  // namespace zc
