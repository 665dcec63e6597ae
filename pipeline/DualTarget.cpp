/*
 * Builds one framebuffer whose colour attachments 0 and 1 are the textures of two existing render
 * targets of equal size, with both set as draw buffers so one draw writes both. Initialise first
 * releases any earlier framebuffer, and releases again when the status is incomplete, so a failed
 * call leaves the object empty; the textures stay with their targets.
 */
#include "pipeline/DualTarget.h"

#include "plugin/ffgl/ContextNames.h"
#include "plugin/ffgl/ScopedBindings.h"

namespace zc {

bool DualTarget::Initialise(const RenderTarget& first, const RenderTarget& second) {
  Release();
  if (!first.Exists() || !second.Exists() || first.GetWidth() != second.GetWidth() ||
      first.GetHeight() != second.GetHeight())
    return false;
  glGenFramebuffers(1, &framebuffer);
  bool complete = false;
  {
    ffglex::ScopedFBOBinding bind(framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D,
                           first.GetTextureID(), 0);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT1, GL_TEXTURE_2D,
                           second.GetTextureID(), 0);
    const GLenum buffers[] = {GL_COLOR_ATTACHMENT0, GL_COLOR_ATTACHMENT1};
    // Both attachments must be listed as draw buffers, or a fragment shader's second output would
    // be discarded.
    glDrawBuffers(2, buffers);
    complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  }
  if (!complete) {
    Release();
    return false;
  }
  // The size is stored only after the completeness check, so a non-zero size always goes with an
  // existing framebuffer.
  width = first.GetWidth();
  height = first.GetHeight();
  return true;
}

void DualTarget::Release() {
  ffglex::ForgetFramebuffer(framebuffer);
  ffglex::DeleteGlName(ffglex::GlNameKind::Framebuffer, framebuffer);
  framebuffer = 0;
  width = 0;
  height = 0;
}

}  // namespace zc
