// The "stab" group: smooths the input's alpha over time at the picture's size and, for effects
// with the framework's motion controls, keeps the motion reveal beside it. Its output holds only
// the picture, whatever margin the host's texture has.
#pragma once

#include "pipeline/Passes.h"
#include "pipeline/RenderTarget.h"
#include "plugin/ffgl/ScreenQuad.h"
#include "plugin/ffgl/Shader.h"

namespace zc {

// What the stabiliser reads of one frame.
struct StabiliserFrame {
  GLuint hostInput = 0;
  Vec2 maxUV{1.0f, 1.0f};  // the part of the host texture that holds the picture
  int inputWidth = 1;      // size of the picture, at least 1
  int inputHeight = 1;
  float scale = 1.0f;
  int renderWidth = 16;
  int renderHeight = 16;
  bool person = true;  // Scope absent or "Person"
  float edgeSmooth = 0.8f;
  float amin = 1.0f;
  bool revealWanted = false;
  float motionSens = 0.6f;
  float motionDecay = 0.92f;  // raw parameter value
  float frameDt = 1.0f / 60.0f;
};

class InputStabiliser {
 public:
  bool Initialise();
  // Runs the passes that the gating allows and returns what the rest of the frame reads as its
  // input: the stabilised picture, or the host's texture when the stabiliser did not run.
  // Leaves the framebuffer bindings as it found them; the caller restores its viewport.
  GLuint Run(const ffglex::FFGLScreenQuad& quad, const StabiliserFrame& frame);
  void Release();

  // The reveal's current element, 0 when there is none.
  GLuint RevealField() const;
  bool Active() const { return stabActive; }
  int Warmth() const { return stabWarm; }
  int Width() const { return stabWidth; }
  int Height() const { return stabHeight; }

 private:
  bool ensureStabPair(int width, int height);
  bool prepareReveal();
  void runReveal(const ffglex::FFGLScreenQuad& quad, const StabiliserFrame& frame);

  ffglex::FFGLShader stabiliserProgram;
  ffglex::FFGLShader revealProgram;
  bool revealFailed = false;
  RenderTarget stabPair[2];
  RenderTarget revealPair[2];
  int stabWidth = 0;
  int stabHeight = 0;
  int stabIndex = 0;
  int revealIndex = 0;
  int stabWarm = 2;
  int revealWarm = 2;
  bool stabActive = false;
  bool revealActive = false;
};

}  // namespace zc
