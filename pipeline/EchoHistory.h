// The "hist" group: up to four past input frames at reduced size, captured at a fixed interval,
// offered to the main pass newest first with their ages.
#pragma once

#include "pipeline/FrameGeometry.h"
#include "pipeline/Passes.h"
#include "pipeline/RenderTarget.h"
#include "plugin/ffgl/ScreenQuad.h"
#include "plugin/ffgl/Shader.h"

namespace zc {

constexpr int kEchoSlots = 4;

// The slot echoTex<i> shows: the newest capture first; beyond the count the oldest repeats.
int echoSlot(int writePos, int frames, int i);

// What the echo capture reads of one frame.
struct EchoFrame {
  GLuint input = 0;  // the frame's current input
  Vec2 maxUV{1.0f, 1.0f};
  int viewportWidth = 16;
  int viewportHeight = 16;
  float interval = 0.1f;  // seconds between captures
  double hostTime = 0.0;
};

class EchoHistory {
 public:
  // Compiles the copy program when there are frames to keep.
  bool Initialise(int historyFrames, float historyScale);
  // Makes the slots for this viewport and captures when one is due. Leaves the framebuffer
  // bindings as it found them; the caller restores its viewport.
  void Run(const ffglex::FFGLScreenQuad& quad, const EchoFrame& frame);
  // The slots on units 9 to 12 as echoTex0..3 with echoAge and echoCount, for the bound program;
  // nothing while there are no slots.
  void Bind(ffglex::FFGLShader& program, double hostTime) const;
  void Unbind() const;
  void Release();

  int Width() const { return echoWidth; }
  int Height() const { return echoHeight; }
  int WritePos() const { return echoWritePos; }
  GLuint SlotTexture(int slot) const { return echoSlots[slot].GetTextureID(); }
  double CaptureTime(int slot) const { return captureTimes[slot]; }

 private:
  // True when the slots were (re)made this frame.
  bool ensureSlots(PassSize size);
  void capture(const ffglex::FFGLScreenQuad& quad, const EchoFrame& frame, bool reset);

  int frames = 0;
  float scale = 0.5f;
  ffglex::FFGLShader copyProgram;
  RenderTarget echoSlots[kEchoSlots];
  int echoWidth = 0;
  int echoHeight = 0;
  int echoWritePos = 0;
  double captureTimes[kEchoSlots] = {};
  double lastCapture = -1.0;
};

}  // namespace zc
