/*
 * Keeps a ring of up to four reduced copies of the input. Run sizes the slots from the viewport
 * and, once the interval has passed, copies the current input into the next slot; Bind then hands
 * the slots, newest first, to the main program together with their ages. A reset fills every slot
 * with the same frame, so no slot holds stale or undefined pixels. A reset happens on first use,
 * after a pause longer than 1.5 s, when the clock runs backwards, or when the slots are new.
 * Initialise must run before Run so that the frame count and the copy program are set.
 */
#include "pipeline/EchoHistory.h"

#include <algorithm>

#include "pipeline/EffectPass.h"

namespace zc {

namespace {
constexpr GLuint kFirstEchoUnit = 9;
constexpr double kEchoGap = 1.5;  // a longer pause refills every slot
constexpr const char* kEchoSamplers[kEchoSlots] = {"echoTex0", "echoTex1", "echoTex2", "echoTex3"};
}  // namespace

// writePos names the next slot to write, so writePos − 1 is the newest; i is capped at frames − 1,
// so extra samplers repeat the oldest. C++ % keeps the sign, hence the wrap. Example: frames 3,
// writePos 0, i 0 gives −1, wrapped to 2; i 3 caps to 2, giving −3 % 3 = 0.
int echoSlot(int writePos, int frames, int i) {
  const int slot = (writePos - 1 - std::min(i, frames - 1)) % frames;
  return slot < 0 ? slot + frames : slot;
}

bool EchoHistory::Initialise(int historyFrames, float historyScale) {
  frames = std::clamp(historyFrames, 0, kEchoSlots);
  scale = historyScale;
  return frames == 0 || CompilePassProgram(copyProgram, EchoCopyText());
}

bool EchoHistory::ensureSlots(PassSize size) {
  // Returns false when nothing changed, so Run forces a reset only for newly made slots.
  if (size.width == echoWidth && size.height == echoHeight && echoSlots[0].Exists()) return false;
  for (RenderTarget& slot : echoSlots) slot.Release();
  bool made = true;
  for (int slot = 0; slot < frames && made; ++slot)
    made = echoSlots[slot].Initialise(static_cast<GLuint>(size.width),
                                      static_cast<GLuint>(size.height), GL_RGBA8);
  echoWidth = made ? size.width : 0;
  echoHeight = made ? size.height : 0;
  return true;
}

void EchoHistory::Run(const ffglex::FFGLScreenQuad& quad, const EchoFrame& frame) {
  if (frames == 0) return;
  const bool fresh = ensureSlots(fractionSize(frame.viewportWidth, frame.viewportHeight, scale));
  const double now = frame.hostTime;
  const double elapsed = lastCapture < 0.0 ? 1e9 : now - lastCapture;
  const bool reset = lastCapture < 0.0 || elapsed < 0.0 || elapsed > kEchoGap || fresh;
  if (echoWidth > 0 && (reset || elapsed >= frame.interval)) capture(quad, frame, reset);
}

void EchoHistory::capture(const ffglex::FFGLScreenQuad& quad, const EchoFrame& frame, bool reset) {
  const double now = frame.hostTime;
  if (reset) {
    for (int slot = 0; slot < frames; ++slot) {
      RunEchoCopy(copyProgram, quad, echoSlots[slot], frame.input, frame.maxUV);
      captureTimes[slot] = now;
    }
    echoWritePos = 0;
  } else {
    RunEchoCopy(copyProgram, quad, echoSlots[echoWritePos], frame.input, frame.maxUV);
    captureTimes[echoWritePos] = now;
    echoWritePos = (echoWritePos + 1) % frames;
  }
  lastCapture = now;
}

void EchoHistory::Bind(ffglex::FFGLShader& program, double hostTime) const {
  if (frames == 0 || echoWidth == 0) return;
  float ages[kEchoSlots] = {};
  for (int i = 0; i < kEchoSlots; ++i) {
    const int slot = echoSlot(echoWritePos, frames, i);
    const GLuint unit = kFirstEchoUnit + static_cast<GLuint>(i);
    BindUnit(unit, echoSlots[slot].GetTextureID());
    program.Set(kEchoSamplers[i], static_cast<int>(unit));
    ages[i] = static_cast<float>(std::max(0.0, hostTime - captureTimes[slot]));
  }
  program.Set("echoAge", ages[0], ages[1], ages[2], ages[3]);
  program.Set("echoCount", frames);
}

void EchoHistory::Unbind() const {
  if (frames == 0 || echoWidth == 0) return;
  for (GLuint unit = kFirstEchoUnit; unit < kFirstEchoUnit + kEchoSlots; ++unit) BindUnit(unit, 0);
}

void EchoHistory::Release() {
  copyProgram.FreeGLResources();
  for (RenderTarget& slot : echoSlots) slot.Release();
  echoWidth = 0;
  echoHeight = 0;
  echoWritePos = 0;
  lastCapture = -1.0;
}

}  // namespace zc
