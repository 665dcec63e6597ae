// The frame of FXBase: the eight timed groups in order, each handed to its component.
#include <algorithm>
#include <cmath>
#include <optional>

#include "diagnostics/PassTimer.h"
#include "framework/FXBase.h"
#include "pipeline/FrameGeometry.h"
#include "pipeline/PingPong.h"
#include "plugin/ffgl/ScopedBindings.h"

using zc::diagnostics::PassTimerSlot;

namespace {
enum Slot { kStab, kFields, kHist, kPre, kState, kMain, kBlit, kDebris };

// Render sizes above this many pixels low-pass the inertia once per field texel.
constexpr double kInertiaPrePixels = 4000000.0;

// Binds a texture on a unit outside the scoped helpers, as the main pass's extra inputs are.
void BindExtraUnit(ffglex::FFGLShader& program, GLuint unit, const char* sampler, GLuint texture) {
  ffglex::BindTextureToUnit(unit, texture);
  program.Set(sampler, static_cast<int>(unit));
}

// The part of an input texture side that holds the picture. A host that reports an allocation
// smaller than the picture (or none) gets the picture's size, so maxUV never exceeds 1.
float VisibleFraction(FFUInt32 visible, FFUInt32 allocated) {
  return static_cast<float>(visible) / static_cast<float>(std::max({allocated, visible, 1u}));
}
}  // namespace

// Where the main pass draws.
enum class Destination { kDirect, kScaled, kDebris };

struct FXBase::FrameInput {
  GLuint current = 0;  // what every pass reads as inputTexture
  const FFTexture* host = nullptr;
  zc::Vec2 maxUV{1.0f, 1.0f};
  zc::Vec2 hostMaxUV{1.0f, 1.0f};  // the host texture's, whatever current is
  zc::Vec2 fieldTexel{zc::kFieldTexelX, 1.0f};
  GLint hostViewport[4] = {};
  float scale = 1.0f;
  int renderWidth = 16;
  int renderHeight = 16;
  bool inertiaPre = false;
  float maskMode = 0.0f;
  float lumaKey = 0.12f;
  float edgeSmooth = 0.8f;
  float amin = 1.0f;
  Destination destination = Destination::kDirect;
  int material = 0;  // the Material option's index
  float debrisAmount = 0.0f;
};

FFResult FXBase::RenderFrame(const FFProcessOpenGL& frame) {
  FrameInput in;
  if (!beginFrame(frame, in)) return FF_FAIL;

  PassTimerSlot(kStab);
  runStabiliser(in);
  zc::ApplyViewport(in.hostViewport);

  PassTimerSlot(kFields);
  runFields(in);
  zc::ApplyViewport(in.hostViewport);
  AfterAnalysis();

  PassTimerSlot(kHist);
  if (historyFrames > 0) {
    runHistory(in);
    zc::ApplyViewport(in.hostViewport);
  }

  PassTimerSlot(kPre);
  if (usesPre) {
    prePass.Run(Quad(), effectPassFrame(in));
    zc::ApplyViewport(in.hostViewport);
  }

  PassTimerSlot(kState);
  if (usesState) {
    statePass.Run(Quad(), effectPassFrame(in), {prePass.Texture(), prePass.Texel()});
    zc::ApplyViewport(in.hostViewport);
  }

  PassTimerSlot(kMain);
  chooseDestination(in);
  runMainPass(in);

  PassTimerSlot(kBlit);
  if (in.destination == Destination::kScaled) {
    zc::ApplyViewport(in.hostViewport);
    scaled.Blit(Quad());
  }

  PassTimerSlot(kDebris);
  if (in.destination == Destination::kDebris) runDebris(in);
  zc::diagnostics::PassTimerReport();
  perfLog.FrameEnd(in.hostViewport[2], in.hostViewport[3], in.scale);
  buildInBackground(in);
  return FF_SUCCESS;
}

