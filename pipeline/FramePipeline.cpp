// The per-frame sequence of passes of FXBase.
#include <algorithm>
#include <cmath>
#include <optional>

#include "diagnostics/PassTimer.h"
#include "framework/FXBase.h"
#include "pipeline/FrameGeometry.h"
#include "pipeline/Passes.h"
#include "plugin/ffgl/ScopedBindings.h"

using zc::diagnostics::PassTimerSlot;

namespace {
// Indices passed to PassTimerSlot in frame order; kHist, kPre and kState are marked back to back
// with no pass between them.
enum Slot { kStab, kFields, kHist, kPre, kState, kMain, kBlit, kDebris };

// Render sizes above this many pixels low-pass the inertia once per field texel.
constexpr double kInertiaPrePixels = 4000000.0;

// With CountDown called after each use, a counter set to 2 yields 0, 0, then 1 from the third use
// on.
float Warm(int counter) {
  return counter < 1 ? 1.0f : 0.0f;
}
void CountDown(int& counter) {
  if (counter > 0) --counter;
}

void ApplyViewport(const GLint viewport[4]) {
  glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
}

// Transparent black over the whole target; the caller restores its viewport.
void Clear(const zc::RenderTarget& target) {
  ffglex::ScopedFBOBinding bind(target.GetGLID());
  glViewport(0, 0, static_cast<GLsizei>(target.GetWidth()),
             static_cast<GLsizei>(target.GetHeight()));
  glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
  glClear(GL_COLOR_BUFFER_BIT);
}

// A new ping-pong pair of picture targets, cleared: the stabiliser keeps earlier colour where
// alpha vanishes and the reveal keeps its history, so neither may start from undefined texels.
bool MakeClearedPair(zc::RenderTarget (&pair)[2], int width, int height) {
  for (zc::RenderTarget& target : pair) {
    target.Release();
    if (!target.Initialise(static_cast<GLuint>(width), static_cast<GLuint>(height), GL_RGBA8)) {
      // On a failure both elements are released, so the pair is never left half made.
      for (zc::RenderTarget& made : pair) made.Release();
      return false;
    }
    Clear(target);
  }
  return true;
}

// Binds a texture on a unit outside the scoped helpers, as the main pass's extra inputs are.
void BindExtraUnit(GLuint program, GLuint unit, const char* sampler, GLuint texture) {
  glActiveTexture(GL_TEXTURE0 + unit);
  glBindTexture(GL_TEXTURE_2D, texture);
  glUniform1i(glGetUniformLocation(program, sampler), static_cast<GLint>(unit));
}

void UnbindExtraUnit(GLuint unit) {
  glActiveTexture(GL_TEXTURE0 + unit);
  glBindTexture(GL_TEXTURE_2D, 0);
}

// The part of an input texture side that holds the picture. A host that reports an allocation
// smaller than the picture (or none) gets the picture's size, so maxUV never exceeds 1.
float VisibleFraction(FFUInt32 visible, FFUInt32 allocated) {
  // Example: a 1920-wide picture in a 2048-wide allocation gives 0.9375; an allocation reported as
  // 0 or 1800 gives 1.
  return static_cast<float>(visible) / static_cast<float>(std::max({allocated, visible, 1u}));
}

// Frame-rate-independent retention: a per-1/60-s factor raised to 60 × the step.
float PerFrame(float retention, float frameDt) {
  // Example: retention 0.9 at a 1/120 s step gives 0.9^0.5 ≈ 0.949, so two such frames match one
  // frame of 1/60 s.
  return std::pow(retention, 60.0f * frameDt);
}
}  // namespace

struct FXBase::FrameInput {
  GLuint current = 0;  // what every pass reads as inputTexture
  const FFTexture* host = nullptr;
  zc::Vec2 maxUV{1.0f, 1.0f};
  zc::Vec2 fieldTexel{zc::kFieldTexelX, 1.0f};
  // Read once at the start of the frame and put back after each offscreen group.
  GLint hostViewport[4] = {};
  float scale = 1.0f;
  int renderWidth = 16;
  int renderHeight = 16;
  bool inertiaPre = false;
  float maskMode = 0.0f;
  float lumaKey = 0.12f;
  float edgeSmooth = 0.8f;
  // Set as 1 minus the per-frame retention; e.g. Edge_Smooth 0.8 at 1/60 s gives 1 − 0.72 = 0.28.
  float amin = 1.0f;
};

