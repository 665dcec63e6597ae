/*
 * Helpers shared by the frame's passes: clearing a whole target to transparent, making a
 * two-target pair that starts cleared, and scaling a retention to the frame's step.
 */
#include "pipeline/PingPong.h"

#include <cmath>

#include "plugin/ffgl/ScopedBindings.h"

namespace zc {

void ClearTarget(const RenderTarget& target) {
  ffglex::ScopedFBOBinding bind(target.GetGLID());
  ffglex::SetViewport(0, 0, static_cast<GLsizei>(target.GetWidth()),
                      static_cast<GLsizei>(target.GetHeight()));
  ffglex::ClearToTransparent();
}

bool MakeClearedPair(RenderTarget (&pair)[2], int width, int height, GLenum internalFormat) {
  for (RenderTarget& target : pair) {
    target.Release();
    if (!target.Initialise(static_cast<GLuint>(width), static_cast<GLuint>(height),
                           internalFormat)) {
      // Releases both targets, including one made earlier in the loop, so a half-made pair never
      // survives.
      for (RenderTarget& made : pair) made.Release();
      return false;
    }
    ClearTarget(target);
  }
  return true;
}

float PerFrame(float retention, float frameDt) {
  // For example, retention 0.9 at 30 fps (frameDt 1/30) gives 0.9^2 = 0.81, while at 60 fps it
  // stays 0.9.
  return std::pow(retention, 60.0f * frameDt);
}

}  // namespace zc