// The first frame at a size makes its targets and the driver its first draws, so it builds
// nothing more; later frames build one queued program each.
void FXBase::buildInBackground(const FrameInput& in) {
  const bool newSize =
      lastViewportSize[0] != in.hostViewport[2] || lastViewportSize[1] != in.hostViewport[3];
  lastViewportSize[0] = in.hostViewport[2];
  lastViewportSize[1] = in.hostViewport[3];
  if (!newSize) background.Advance();
}

// Input check, field set, mask parameters, viewport and scale: what every group reads.
bool FXBase::beginFrame(const FFProcessOpenGL& frame, FrameInput& in) {
  in.host = frame.inputTextures[0];
  in.current = in.host->Handle;

  const FFViewport& viewport = GetViewport();
  const int fieldRows =
      zc::fieldHeight(static_cast<int>(viewport.width), static_cast<int>(viewport.height));
  if (!fields.Ensure(zc::kFieldWidth, fieldRows)) return false;
  in.fieldTexel = {zc::kFieldTexelX, 1.0f / static_cast<float>(fieldRows)};
  in.maxUV = {VisibleFraction(in.host->Width, in.host->HardwareWidth),
              VisibleFraction(in.host->Height, in.host->HardwareHeight)};
  in.hostMaxUV = in.maxUV;

  const ffglqs::Param* scope = FindParam("Scope");
  in.maskMode = ParamValue("Mask_Source", 0.0f);
  if (scope && scope->GetValue() < 0.5f) in.maskMode = 2.0f;
  in.lumaKey = ParamValue("Luma_Key", 0.12f);

  ffglex::CurrentViewport(in.hostViewport);
  perfLog.FrameStart();
  const RenderSize size = renderSizeAt(in.hostViewport[2], in.hostViewport[3]);
  in.scale = size.scale;
  in.renderWidth = size.width;
  in.renderHeight = size.height;
  in.inertiaPre = size.inertiaPre;
  lastInertiaPre = in.inertiaPre;
  return true;
}

FXBase::RenderSize FXBase::renderSizeAt(int viewportWidth, int viewportHeight) const {
  RenderSize size;
  size.scale = renderScale(viewportWidth, viewportHeight);
  size.width = zc::renderSide(viewportWidth, size.scale);
  size.height = zc::renderSide(viewportHeight, size.scale);
  size.inertiaPre =
      genericInertia &&
      static_cast<double>(size.width) * static_cast<double>(size.height) > kInertiaPrePixels;
  return size;
}

// Reads the edge smoothing for the stabiliser and the mask; from here on the stabilised picture,
// when there is one, replaces the host's input and its maxUV.
void FXBase::runStabiliser(FrameInput& in) {
  in.edgeSmooth = ParamValue("Edge_Smooth", 0.8f);
  in.amin = 1.0f - zc::PerFrame(0.9f * in.edgeSmooth, fields.FrameDt());
  zc::StabiliserFrame stab;
  stab.hostInput = in.host->Handle;
  stab.maxUV = in.maxUV;
  stab.inputWidth = static_cast<int>(std::max(1u, in.host->Width));
  stab.inputHeight = static_cast<int>(std::max(1u, in.host->Height));
  stab.scale = in.scale;
  stab.renderWidth = in.renderWidth;
  stab.renderHeight = in.renderHeight;
  const ffglqs::Param* scope = FindParam("Scope");
  stab.person = !scope || scope->GetValue() >= 0.5f;
  stab.edgeSmooth = in.edgeSmooth;
  stab.amin = in.amin;
  stab.revealWanted = frameworkMotion && ParamValue("Motion_Mode", 0.0f) > 0.5f &&
                      ParamValue("Motion", 1.0f) > 0.001f;
  if (stab.revealWanted) {
    stab.motionSens = ParamValue("Motion_Sens", 0.6f);
    stab.motionDecay = ParamValue("Motion_Decay", 0.92f);
  }
  stab.frameDt = fields.FrameDt();
  in.current = stabiliser.Run(Quad(), stab);
  // The stabilised picture fills its whole texture.
  if (in.current != in.host->Handle) in.maxUV = {1.0f, 1.0f};
}