// Returns at once when every field target exists at this size. Otherwise it remakes them all,
// clears the physics and motion pairs, and restarts their warm-up and the field clock.
bool FXBase::ensureFieldTargets(int width, int height) {
  const bool motionReady =
      !usesMotion || (motionFieldPair[0].Exists() && motionFieldPair[1].Exists());
  const bool inertiaReady = !genericInertia || inertiaTarget.Exists();
  if (width == fieldWidth && height == fieldHeightMade && maskWorkTarget.Exists() &&
      maskScratchTarget.Exists() && maskFieldPair[0].Exists() && maskFieldPair[1].Exists() &&
      physFieldPair[0].Exists() && physFieldPair[1].Exists() && physSpringPair[0].Exists() &&
      physSpringPair[1].Exists() && motionReady && inertiaReady)
    return true;

  const auto w = static_cast<GLuint>(width);
  const auto h = static_cast<GLuint>(height);
  auto remake = [w, h](zc::RenderTarget& target) {
    target.Release();
    return target.Initialise(w, h, GL_RGBA16F);
  };
  GLint callerViewport[4];
  glGetIntegerv(GL_VIEWPORT, callerViewport);

  if (!remake(maskWorkTarget) || !remake(maskScratchTarget) || !remake(maskFieldPair[0]) ||
      !remake(maskFieldPair[1]))
    return false;
  fieldWidth = width;
  fieldHeightMade = height;
  maskWarm = 2;

  if (usesMotion) {
    for (zc::RenderTarget& target : motionFieldPair) {
      if (!remake(target)) return false;
      // Clear sets each target's viewport, so the caller's viewport is put back after the loop.
      Clear(target);
    }
    ApplyViewport(callerViewport);
    motionWarm = 2;
  }
  for (int element = 0; element < 2; ++element) {
    if (!remake(physFieldPair[element]) || !remake(physSpringPair[element])) return false;
    // The inertia target is remade once, alongside the first physics element.
    if (element == 0 && genericInertia && !remake(inertiaTarget)) return false;
    Clear(physFieldPair[element]);
    Clear(physSpringPair[element]);
  }
  ApplyViewport(callerViewport);
  physWarm = 2;
  fieldClock = -1.0;
  return true;
}

FFResult FXBase::RenderFrame(const FFProcessOpenGL& frame) {
  // Without a first input texture there is nothing to read, so the frame fails before any target
  // is made.
  if (frame.numInputTextures == 0 || !frame.inputTextures || !frame.inputTextures[0])
    return FF_FAIL;
  FrameInput in;
  in.host = frame.inputTextures[0];
  in.current = in.host->Handle;

  const FFViewport& viewport = GetViewport();
  // The field grid follows the plugin's viewport, while the render size below comes from the GL
  // viewport the host left bound.
  const int fieldRows =
      zc::fieldHeight(static_cast<int>(viewport.width), static_cast<int>(viewport.height));
  if (!ensureFieldTargets(zc::kFieldWidth, fieldRows)) return FF_FAIL;
  in.fieldTexel = {zc::kFieldTexelX, 1.0f / static_cast<float>(fieldRows)};
  in.maxUV = {VisibleFraction(in.host->Width, in.host->HardwareWidth),
              VisibleFraction(in.host->Height, in.host->HardwareHeight)};

  const ffglqs::Param* scope = FindParam("Scope");
  in.maskMode = ParamValue("Mask_Source", 0.0f);
  // A Scope below 0.5 forces mask mode 2, whatever Mask_Source says.
  if (scope && scope->GetValue() < 0.5f) in.maskMode = 2.0f;
  in.lumaKey = ParamValue("Luma_Key", 0.12f);

  glGetIntegerv(GL_VIEWPORT, in.hostViewport);
  in.scale = renderScale(in.hostViewport[2], in.hostViewport[3]);
  in.renderWidth = zc::renderSide(in.hostViewport[2], in.scale);
  in.renderHeight = zc::renderSide(in.hostViewport[3], in.scale);
  // Example: a 2560 × 1600 render is 4,096,000 pixels, above the threshold, so the inertia is
  // low-passed in the field passes and bound for the main pass.
  in.inertiaPre =
      genericInertia && static_cast<double>(in.renderWidth) * static_cast<double>(in.renderHeight) >
                            kInertiaPrePixels;
  lastInertiaPre = in.inertiaPre;

  PassTimerSlot(kStab);
  in.edgeSmooth = ParamValue("Edge_Smooth", 0.8f);
  // Uses the previous frame's step, since frameDt is updated only later, in the field passes.
  in.amin = 1.0f - PerFrame(0.9f * in.edgeSmooth, frameDt);
  // From here on, every pass reads the stabilised picture when the stabiliser ran, and the host
  // texture otherwise.
  in.current = runStabiliser(in);

  PassTimerSlot(kFields);
  runFieldPasses(in);
  // The field passes set their own viewports, so the host's viewport is restored before
  // AfterAnalysis and the main pass.
  ApplyViewport(in.hostViewport);
  AfterAnalysis();

  PassTimerSlot(kHist);
  PassTimerSlot(kPre);
  PassTimerSlot(kState);

  PassTimerSlot(kMain);
  runMainPass(in);

  PassTimerSlot(kBlit);
  // scaleWidth was set by runMainPass, so the copy runs only when the main pass drew offscreen.
  if (scaleWidth > 0) runBlit(in);

  // Debris pieces come with the debris layer; until then the main pass never renders for them.
  PassTimerSlot(kDebris);
  zc::diagnostics::PassTimerReport();
  return FF_SUCCESS;
}

