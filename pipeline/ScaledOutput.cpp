/*
 * Renders a frame into a pooled target of the reduced size, then copies it up with a copy program.
 * Acquire must succeed before Target or Blit is called, since both dereference the pooled holder
 * without a check.
 */
#include "pipeline/ScaledOutput.h"

#include "pipeline/Passes.h"

namespace zc {

bool ScaledOutput::Acquire(int renderWidth, int renderHeight) {
  // copyFailed stops a failed compile from being retried every frame until Release clears it.
  if (!copyProgram.IsReady() && !copyFailed && !CompilePassProgram(copyProgram, CopyText()))
    copyFailed = true;
  const bool scaled =
      copyProgram.IsReady() && acquireSharedTarget(scaleTarget, static_cast<unsigned>(renderWidth),
                                                   static_cast<unsigned>(renderHeight));
  if (!scaled) {
    Skip();
    return false;
  }
  scaleWidth = renderWidth;
  scaleHeight = renderHeight;
  return true;
}

void ScaledOutput::Blit(const ffglex::FFGLScreenQuad& quad) {
  RunCopy(copyProgram, quad, scaleTarget->target.GetTextureID());
}

void ScaledOutput::Skip() {
  scaleWidth = 0;
  scaleHeight = 0;
}

void ScaledOutput::Release() {
  copyProgram.FreeGLResources();
  releaseSharedTarget(scaleTarget);
  copyFailed = false;
  Skip();
}

}  // namespace zc