void FXBase::runFields(const FrameInput& in) {
  zc::FieldFrame field;
  field.input = in.current;
  field.maxUV = in.maxUV;
  field.fieldTexel = in.fieldTexel;
  field.maskMode = in.maskMode;
  field.lumaKey = in.lumaKey;
  field.maskAmin = in.edgeSmooth > 0.001f ? in.amin : 1.0f;
  if (usesMotion) {
    field.motionSens = ParamValue("Motion_Sens", 0.5f);
    field.motionDecay = ParamValue("Motion_Decay", 0.9f);
  }
  field.hostTime = GetHostTime();
  field.inertia = ParamValue("Inertia", 1.0f);
  field.inertiaPre = in.inertiaPre;
  field.aspYX =
      static_cast<float>(in.hostViewport[3]) / static_cast<float>(std::max(1, in.hostViewport[2]));
  fields.Run(Quad(), field);
}

void FXBase::runHistory(const FrameInput& in) {
  const ffglqs::Param* delay = FindParam("Delay");
  const float delayValue = delay ? delay->GetValue() : 0.0f;
  zc::EchoFrame frame;
  frame.input = in.current;
  frame.maxUV = in.maxUV;
  frame.viewportWidth = in.hostViewport[2];
  frame.viewportHeight = in.hostViewport[3];
  frame.interval = zc::echoInterval(delay ? &delayValue : nullptr, historyInterval);
  frame.hostTime = GetHostTime();
  echoHistory.Run(Quad(), frame);
}

// What the pre and state passes read; their beatClock is the main pass's before its wrap test.
zc::EffectPassFrame FXBase::effectPassFrame(const FrameInput& in) const {
  zc::EffectPassFrame frame;
  frame.plugin = this;
  frame.input = in.current;
  frame.maxUV = in.maxUV;
  frame.hostInput = in.host->Handle;
  frame.hostMaxUV = in.hostMaxUV;
  frame.maskField = fields.MaskField();
  frame.fieldTexel = in.fieldTexel;
  frame.motionField = usesMotion ? fields.MotionField() : 0;
  frame.physField = fields.PhysField();
  frame.beatClock = beatCount + GetBarPhase();
  frame.viewportWidth = in.hostViewport[2];
  frame.viewportHeight = in.hostViewport[3];
  frame.renderWidth = in.renderWidth;
  frame.renderHeight = in.renderHeight;
  frame.renderScale = in.scale;
  frame.hostTime = GetHostTime();
  return frame;
}

// Debris is tried first: with debris on, the scale only sets the size the main pass renders at
// and the composite draws the output, so no blit follows.
void FXBase::chooseDestination(FrameInput& in) {
  in.material = static_cast<int>(std::lround(ParamValue("Material", 0.0f)));
  in.debrisAmount = ParamValue("Debris", 0.0f);
  lastDebris =
      zc::DebrisLayer::Wanted(in.material, in.debrisAmount) &&
      debris.PrepareDebris(in.renderWidth, in.renderHeight, in.hostViewport[2], in.hostViewport[3]);
  if (lastDebris)
    in.destination = Destination::kDebris;
  else if (in.scale < 0.999f && scaled.Acquire(in.renderWidth, in.renderHeight))
    in.destination = Destination::kScaled;
  else
    in.destination = Destination::kDirect;
  if (in.destination != Destination::kScaled) scaled.Skip();
}