GLuint FXBase::runStabiliser(const FrameInput& in) {
  const ffglqs::Param* scope = FindParam("Scope");
  // Without a Scope parameter the effect counts as person-scoped.
  const bool person = !scope || scope->GetValue() >= 0.5f;
  const bool wanted = frameworkMotion && ParamValue("Motion_Mode", 0.0f) > 0.5f &&
                      ParamValue("Motion", 1.0f) > 0.001f;
  // With neither smoothing nor reveal wanted, both stages go inactive and the input passes
  // through; reactivating them restarts their warm-up.
  if (!((person && in.edgeSmooth > 0.001f) || wanted)) {
    stabActive = false;
    revealActive = false;
    return in.current;
  }
  if (!stabActive) {
    stabWarm = 2;
    revealWarm = 2;
  }
  if (wanted && !revealActive) revealWarm = 2;
  stabActive = true;
  revealActive = wanted;

  // Sized from the host allocation, capped by the render size when the main pass is scaled down;
  // e.g. a 3840 allocation with a 1920 render gives 1920.
  int width = static_cast<int>(std::max(1u, in.host->HardwareWidth));
  int height = static_cast<int>(std::max(1u, in.host->HardwareHeight));
  if (in.scale < 0.999f) {
    width = std::min(width, in.renderWidth);
    height = std::min(height, in.renderHeight);
  }
  if (width != stabWidth || height != stabHeight || !stabPair[0].Exists() ||
      !stabPair[1].Exists()) {
    // A new size drops the reveal pair too; prepareReveal remakes it at the new stabiliser size.
    for (zc::RenderTarget& target : revealPair) target.Release();
    stabWidth = width;
    stabHeight = height;
    stabWarm = 2;
    revealWarm = 2;
    if (!MakeClearedPair(stabPair, width, height)) {
      ApplyViewport(in.hostViewport);
      return in.current;
    }
  }
  const bool reveal = wanted && prepareReveal();

  // Writes the other stabiliser element from the host texture and the previous output; after the
  // flip, stabIndex names the new picture.
  zc::RunStabiliser(stabiliserProgram, Quad(), stabPair[stabIndex ^ 1], in.host->Handle,
                    stabPair[stabIndex].GetTextureID(), in.amin, Warm(stabWarm));
  stabIndex ^= 1;
  CountDown(stabWarm);

  if (reveal) {
    const float sens = ParamValue("Motion_Sens", 0.6f);
    const float decay =
        PerFrame(std::clamp(ParamValue("Motion_Decay", 0.92f), 0.0f, 0.999f), frameDt);
    // Reveal counts as warm only once both the reveal and the stabiliser are past warm-up, since
    // it reads the two latest stabiliser outputs.
    const float warm = revealWarm < 1 && stabWarm < 1 ? 1.0f : 0.0f;
    // Reads the new and previous stabiliser pictures and the current reveal element. The sixth
    // value is 0.14 − 0.11 × Motion_Sens, e.g. 0.074 at the default 0.6.
    zc::RunReveal(revealProgram, Quad(), revealPair[revealIndex ^ 1],
                  stabPair[stabIndex].GetTextureID(), stabPair[stabIndex ^ 1].GetTextureID(),
                  revealPair[revealIndex].GetTextureID(),
                  {1.0f / static_cast<float>(stabWidth), 1.0f / static_cast<float>(stabHeight)},
                  0.14f - 0.11f * sens, decay, warm);
    revealIndex ^= 1;
    CountDown(revealWarm);
  }
  ApplyViewport(in.hostViewport);
  return stabPair[stabIndex].GetTextureID();
}

