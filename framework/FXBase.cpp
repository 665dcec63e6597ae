#include "framework/FXBase.h"

#include "framework/ShaderAssembly.h"
#include "pipeline/FrameGeometry.h"
#include "plugin/ffgl/ScopedBindings.h"

namespace {
// The effect parameter that scales the effect's own relief shading.
constexpr char kVolumeParam[] = "Volume_3D";
}  // namespace

FXBase::FXBase() = default;
FXBase::~FXBase() = default;

float FXBase::ParamValue(const char* name, float fallback) const {
  const ffglqs::Param* param = FindParam(name);
  return param ? param->GetValue() : fallback;
}

FFResult FXBase::InitialiseGpu() {
  const zc::PreSizing preSizing{preScale, preMaxPixels, preFixedWidth, preFixedHeight};
  const bool ready =
      fields.Initialise(usesMotion, genericInertia) &&
      (!usesState || statePass.Initialise(EffectVertexShader(), PrefixFragmentText(stateText),
                                          stateScale, stateIterations)) &&
      (!usesPre ||
       prePass.Initialise(EffectVertexShader(), PrefixFragmentText(preText), preSizing)) &&
      echoHistory.Initialise(historyFrames, historyScale) && stabiliser.Initialise();
  if (!ready) return FF_FAIL;
  queueVariants();
  debris.BuildInBackground(
      background,
      zc::kDebrisPresets[zc::DebrisPresetIndex(zc::kMaterialAuto, autoMaterial)].mShape);
  return FF_SUCCESS;
}

// Only for speed: until one is ready the frame draws with the full effect program, which gives
// the same picture; one that fails is never drawn with. The default settings' variant first.
void FXBase::queueVariants() {
  const char* vertex = EffectVertexShader();
  if (FindParam(kVolumeParam)) {
    const std::string plain = zc::FoldUniform(
        PrefixFragmentText(flatText.empty() ? GetFragmentText() : flatText), kVolumeParam, "0.0");
    background.Add(plainShader, vertex, zc::FoldUniform(plain, "fxInertiaPre", "0.0"));
    if (!flatText.empty()) background.Add(flatShader, vertex, PrefixFragmentText(flatText));
    if (genericInertia)
      background.Add(plainPreShader, vertex, zc::FoldUniform(plain, "fxInertiaPre", "1.0"));
  } else if (!flatText.empty()) {
    background.Add(flatShader, vertex, PrefixFragmentText(flatText));
  }
}

ffglex::FFGLShader& FXBase::FrameShader() {
  chosenShader = &variantForFrame();
  return *chosenShader;
}

ffglex::FFGLShader& FXBase::variantForFrame() {
  if (ParamValue("Studio_3D", 0.0f) > 0.001f) return EffectShader();
  // Parameter values reach the shader as they are, so only an exact 0 matches the constant.
  const float volume = ParamValue(kVolumeParam, 1.0f);
  if (volume == 0.0f) {
    // Chosen before the frame sets a viewport of its own, so this is the host's, as the frame
    // guard read it: asking costs no query.
    GLint viewport[4];
    ffglex::CurrentViewport(viewport);
    // Each plain variant has the inertia pre-pass folded one way; the other way would draw
    // another picture, so it is never a stand-in for the one this size needs.
    ffglex::FFGLShader& plain =
        renderSizeAt(viewport[2], viewport[3]).inertiaPre ? plainPreShader : plainShader;
    if (plain.IsReady()) return plain;
  }
  return flatShader.IsReady() ? flatShader : EffectShader();
}

void FXBase::ReleaseGpu() {
  background.Clear();
  lastViewportSize[0] = 0;
  lastViewportSize[1] = 0;
  flatShader.FreeGLResources();
  plainShader.FreeGLResources();
  plainPreShader.FreeGLResources();
  lastMainProgram = 0;
  stabiliser.Release();
  fields.Release();
  echoHistory.Release();
  prePass.Release();
  statePass.Release();
  scaled.Release();
  perfLog.Release();
  debris.Release();
}

float FXBase::renderScale(int viewportWidth, int viewportHeight) const {
  const ffglqs::Param* option = FindParam("Render_Scale");
  return zc::renderScaleFor(option ? option->GetValue() : 0.0f, option != nullptr, viewportWidth,
                            viewportHeight);
}

FXBase::PipelineState FXBase::GetPipelineState() const {
  PipelineState state;
  state.fieldWidth = fields.Width();
  state.fieldHeight = fields.Height();
  state.maskWarm = fields.MaskWarmth();
  state.motionWarm = fields.MotionWarmth();
  state.physWarm = fields.PhysWarmth();
  state.stabWarm = stabiliser.Warmth();
  state.stabActive = stabiliser.Active();
  state.stabWidth = stabiliser.Width();
  state.stabHeight = stabiliser.Height();
  state.scaleWidth = scaled.Width();
  state.scaleHeight = scaled.Height();
  state.scaleTarget = scaled.Shared();
  state.maskFieldTexture = fields.MaskField();
  state.motionFieldTexture = fields.MotionField();
  state.physFieldTexture = fields.PhysField();
  state.inertiaTexture = fields.InertiaField();
  state.frameDt = fields.FrameDt();
  state.inertiaPre = lastInertiaPre;
  state.mainProgram = lastMainProgram;
  state.programsQueued = background.Size();
  state.debrisRan = lastDebris;
  state.debrisWidth = debris.LastWidth();
  state.debrisHeight = debris.LastHeight();
  state.debrisTarget = debris.PooledTarget();
  state.debrisClock = debris.Clock();
  state.debrisFrames = debris.FrameCount();
  for (int stage = 0; stage < 4; ++stage)
    state.debrisStageTextures[stage] = debris.StageTexture(stage);
  state.debrisAtlasTexture = debris.AtlasTexture();
  state.debrisLookComposite = debris.DrewLookComposite();
  return state;
}
