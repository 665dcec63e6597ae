// The effect framework every effect of the family derives from: configuration switches, the
// effect's face to the SDK, and the frame composed of one component per group of passes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "debris/DebrisLayer.h"
#include "diagnostics/PerfLog.h"
#include "pipeline/EchoHistory.h"
#include "pipeline/FieldSet.h"
#include "pipeline/InputStabiliser.h"
#include "pipeline/PrePass.h"
#include "pipeline/ScaledOutput.h"
#include "pipeline/StatePass.h"
#include "plugin/ffgl/ProgramQueue.h"
#include "plugin/ffgl/QuickStart.h"

class FXBase : public ffglqs::Effect {
 public:
  FXBase();
  ~FXBase() override;

  FFResult InitialiseGpu() override;
  FFResult RenderFrame(const FFProcessOpenGL& frame) override;
  void ReleaseGpu() override;

  // Hooks for derived effects; no-ops here.
  virtual void BeforeEffectDraw() {}
  virtual void AfterEffectDraw() {}
  virtual void AfterAnalysis() {}
  virtual void BrandUniforms(GLuint /*effectProgram*/) {}
  virtual void AfterBrandDraw() {}

  // Configuration, readable by tests and tools.
  int GetAutoMaterial() const { return autoMaterial; }
  bool UsesMotion() const { return usesMotion; }
  bool FrameworkMotion() const { return frameworkMotion; }
  bool GenericInertia() const { return genericInertia; }
  bool UsesState() const { return usesState; }
  bool UsesPre() const { return usesPre; }
  int HistoryFrames() const { return historyFrames; }
  const std::string& GetPreText() const { return preText; }
  const std::string& GetStateText() const { return stateText; }
  // The effect text without the relief step (empty when the effect has no relief).
  const std::string& GetFlatText() const { return flatText; }

  // What the frame pipeline keeps between frames, for tests and tools.
  struct PipelineState {
    int fieldWidth = 0;
    int fieldHeight = 0;
    int maskWarm = 0;
    int motionWarm = 0;
    int physWarm = 0;
    int stabWarm = 0;
    bool stabActive = false;
    int stabWidth = 0;
    int stabHeight = 0;
    int scaleWidth = 0;
    int scaleHeight = 0;
    const zc::SharedTarget* scaleTarget = nullptr;
    GLuint maskFieldTexture = 0;
    GLuint motionFieldTexture = 0;
    GLuint physFieldTexture = 0;
    GLuint inertiaTexture = 0;
    float frameDt = 0.0f;
    bool inertiaPre = false;
    GLuint mainProgram = 0;
    std::size_t programsQueued = 0;  // variants and debris programs not built yet
    bool debrisRan = false;          // the last frame's main pass drew into the debris target
    int debrisWidth = 0;             // the debris size made last
    int debrisHeight = 0;
    const zc::SharedTarget* debrisTarget = nullptr;
    float debrisClock = 0.0f;
    std::uint32_t debrisFrames = 0;
    GLuint debrisStageTextures[4] = {};  // the current stage textures
    GLuint debrisAtlasTexture = 0;
    bool debrisLookComposite = false;  // the last composite was drawn by its look's own program
  };
  PipelineState GetPipelineState() const;
  const zc::EchoHistory& Echo() const { return echoHistory; }
  const zc::PrePass& Pre() const { return prePass; }
  const zc::StatePass& State() const { return statePass; }

 protected:
  // Registers the framework parameters, derives the switches and assembles the shader texts.
  // Called once, at the end of the concrete effect's constructor.
  void ConfigureEffect(const char* source, int make3D, int autoMaterialIndex, int defaultMask);
  void EnablePre(float scale = 0.5f, double maxPixels = 1036800.0, int fixedWidth = 0,
                 int fixedHeight = 0);
  void EnableState(float scale = 1.0f, int iterations = 1);
  void EnableHistory(int frames, float scale = 0.5f, float interval = 0.1f);

  // Value of a parameter by name, or fallback when the effect has no such parameter.
  float ParamValue(const char* name, float fallback) const;

  // Configuration block.
  int autoMaterial = 0;
  bool brandOverlay = false;
  bool usesMotion = false;
  bool usesState = false;
  bool usesPre = false;
  int historyFrames = 0;
  bool frameworkMotion = false;
  bool genericInertia = false;
  float preScale = 0.5f;
  double preMaxPixels = 1036800.0;
  int preFixedWidth = 0;
  int preFixedHeight = 0;
  float stateScale = 1.0f;
  int stateIterations = 1;
  float historyScale = 0.5f;
  float historyInterval = 0.1f;

 protected:
  ffglex::FFGLShader& FrameShader() override;

 private:
  struct FrameInput;
  bool beginFrame(const FFProcessOpenGL& frame, FrameInput& in);
  float renderScale(int viewportWidth, int viewportHeight) const;
  struct RenderSize {
    float scale = 1.0f;
    int width = 0;
    int height = 0;
    bool inertiaPre = false;
  };
  RenderSize renderSizeAt(int viewportWidth, int viewportHeight) const;
  void queueVariants();
  ffglex::FFGLShader& variantForFrame();
  void runStabiliser(FrameInput& in);
  void runFields(const FrameInput& in);
  zc::EffectPassFrame effectPassFrame(const FrameInput& in) const;
  void runHistory(const FrameInput& in);
  void chooseDestination(FrameInput& in);
  void runMainPass(const FrameInput& in);
  void runDebris(const FrameInput& in);
  void buildInBackground(const FrameInput& in);

  std::string preText;
  std::string stateText;
  std::string flatText;

  // The effect program without the relief step, drawn while Studio_3D leaves it out: a branch
  // not taken still costs its registers on a GPU and its full work on a software rasteriser.
  ffglex::FFGLShader flatShader;
  // The same with the effect's Volume_3D a constant 0, drawn while it is 0: the effect's own
  // relief shading folds away with it. One has the nine per-pixel inertia taps, the other, for
  // render sizes that make the inertia low-pass once per field texel, reads that instead.
  ffglex::FFGLShader plainShader;
  ffglex::FFGLShader plainPreShader;
  // The program chosen for this frame, which got its uniforms before the frame began.
  ffglex::FFGLShader* chosenShader = nullptr;
  GLuint lastMainProgram = 0;
  // The variants and the debris programs, built over the frames after the first at each size.
  ffglex::ProgramQueue background;
  GLint lastViewportSize[2] = {0, 0};

  // One component per group of the frame.
  zc::InputStabiliser stabiliser;
  zc::FieldSet fields;
  zc::EchoHistory echoHistory;
  zc::PrePass prePass;
  zc::StatePass statePass;
  zc::ScaledOutput scaled;
  zc::diagnostics::PerfLog perfLog;
  zc::DebrisLayer debris;

  bool lastInertiaPre = false;
  bool lastDebris = false;
  float beatCount = 0.0f;
  float lastPhase = 0.0f;
};