bool FXBase::prepareReveal() {
  // A failed compile sets revealFailed, so the compile is not retried each frame and the reveal
  // stays off.
  if (!revealProgram.IsReady() && !revealFailed &&
      !zc::CompilePassProgram(revealProgram, zc::RevealText()))
    revealFailed = true;
  if (!revealProgram.IsReady()) return false;
  if (revealPair[0].Exists() && revealPair[1].Exists()) return true;
  revealWarm = 2;
  return MakeClearedPair(revealPair, stabWidth, stabHeight);
}

void FXBase::runFieldPasses(const FrameInput& in) {
  const ffglex::FFGLScreenQuad& quad = Quad();
  zc::RunMaskDownsample(maskFieldProgram, quad, maskWorkTarget, in.current, in.maxUV, in.fieldTexel,
                        in.maskMode, in.lumaKey);
  zc::RunMaskBlur(maskBlurProgram, quad, maskScratchTarget, maskWorkTarget.GetTextureID(),
                  {zc::kFieldTexelX, 0.0f}, 0.0f);
  zc::RunMaskBlur(maskBlurProgram, quad, maskWorkTarget, maskScratchTarget.GetTextureID(),
                  {0.0f, in.fieldTexel.y}, 1.0f);
  // With Edge_Smooth at or below 0.001, 1 is passed in place of amin.
  zc::RunMaskSmoothing(maskSmoothProgram, quad, maskFieldPair[maskIndex ^ 1],
                       maskWorkTarget.GetTextureID(), maskFieldPair[maskIndex].GetTextureID(),
                       in.edgeSmooth > 0.001f ? in.amin : 1.0f, Warm(maskWarm));
  maskIndex ^= 1;
  CountDown(maskWarm);

  if (usesMotion) {
    const float sens = ParamValue("Motion_Sens", 0.5f);
    const float decay =
        PerFrame(std::clamp(ParamValue("Motion_Decay", 0.9f), 0.0f, 0.999f), frameDt);
    zc::RunMotion(motionProgram, quad, motionFieldPair[motionIndex ^ 1], in.current,
                  motionFieldPair[motionIndex].GetTextureID(), in.maxUV, in.fieldTexel, sens, decay,
                  Warm(motionWarm));
    motionIndex ^= 1;
    CountDown(motionWarm);
  }

  // Updated after the mask and motion passes, which therefore used the previous frame's step.
  const double now = GetHostTime();
  frameDt = zc::frameStep(fieldClock, now);
  fieldClock = now;

  const float inertia = ParamValue("Inertia", 1.0f);
  const GLuint field = maskFieldPair[maskIndex].GetTextureID();
  const GLuint phys = physFieldPair[physIndex].GetTextureID();
  const GLuint spring = physSpringPair[physIndex].GetTextureID();
  // Two draws of the same program, differing in the last value (0, then 1), write the spring and
  // physics elements. Both draws read the same current pair before the flip.
  zc::RunPhysicsStage(physicsProgram, quad, physSpringPair[physIndex ^ 1], field, phys, spring,
                      in.fieldTexel, frameDt, Warm(physWarm), inertia, 0.0f);
  zc::RunPhysicsStage(physicsProgram, quad, physFieldPair[physIndex ^ 1], field, phys, spring,
                      in.fieldTexel, frameDt, Warm(physWarm), inertia, 1.0f);
  physIndex ^= 1;
  CountDown(physWarm);

  if (in.inertiaPre && inertia > 0.0f && inertiaTarget.Exists()) {
    const float aspYX = static_cast<float>(in.hostViewport[3]) /
                        static_cast<float>(std::max(1, in.hostViewport[2]));
    zc::RunInertiaLowPass(inertiaProgram, quad, inertiaTarget,
                          physFieldPair[physIndex].GetTextureID(), aspYX);
  }
}

