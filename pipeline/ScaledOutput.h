// The "blit" group and its target: a reduced-size picture in a pooled target, scaled up into
// the host framebuffer.
#pragma once

#include "pipeline/RenderTarget.h"
#include "plugin/ffgl/ScreenQuad.h"
#include "plugin/ffgl/Shader.h"

namespace zc {

class ScaledOutput {
 public:
  // Compiles the copy program on first need (latched on failure) and acquires the pooled target
  // of this size. False means this frame renders direct; the recorded size is then 0 x 0.
  bool Acquire(int renderWidth, int renderHeight);
  // The pooled target acquired for this frame.
  const RenderTarget& Target() const { return scaleTarget->target; }
  // Draws the target over the framebuffer and viewport currently bound.
  void Blit(const ffglex::FFGLScreenQuad& quad);
  // Records that this frame does not render scaled.
  void Skip();
  void Release();

  bool Scaled() const { return scaleWidth > 0; }
  int Width() const { return scaleWidth; }
  int Height() const { return scaleHeight; }
  const SharedTarget* Shared() const { return scaleTarget; }

 private:
  ffglex::FFGLShader copyProgram;
  bool copyFailed = false;
  SharedTarget* scaleTarget = nullptr;
  int scaleWidth = 0;
  int scaleHeight = 0;
};

}  // namespace zc
