// One framebuffer that draws into the colour textures of two targets of one size at once, so a
// pass whose two outputs share all their work runs it once.
#pragma once

#include "pipeline/RenderTarget.h"

namespace zc {

class DualTarget {
 public:
  DualTarget() = default;
  ~DualTarget() { Release(); }
  DualTarget(const DualTarget&) = delete;
  DualTarget& operator=(const DualTarget&) = delete;

  // Attachment 0 is first's texture, attachment 1 second's; both must exist and match in size.
  // False, with nothing made, when the framebuffer is incomplete. Does not own the textures.
  bool Initialise(const RenderTarget& first, const RenderTarget& second);
  void Release();

  bool Exists() const { return framebuffer != 0; }
  GLuint GetGLID() const { return framebuffer; }
  GLuint GetWidth() const { return width; }
  GLuint GetHeight() const { return height; }

 private:
  GLuint framebuffer = 0;
  GLuint width = 0;
  GLuint height = 0;
};

}  // namespace zc
