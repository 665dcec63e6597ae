#include "framework/FXBase.h"

#include "pipeline/FrameGeometry.h"
#include "pipeline/Passes.h"

FXBase::FXBase() = default;
FXBase::~FXBase() = default;

float FXBase::ParamValue(const char* name, float fallback) const {
  const ffglqs::Param* param = FindParam(name);
  return param ? param->GetValue() : fallback;
}

FFResult FXBase::InitialiseGpu() {
  using zc::CompilePassProgram;
  const bool ready =
      CompilePassProgram(maskFieldProgram, zc::MaskDownsampleText()) &&
      CompilePassProgram(maskBlurProgram, zc::MaskBlurText()) &&
      (!usesMotion || CompilePassProgram(motionProgram, zc::MotionText())) &&
      (!usesState || stateProgram.Compile(EffectVertexShader(), PrefixFragmentText(stateText))) &&
      (!usesPre || preProgram.Compile(EffectVertexShader(), PrefixFragmentText(preText))) &&
      CompilePassProgram(physicsProgram, zc::PhysicsText()) &&
      CompilePassProgram(stabiliserProgram, zc::StabiliserText()) &&
      CompilePassProgram(maskSmoothProgram, zc::MaskSmoothText()) &&
      (!genericInertia || CompilePassProgram(inertiaProgram, zc::InertiaText()));
  return ready ? FF_SUCCESS : FF_FAIL;
}

void FXBase::ReleaseGpu() {
  for (ffglex::FFGLShader* program :
       {&maskFieldProgram, &maskBlurProgram, &motionProgram, &stateProgram, &preProgram,
        &physicsProgram, &stabiliserProgram, &maskSmoothProgram, &inertiaProgram, &revealProgram,
        &copyProgram})
    program->FreeGLResources();
  for (zc::RenderTarget* target :
       {&maskWorkTarget, &maskScratchTarget, &maskFieldPair[0], &maskFieldPair[1],
        &motionFieldPair[0], &motionFieldPair[1], &physFieldPair[0], &physFieldPair[1],
        &physSpringPair[0], &physSpringPair[1], &inertiaTarget, &stabPair[0], &stabPair[1],
        &revealPair[0], &revealPair[1]})
    target->Release();
  zc::releaseSharedTarget(scaleTarget);
  fieldWidth = 0;
  fieldHeightMade = 0;
  stabWidth = 0;
  stabHeight = 0;
  scaleWidth = 0;
  scaleHeight = 0;
  stabActive = false;
  revealActive = false;
  revealFailed = false;
  copyFailed = false;
}

float FXBase::renderScale(int viewportWidth, int viewportHeight) const {
  const ffglqs::Param* option = FindParam("Render_Scale");
  return zc::renderScaleFor(option ? option->GetValue() : 0.0f, option != nullptr, viewportWidth,
                            viewportHeight);
}

FXBase::PipelineState FXBase::GetPipelineState() const {
  PipelineState state;
  state.fieldWidth = fieldWidth;
  state.fieldHeight = fieldHeightMade;
  state.maskWarm = maskWarm;
  state.motionWarm = motionWarm;
  state.physWarm = physWarm;
  state.stabWarm = stabWarm;
  state.stabActive = stabActive;
  state.stabWidth = stabWidth;
  state.stabHeight = stabHeight;
  state.scaleWidth = scaleWidth;
  state.scaleHeight = scaleHeight;
  state.scaleTarget = scaleTarget;
  state.maskFieldTexture = maskFieldPair[maskIndex].GetTextureID();
  state.motionFieldTexture = motionFieldPair[motionIndex].GetTextureID();
  state.physFieldTexture = physFieldPair[physIndex].GetTextureID();
  state.inertiaTexture = inertiaTarget.GetTextureID();
  state.frameDt = frameDt;
  state.inertiaPre = lastInertiaPre;
  return state;
}
