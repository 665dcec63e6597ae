// The "state" group: the effect's fxState drawn one or more times per frame into a float
// ping-pong pair that persists between frames, the effect's memory.
#pragma once

#include <string>

#include "pipeline/EffectPass.h"
#include "pipeline/FrameGeometry.h"
#include "plugin/ffgl/ScreenQuad.h"

namespace zc {

// The pre target as the state pass reads it; texture 0 when there is none.
struct PreInput {
  GLuint texture = 0;
  Vec2 texel{0.0f, 0.0f};
};

class StatePass {
 public:
  // Compiles the state program from the effect's state text, prefixed as the effect's own.
  bool Initialise(const char* vertexText, const std::string& fragmentText, float stateScale,
                  int stateIterations);
  // Makes the pair for this viewport, advances the state clock and draws the iterations, each
  // reading the one before. Leaves the framebuffer bindings as it found them; the caller
  // restores its viewport.
  void Run(const ffglex::FFGLScreenQuad& quad, const EffectPassFrame& frame, PreInput pre);
  // The latest state on unit 8 as stateTex with stateTexel and stateDt, for the bound program;
  // nothing without a pair.
  void Bind(ffglex::FFGLShader& program) const;
  void Unbind() const;
  void Release();

  int Width() const { return stateWidth; }
  int Height() const { return stateHeight; }
  float StateDt() const { return stateDt; }
  // The latest state; 0 while there is no pair.
  GLuint Texture() const { return stateWidth > 0 ? statePair[stateIndex].GetTextureID() : 0; }

 private:
  // True when the pair was (re)made this frame.
  bool ensurePair(PassSize size);
  void draw(const ffglex::FFGLScreenQuad& quad, const EffectPassFrame& frame, PreInput pre,
            int iteration);
  Vec2 texel() const;

  float scale = 1.0f;
  int iterations = 1;
  ffglex::FFGLShader stateProgram;
  RenderTarget statePair[2];
  int stateIndex = 0;
  int stateWidth = 0;
  int stateHeight = 0;
  double stateClock = -1.0;
  float stateDt = 1.0f / 60.0f;
};

}  // namespace zc
