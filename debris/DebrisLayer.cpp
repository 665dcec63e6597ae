/*
 * Runs the debris layer's GPU passes and owns their programs and textures. Programs come from a
 * background queue when one was given, or are compiled synchronously the first time PrepareDebris
 * needs them. Piece state lives in four ping-pong pairs of textures and the atlas in one more
 * pair. Each Run reads the current half, writes the other, then flips current before the tile and
 * composite passes read the new state. PrepareDebris must succeed before Target or Run are used.
 */
#include "debris/DebrisLayer.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "debris/DebrisPasses.h"
#include "pipeline/Passes.h"
#include "pipeline/PingPong.h"

namespace zc {

namespace {
// Width over height of the effect picture. A fixed value stands in when the height is 0, avoiding
// a division by zero.
float Aspect(const RenderTarget& picture) {
  if (picture.GetHeight() < 1) return 1.7778f;
  return static_cast<float>(picture.GetWidth()) / static_cast<float>(picture.GetHeight());
}
}  // namespace

// The modulus keeps the product small and makes the seed repeat every 9973 frames. Counter 9974
// gives 1 × 0.61803 + 1 = 1.61803, the same as counter 1. The seed is never below 1.
float DebrisSeed(std::uint32_t frameCounter) {
  return static_cast<float>(frameCounter % 9973u) * 0.61803f + 1.0f;
}

// Any amount at or below 0.001 counts as off.
bool DebrisLayer::Wanted(int material, float amount) {
  return material != kMaterialNone && amount > 0.001f;
}

bool DebrisLayer::PrepareDebris(int width, int height, int outputWidth, int outputHeight) {
  if (width <= 0 || height <= 0 || outputWidth <= 0 || outputHeight <= 0) return false;
  // A remembered failure stops every retry until Release clears programsFailed. Otherwise
  // finishPrograms builds, on this frame, whatever is not yet ready.
  if (!programsReady() && (programsFailed || !finishPrograms())) return false;
  if (!acquireSharedTarget(debrisTarget, static_cast<unsigned>(width),
                           static_cast<unsigned>(height)))
    return false;
  if (!ensureTileTarget(outputWidth, outputHeight)) return false;
  // Fast path: same render size and textures present.
  if (width == lastWidth && height == lastHeight && texturesExist()) return true;
  // A new size keeps the pieces.
  if (!texturesExist() && !makeTextures()) return false;
  lastWidth = width;
  lastHeight = height;
  return true;
}

const RenderTarget& DebrisLayer::Target() const {
  return debrisTarget->target;
}

// Built fresh on each call, holding references to the member programs. This order is the order
// they are queued and finished.
std::array<DebrisLayer::ProgramText, 4> DebrisLayer::programTexts() {
  return {
      ProgramText{updateProgram, DebrisUpdateText()}, ProgramText{atlasProgram, DebrisAtlasText()},
      ProgramText{tilesProgram, DebrisTilesText()}, ProgramText{renderProgram, DebrisRenderText()}};
}

// Keeps the queue so queueShape can add looks later and finishPrograms and freePrograms can cancel
// queued work.
void DebrisLayer::BuildInBackground(ffglex::ProgramQueue& queue, int firstShape) {
  background = &queue;
  for (const ProgramText& entry : programTexts())
    QueuePassProgram(queue, entry.program, entry.text);
  queueShape(firstShape);
}

void DebrisLayer::queueShape(int shape) {
  // Skips when there is no queue, when the look is already queued, or when
  // DebrisLookCompositeExact rejects it; such a look is always drawn by renderProgram.
  if (!background || shapesQueued[shape] || !DebrisLookCompositeExact(shape)) return;
  shapesQueued[shape] = true;
  QueuePassProgram(*background, shapePrograms[shape], DebrisRenderText(shape));
}

// The mShape uniform the full composite is given selects exactly the look the constant does.
// Queued on the first frame of a look, it may be taken from the cache at once.
ffglex::FFGLShader& DebrisLayer::compositeProgram(int shape) {
  // lookComposite records which program drew this frame, for DrewLookComposite.
  queueShape(shape);
  lookComposite = shapePrograms[shape].IsReady();
  return lookComposite ? shapePrograms[shape] : renderProgram;
}

bool DebrisLayer::programsReady() const {
  return updateProgram.IsReady() && atlasProgram.IsReady() && renderProgram.IsReady() &&
         tilesProgram.IsReady();
}

// Takes the queue's work over: waits for what it began and compiles what it has not.
bool DebrisLayer::finishPrograms() {
  // Each program is cancelled in the queue first. One still building is waited on, and one never
  // started is compiled here. The && stops further compiles after the first failure, though later
  // entries are still cancelled.
  bool ready = true;
  for (const ProgramText& entry : programTexts()) {
    if (background) background->Cancel(entry.program);
    ready = ready && (entry.program.IsReady() ||
                      (entry.program.IsBuilding() ? entry.program.Finish(true)
                                                  : CompilePassProgram(entry.program, entry.text)));
  }
  if (ready) return true;
  // Any failure frees every program, look composites included, and remembers the failure.
  freePrograms();
  programsFailed = true;
  return false;
}

void DebrisLayer::freePrograms() {
  for (ffglex::FFGLShader* program : {&updateProgram, &atlasProgram, &renderProgram, &tilesProgram})
    program->FreeGLResources();
  // Look composites may still sit in the queue, so each is cancelled before its resources go.
  // Clearing shapesQueued lets them be queued again.
  for (ffglex::FFGLShader& program : shapePrograms) {
    if (background) background->Cancel(program);
    program.FreeGLResources();
  }
  shapesQueued.fill(false);
}

bool DebrisLayer::ensureTileTarget(int outputWidth, int outputHeight) {
  // One integer RGBA texel per screen tile.
  const auto tilesX = static_cast<GLuint>(DebrisTileCount(outputWidth, kTileSize));
  const auto tilesY = static_cast<GLuint>(DebrisTileCount(outputHeight, kTileSize));
  // Kept while the tile counts are unchanged, even if the output size differs.
  if (tileTarget.Exists() && tileTarget.GetWidth() == tilesX && tileTarget.GetHeight() == tilesY)
    return true;
  tileTarget.Release();
  return tileTarget.Initialise(tilesX, tilesY, GL_RGBA32UI);
}

bool DebrisLayer::texturesExist() const {
  // All eight stage textures and both atlas halves must exist.
  for (const RenderTarget(&pair)[2] : stagePairs)
    if (!pair[0].Exists() || !pair[1].Exists()) return false;
  return atlasPair[0].Exists() && atlasPair[1].Exists();
}

// All cleared: transparent black reads as dead pieces and empty tiles.
bool DebrisLayer::makeTextures() {
  // The clears change the viewport, so the caller's is saved and put back.
  GLint callerViewport[4];
  ffglex::CurrentViewport(callerViewport);
  bool made = true;
  for (RenderTarget(&pair)[2] : stagePairs)
    made = made && MakeClearedPair(pair, kPieces, 1, GL_RGBA32F);
  made = made && MakeClearedPair(atlasPair, kAtlasWidth, kAtlasHeight, GL_RGBA8);
  ApplyViewport(callerViewport);
  // A partial failure releases everything, so texturesExist stays false and the next frame tries
  // again.
  if (!made) releaseTextures();
  return made;
}

void DebrisLayer::releaseTextures() {
  for (RenderTarget(&pair)[2] : stagePairs)
    for (RenderTarget& target : pair) target.Release();
  for (RenderTarget& target : atlasPair) target.Release();
}

void DebrisLayer::Run(const ffglex::FFGLScreenQuad& quad, const DebrisFrame& frame) {
  const RenderTarget& picture = debrisTarget->target;
  const float aspect = Aspect(picture);
  // Wraps the clock at kClockWrap: 4095.99 plus a dt of 0.0167 becomes about 0.0067.
  ptime = std::fmod(ptime + frame.dt, kClockWrap);
  ++frameCounter;
  // Out-of-range preset indices are clamped into the table.
  const DebrisPreset& preset = kDebrisPresets[std::clamp(frame.preset, 0, kDebrisMaterials - 1)];

  DebrisUpdateInputs update;
  update.effect = picture.GetTextureID();
  for (int stage = 0; stage < 4; ++stage)
    update.stages[stage] = stagePairs[stage][current].GetTextureID();
  update.phys = frame.physField;
  update.field = frame.maskField;
  // Without motion, the mask field fills the motion slot so that sampler still has a texture.
  update.motion = frame.usesMotion ? frame.motionField : frame.maskField;
  update.useMotion = frame.usesMotion;
  update.dt = frame.dt;
  update.amount = frame.amount;
  update.inertia = frame.inertia;
  update.seed = DebrisSeed(frameCounter);
  update.aspect = aspect;
  update.collide = frame.collide;
  update.floor = frame.ground;
  // Updates read the current half of every pair and write the other.
  const int next = current ^ 1;
  // Each stage's pass reads all four current stages and writes only its own next texture.
  for (int stage = 0; stage < 4; ++stage)
    RunDebrisUpdate(updateProgram, quad, stagePairs[stage][next], update, preset, stage);
  // The atlas reads its previous half and the freshly written stages 0 and 2.
  RunDebrisAtlas(atlasProgram, quad, atlasPair[next], picture.GetTextureID(),
                 atlasPair[current].GetTextureID(), stagePairs[0][next].GetTextureID(),
                 stagePairs[2][next].GetTextureID(), aspect);
  // From here on, current names the textures just written, which the tiles and composite read.
  current = next;

  DebrisCompositeInputs composite;
  composite.effect = picture.GetTextureID();
  composite.atlas = atlasPair[current].GetTextureID();
  for (int stage = 0; stage < 4; ++stage)
    composite.stages[stage] = stagePairs[stage][current].GetTextureID();
  composite.tiles = tileTarget.GetTextureID();
  composite.outputWidth = frame.hostViewport[2];
  composite.outputHeight = frame.hostViewport[3];
  composite.tileSize = kTileSize;
  composite.lastDt = frame.dt;
  composite.aspect = aspect;
  composite.ptime = ptime;
  RunDebrisTiles(tilesProgram, quad, tileTarget, composite, preset);

  // The tiles pass draws at the tile target's own size, so the host viewport is restored before
  // the composite draws into the bound framebuffer.
  ApplyViewport(frame.hostViewport);
  RunDebrisComposite(compositeProgram(preset.mShape), quad, composite, preset);
}

// Clearing programsFailed lets the next PrepareDebris try compiling again.
void DebrisLayer::Release() {
  freePrograms();
  programsFailed = false;
  releaseTextures();
  tileTarget.Release();
  releaseSharedTarget(debrisTarget);
  lastWidth = 0;
  lastHeight = 0;
}

}  // namespace zc