void FXBase::runMainPass(const FrameInput& in) {
  const zc::RenderTarget* target = nullptr;
  if (in.destination == Destination::kScaled) target = &scaled.Target();
  if (in.destination == Destination::kDebris) target = &debris.Target();
  // The offscreen binding restores the host's framebuffers when the main pass ends.
  std::optional<ffglex::ScopedFBOBinding> offscreen;
  if (target) {
    offscreen.emplace(target->GetGLID());
    ffglex::SetViewport(0, 0, static_cast<GLsizei>(target->GetWidth()),
                        static_cast<GLsizei>(target->GetHeight()));
    ffglex::ClearToTransparent();
  } else {
    zc::ApplyViewport(in.hostViewport);
  }

  ffglex::FFGLShader& effect = chosenShader ? *chosenShader : FrameShader();
  chosenShader = nullptr;
  const GLuint program = effect.GetGLID();
  lastMainProgram = program;
  ffglex::UseProgram(program);
  {
    ffglex::ScopedSamplerActivation unit0(0);
    ffglex::Scoped2DTextureBinding input(in.current);
    effect.Set("inputTexture", 0);
    effect.Set("maxUV", in.maxUV.x, in.maxUV.y);
    effect.Set("fieldTexel", in.fieldTexel.x, in.fieldTexel.y);
    if (target)
      effect.Set("resolution", static_cast<float>(target->GetWidth()),
                 static_cast<float>(target->GetHeight()));
    ffglex::ScopedSamplerActivation unit1(1);
    ffglex::Scoped2DTextureBinding mask(fields.MaskField());
    effect.Set("maskField", 1);

    const float phase = GetBarPhase();
    if (lastPhase - 0.5f > phase) beatCount += 1.0f;
    lastPhase = phase;
    effect.Set("beatClock", beatCount + phase);

    if (usesMotion) BindExtraUnit(effect, 3, "motionField", fields.MotionField());
    BindExtraUnit(effect, 5, "physField", fields.PhysField());
    // Unit 2 carries the analysis passes' third input, so the host's binding there is known
    // already.
    BindExtraUnit(effect, 2, "hostInput", in.host->Handle);
    effect.Set("hostMaxUV", in.hostMaxUV.x, in.hostMaxUV.y);
    if (genericInertia) {
      if (in.inertiaPre) BindExtraUnit(effect, 15, "inertiaField", fields.InertiaField());
      effect.Set("fxInertiaPre", in.inertiaPre ? 1.0f : 0.0f);
    }
    const GLuint reveal = stabiliser.RevealField();
    if (frameworkMotion && reveal) BindExtraUnit(effect, 6, "revealField", reveal);
    echoHistory.Bind(effect, GetHostTime());
    statePass.Bind(effect);
    prePass.Bind(effect);

    if (brandOverlay) BrandUniforms(program);
    // The hooks see the pass's inputs on their units, as the draw will.
    ffglex::ApplyBindings();
    BeforeEffectDraw();
    Quad().Draw();
    AfterEffectDraw();
    if (brandOverlay) AfterBrandDraw();

    for (GLuint unit : {2u, 3u, 5u, 6u, 15u}) ffglex::ReleaseTextureUnit(unit);
    echoHistory.Unbind();
    statePass.Unbind();
    prePass.Unbind();
  }
  ffglex::UseProgram(0);
}

// The pieces advance and the composite draws the effect picture and the pieces into the host
// framebuffer at the host viewport.
void FXBase::runDebris(const FrameInput& in) {
  zc::DebrisFrame frame;
  frame.preset = zc::DebrisPresetIndex(in.material, autoMaterial);
  frame.amount = in.debrisAmount;
  frame.collide = ParamValue("Collide", 1.0f);
  frame.ground = ParamValue("Ground", 1.0f);
  frame.inertia = ParamValue("Inertia", 1.0f);
  frame.dt = fields.FrameDt();
  frame.maskField = fields.MaskField();
  frame.physField = fields.PhysField();
  frame.motionField = fields.MotionField();
  frame.usesMotion = usesMotion;
  std::copy_n(in.hostViewport, 4, frame.hostViewport);
  debris.Run(Quad(), frame);
}
