// The "debris" group: 96 pieces of the effect picture thrown off the moving subject, simulated
// and drawn on the GPU. The main pass draws the effect picture into this layer's target; the
// layer then advances the pieces and composites everything into the output.
#pragma once

#include <array>
#include <cstdint>

#include "debris/DebrisPresets.h"
#include "pipeline/RenderTarget.h"
#include "plugin/ffgl/ProgramQueue.h"
#include "plugin/ffgl/ScreenQuad.h"
#include "plugin/ffgl/Shader.h"

namespace zc {

// What one debris frame reads.
struct DebrisFrame {
  int preset = 0;           // index into kDebrisPresets
  float amount = 0.0f;      // Debris
  float collide = 1.0f;     // Collide
  float ground = 1.0f;      // Ground
  float inertia = 1.0f;     // Inertia
  float dt = 1.0f / 60.0f;  // this frame's time step
  GLuint maskField = 0;
  GLuint physField = 0;
  GLuint motionField = 0;  // used only with usesMotion
  bool usesMotion = false;
  GLint hostViewport[4] = {};
};

class DebrisLayer {
 public:
  static constexpr int kPieces = 96;
  static constexpr int kAtlasWidth = 384;
  static constexpr int kAtlasHeight = 256;
  // The debris clock wraps here, so that float time keeps its precision.
  static constexpr float kClockWrap = 4096.0f;
  // Side in output pixels of the screen tiles the composite culls pieces by: on llvmpipe a debris
  // frame at 1920 × 1080 measured 59 copies with 16 against 65 with 32; 64 was slower still.
  static constexpr int kTileSize = 16;

  // Debris is wanted for a Material index (rounded option value) and a Debris amount.
  static bool Wanted(int material, float amount);

  // Queues the programs to be built over the frames before debris is first wanted; a debris
  // frame that comes first builds what is missing itself, as without a queue. The composite of
  // one look (a preset's mShape) follows: the one given here, and any other once a frame draws
  // it; until it is built the full composite draws the same.
  void BuildInBackground(ffglex::ProgramQueue& queue, int firstShape);
  // Makes what a debris frame at this render size and output size needs. False means this frame
  // is drawn without debris; only a failed compile is remembered, until Release.
  bool PrepareDebris(int width, int height, int outputWidth, int outputHeight);
  // Where the main pass draws the effect picture; exists after PrepareDebris succeeded.
  const RenderTarget& Target() const;
  // Advances the pieces, captures the atlas, swaps the pairs, marks each screen tile's pieces and
  // composites into the framebuffer bound now at the host viewport, whose size is the output
  // size PrepareDebris got.
  void Run(const ffglex::FFGLScreenQuad& quad, const DebrisFrame& frame);
  // Frees programs, textures and the pooled target; the pieces' clock, counter and current
  // index are kept.
  void Release();

  float Clock() const { return ptime; }
  std::uint32_t FrameCount() const { return frameCounter; }
  int CurrentIndex() const { return current; }
  int LastWidth() const { return lastWidth; }
  int LastHeight() const { return lastHeight; }
  bool CompileFailed() const { return programsFailed; }
  bool DrewLookComposite() const { return lookComposite; }
  const SharedTarget* PooledTarget() const { return debrisTarget; }
  GLuint StageTexture(int stage) const { return stagePairs[stage][current].GetTextureID(); }
  GLuint AtlasTexture() const { return atlasPair[current].GetTextureID(); }
  const RenderTarget& Tiles() const { return tileTarget; }

 private:
  // Each program with its text, in the order they are built.
  struct ProgramText {
    ffglex::FFGLShader& program;
    const char* text;
  };
  std::array<ProgramText, 4> programTexts();
  bool programsReady() const;
  bool finishPrograms();
  void freePrograms();
  bool makeTextures();
  void releaseTextures();
  bool texturesExist() const;
  bool ensureTileTarget(int outputWidth, int outputHeight);
  ffglex::FFGLShader& compositeProgram(int shape);
  void queueShape(int shape);

  ffglex::FFGLShader updateProgram;
  ffglex::FFGLShader atlasProgram;
  ffglex::FFGLShader renderProgram;
  ffglex::FFGLShader tilesProgram;
  // Only for speed: the composite without the code of the looks it does not draw.
  std::array<ffglex::FFGLShader, kDebrisShapes> shapePrograms;
  std::array<bool, kDebrisShapes> shapesQueued{};
  bool lookComposite = false;
  bool programsFailed = false;
  ffglex::ProgramQueue* background = nullptr;

  SharedTarget* debrisTarget = nullptr;
  RenderTarget stagePairs[4][2];
  RenderTarget atlasPair[2];
  // Written whole every frame before the composite reads it, so never cleared.
  RenderTarget tileTarget;
  int current = 0;
  int lastWidth = 0;
  int lastHeight = 0;

  float ptime = 0.0f;
  std::uint32_t frameCounter = 0;
};

// The update's seed for the debris frame counter after its increment.
float DebrisSeed(std::uint32_t frameCounter);

}  // namespace zc
