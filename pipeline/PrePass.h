// The "pre" group: the effect's fxPre drawn once per frame into a smaller float target, for the
// smooth, expensive part of an effect.
#pragma once

#include <string>

#include "pipeline/EffectPass.h"
#include "pipeline/FrameGeometry.h"
#include "plugin/ffgl/ScreenQuad.h"

namespace zc {

class PrePass {
 public:
  // Compiles the pre program from the effect's pre text, prefixed as the effect's own.
  bool Initialise(const char* vertexText, const std::string& fragmentText, const PreSizing& sizing);
  // Makes the target for this frame's sizes and draws it; nothing when it cannot be made.
  // Leaves the framebuffer bindings as it found them; the caller restores its viewport.
  void Run(const ffglex::FFGLScreenQuad& quad, const EffectPassFrame& frame);
  // The target on unit 4 as preTex with preTexel, for the bound program; nothing without one.
  void Bind(ffglex::FFGLShader& program) const;
  void Unbind() const;
  void Release();

  int Width() const { return preWidth; }
  int Height() const { return preHeight; }
  // 0 while there is no target.
  GLuint Texture() const { return preWidth > 0 ? preTarget.GetTextureID() : 0; }
  Vec2 Texel() const;
  GLenum Format() const { return preTarget.GetInternalFormat(); }

 private:
  bool ensureTarget(PassSize size);

  PreSizing sizing;
  ffglex::FFGLShader preProgram;
  RenderTarget preTarget;
  int preWidth = 0;
  int preHeight = 0;
};

}  // namespace zc
