/*
 * Runs the state program over a pair of RGBA16F targets sized as a fraction of the viewport. Reads
 * and writes alternate, so each iteration reads what the one before wrote, and the pair persists
 * across frames. Run also tracks the host clock for the step, and Bind hands the latest target to
 * a later program on unit 8. stateIndex always names the target written last.
 */
#include "pipeline/StatePass.h"

#include "pipeline/PingPong.h"

namespace zc {

namespace {
constexpr GLuint kPreUnit = 4;
constexpr GLuint kStateUnit = 8;
}  // namespace

bool StatePass::Initialise(const char* vertexText, const std::string& fragmentText,
                           float stateScale, int stateIterations) {
  scale = stateScale;
  iterations = stateIterations;
  return stateProgram.Compile(vertexText, fragmentText.c_str());
}

bool StatePass::ensurePair(PassSize size) {
  // Returns false when nothing changed. The result is true only when the pair was just made and
  // cleared. A failed make also returns false and leaves 0 x 0.
  if (size.width == stateWidth && size.height == stateHeight && statePair[0].Exists()) return false;
  const bool made = MakeClearedPair(statePair, size.width, size.height, GL_RGBA16F);
  stateWidth = made ? size.width : 0;
  stateHeight = made ? size.height : 0;
  return made;
}

void StatePass::Run(const ffglex::FFGLScreenQuad& quad, const EffectPassFrame& frame,
                    PreInput pre) {
  const bool fresh = ensurePair(fractionSize(frame.viewportWidth, frame.viewportHeight, scale));
  // The clock is stored even when nothing is drawn, so the next step is measured from this frame.
  const StateStep step = stateStep(stateClock, frame.hostTime, fresh);
  stateDt = step.dt;
  stateClock = frame.hostTime;
  // With no pair or no iterations nothing is drawn, and the state kept from earlier frames stays
  // as it was.
  if (stateWidth == 0 || iterations <= 0) return;
  if (step.reset)
    for (const RenderTarget& target : statePair) ClearTarget(target);
  for (int iteration = 0; iteration < iterations; ++iteration) {
    draw(quad, frame, pre, iteration);
    // Flips after each draw so the next iteration reads this output. From index 0 with 3
    // iterations, the draws write 1, then 0, then 1, leaving index 1.
    stateIndex ^= 1;
  }
}

void StatePass::draw(const ffglex::FFGLScreenQuad& quad, const EffectPassFrame& frame, PreInput pre,
                     int iteration) {
  EffectPassScope scope(stateProgram, statePair[stateIndex ^ 1], frame,
                        static_cast<float>(frame.viewportWidth),
                        static_cast<float>(frame.viewportHeight));
  // Reads the current target while the scope writes into the other one, since a texture cannot be
  // sampled and written in the same draw.
  const ScopedUnit state(kStateUnit, statePair[stateIndex].GetTextureID());
  stateProgram.Set("stateIter", iteration);
  stateProgram.Set("stateTex", static_cast<int>(kStateUnit));
  const Vec2 stateTexel = texel();
  stateProgram.Set("stateTexel", stateTexel.x, stateTexel.y);
  stateProgram.Set("stateDt", stateDt);
  std::optional<ScopedUnit> preUnit;
  // Pre uniforms are set only when a pre texture exists.
  if (pre.texture != 0) {
    preUnit.emplace(kPreUnit, pre.texture);
    stateProgram.Set("preTex", static_cast<int>(kPreUnit));
    stateProgram.Set("preTexel", pre.texel.x, pre.texel.y);
  }
  quad.Draw();
}

Vec2 StatePass::texel() const {
  return {1.0f / static_cast<float>(stateWidth), 1.0f / static_cast<float>(stateHeight)};
}

// Binds the target last written, so later programs see the final iteration of this frame.
void StatePass::Bind(ffglex::FFGLShader& program) const {
  if (stateWidth == 0) return;
  BindUnit(kStateUnit, statePair[stateIndex].GetTextureID());
  program.Set("stateTex", static_cast<int>(kStateUnit));
  const Vec2 stateTexel = texel();
  program.Set("stateTexel", stateTexel.x, stateTexel.y);
  program.Set("stateDt", stateDt);
}

void StatePass::Unbind() const {
  if (stateWidth == 0) return;
  BindUnit(kStateUnit, 0);
}

void StatePass::Release() {
  stateProgram.FreeGLResources();
  for (RenderTarget& target : statePair) target.Release();
  stateWidth = 0;
  stateHeight = 0;
  stateClock = -1.0;
}

}  // namespace zc
