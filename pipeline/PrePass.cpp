/*
 * Draws the pre program once per frame into a float target sized by preSize, then hands that
 * texture and its texel size to later programs on unit 4. Initialise must come before Run. Run
 * remakes the target only when the size changes. A preWidth of 0 marks no target, or a failed one,
 * and makes Bind and Unbind do nothing.
 */
#include "pipeline/PrePass.h"

namespace zc {

namespace {
constexpr GLuint kPreUnit = 4;
}  // namespace

bool PrePass::Initialise(const char* vertexText, const std::string& fragmentText,
                         const PreSizing& preSizing) {
  sizing = preSizing;
  return preProgram.Compile(vertexText, fragmentText.c_str());
}

bool PrePass::ensureTarget(PassSize size) {
  // Keeps the target when the size is unchanged and it still exists, so most frames allocate
  // nothing.
  if (size.width == preWidth && size.height == preHeight && preTarget.Exists()) return true;
  preTarget.Release();
  // A fixed size asks for exact values, so it gets full float precision.
  const GLenum format = sizing.fixedWidth > 0 ? GL_RGBA32F : GL_RGBA16F;
  const bool made = preTarget.Initialise(static_cast<GLuint>(size.width),
                                         static_cast<GLuint>(size.height), format);
  // A failed make records 0 x 0, which Texel, Bind, Unbind and Texture all read as no target.
  preWidth = made ? size.width : 0;
  preHeight = made ? size.height : 0;
  return made;
}

void PrePass::Run(const ffglex::FFGLScreenQuad& quad, const EffectPassFrame& frame) {
  const PassSize size = preSize(frame.renderWidth, frame.renderHeight, frame.viewportHeight,
                                frame.renderScale, sizing);
  if (!ensureTarget(size)) return;
  EffectPassScope scope(preProgram, preTarget, frame, static_cast<float>(frame.renderWidth),
                        static_cast<float>(frame.renderHeight));
  const Vec2 texel = Texel();
  preProgram.Set("preTexel", texel.x, texel.y);
  quad.Draw();
}

Vec2 PrePass::Texel() const {
  // Avoids dividing by zero; a 320 x 180 target gives (1/320, 1/180).
  if (preWidth == 0) return {0.0f, 0.0f};
  return {1.0f / static_cast<float>(preWidth), 1.0f / static_cast<float>(preHeight)};
}

void PrePass::Bind(ffglex::FFGLShader& program) const {
  // Without a target, preTex and preTexel are left unset rather than pointed at an empty unit.
  if (preWidth == 0) return;
  BindUnit(kPreUnit, preTarget.GetTextureID());
  program.Set("preTex", static_cast<int>(kPreUnit));
  const Vec2 texel = Texel();
  program.Set("preTexel", texel.x, texel.y);
}

void PrePass::Unbind() const {
  if (preWidth == 0) return;
  BindUnit(kPreUnit, 0);
}

void PrePass::Release() {
  preProgram.FreeGLResources();
  preTarget.Release();
  preWidth = 0;
  preHeight = 0;
}

}  // namespace zc