bool FXBase::chooseScaledMode(const FrameInput& in) {
  // At full scale the main pass draws straight to the host, and no scale target is acquired.
  if (in.scale >= 0.999f) return false;
  // copyFailed stops the compile from being retried each frame once it has failed.
  if (!copyProgram.IsReady() && !copyFailed && !zc::CompilePassProgram(copyProgram, zc::CopyText()))
    copyFailed = true;
  return copyProgram.IsReady() &&
         zc::acquireSharedTarget(scaleTarget, static_cast<unsigned>(in.renderWidth),
                                 static_cast<unsigned>(in.renderHeight));
}

void FXBase::runMainPass(const FrameInput& in) {
  const bool scaled = chooseScaledMode(in);
  // Zero sizes mark the unscaled path for the blit check in RenderFrame.
  scaleWidth = scaled ? in.renderWidth : 0;
  scaleHeight = scaled ? in.renderHeight : 0;
  // The offscreen binding restores the host's framebuffers when the main pass ends.
  std::optional<ffglex::ScopedFBOBinding> offscreen;
  if (scaled) {
    offscreen.emplace(scaleTarget->target.GetGLID());
    glViewport(0, 0, in.renderWidth, in.renderHeight);
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT);
  } else {
    ApplyViewport(in.hostViewport);
  }

  ffglex::FFGLShader& effect = EffectShader();
  const GLuint program = effect.GetGLID();
  glUseProgram(program);
  {
    ffglex::ScopedSamplerActivation unit0(0);
    ffglex::Scoped2DTextureBinding input(in.current);
    effect.Set("inputTexture", 0);
    effect.Set("maxUV", in.maxUV.x, in.maxUV.y);
    effect.Set("fieldTexel", in.fieldTexel.x, in.fieldTexel.y);
    if (scaled)
      effect.Set("resolution", static_cast<float>(in.renderWidth),
                 static_cast<float>(in.renderHeight));
    ffglex::ScopedSamplerActivation unit1(1);
    ffglex::Scoped2DTextureBinding mask(maskFieldPair[maskIndex].GetTextureID());
    effect.Set("maskField", 1);

    const float phase = GetBarPhase();
    // A bar phase that drops by more than 0.5 counts as a new bar; e.g. 0.95 followed by 0.05 adds
    // one to beatCount.
    if (lastPhase - 0.5f > phase) beatCount += 1.0f;
    lastPhase = phase;
    effect.Set("beatClock", beatCount + phase);

    if (usesMotion)
      BindExtraUnit(program, 3, "motionField", motionFieldPair[motionIndex].GetTextureID());
    BindExtraUnit(program, 5, "physField", physFieldPair[physIndex].GetTextureID());
    if (genericInertia) {
      // The inertia field is bound on unit 15 only for large renders; fxInertiaPre carries the
      // same choice as 1 or 0.
      if (in.inertiaPre) BindExtraUnit(program, 15, "inertiaField", inertiaTarget.GetTextureID());
      effect.Set("fxInertiaPre", in.inertiaPre ? 1.0f : 0.0f);
    }
    const bool reveal = frameworkMotion && revealPair[revealIndex].Exists();
    if (reveal) BindExtraUnit(program, 6, "revealField", revealPair[revealIndex].GetTextureID());

    if (brandOverlay) BrandUniforms(program);
    BeforeEffectDraw();
    Quad().Draw();
    AfterEffectDraw();
    if (brandOverlay) AfterBrandDraw();

    // All four extra units are unbound, even those not bound this frame.
    for (GLuint unit : {3u, 5u, 6u, 15u}) UnbindExtraUnit(unit);
  }
  glUseProgram(0);
}

void FXBase::runBlit(const FrameInput& in) {
  ApplyViewport(in.hostViewport);
  // Draws the scaled render into the host framebuffer, which the offscreen binding restored when
  // runMainPass ended.
  zc::RunCopy(copyProgram, Quad(), scaleTarget->target.GetTextureID());
}
