// The debris passes: the piece update, the atlas capture, the screen tiles' piece masks and the
// composite.
#pragma once

#include "debris/DebrisPresets.h"
#include "pipeline/RenderTarget.h"
#include "plugin/ffgl/ScreenQuad.h"
#include "plugin/ffgl/Shader.h"

namespace zc {

const char* DebrisUpdateText();
const char* DebrisAtlasText();
const char* DebrisRenderText();
// The composite with the look a constant shape (a preset's mShape): what the full composite draws
// for that shape, without the other looks' code.
const char* DebrisRenderText(int shape);
// Whether that composite draws bit for bit what the full one draws on llvmpipe. With the flake's,
// the leaf's or the grain's look a constant the compiler rearranges their arithmetic and a few
// values change in their last bits, so those three are left to the full composite.
constexpr bool DebrisLookCompositeExact(int shape) {
  return shape != 0 && shape != 2 && shape != 7;
}
const char* DebrisTilesText();

// Tiles of this many pixels cover that many pixels of a side.
inline int DebrisTileCount(int pixels, int tileSize) {
  return (pixels + tileSize - 1) / tileSize;
}

// What the update reads besides the preset.
struct DebrisUpdateInputs {
  GLuint effect = 0;      // this frame's effect picture
  GLuint stages[4] = {};  // the current stage textures
  GLuint phys = 0;        // physics field
  GLuint field = 0;       // mask field
  GLuint motion = 0;      // motion field, or the mask field again without motion analysis
  bool useMotion = false;
  float dt = 1.0f / 60.0f;
  float amount = 0.0f;   // Debris
  float inertia = 1.0f;  // Inertia
  float seed = 1.0f;
  float aspect = 1.0f;
  float collide = 1.0f;  // Collide, scaling the preset's collision strength
  float floor = 1.0f;    // Ground
};

// One of the four stage draws into that stage's next texture (96 × 1).
void RunDebrisUpdate(ffglex::FFGLShader& program, const ffglex::FFGLScreenQuad& quad,
                     const RenderTarget& target, const DebrisUpdateInputs& in,
                     const DebrisPreset& preset, int stage);

// Into the next atlas: the picture around the birth point of every piece born this frame.
void RunDebrisAtlas(ffglex::FFGLShader& program, const ffglex::FFGLScreenQuad& quad,
                    const RenderTarget& target, GLuint effect, GLuint previousAtlas, GLuint stage0,
                    GLuint stage2, float aspect);

struct DebrisCompositeInputs {
  GLuint effect = 0;
  GLuint atlas = 0;
  GLuint stages[4] = {};
  // RGBA32UI, one texel per screen tile of tileSize × tileSize output pixels: the pieces that can
  // reach the tile.
  GLuint tiles = 0;
  int outputWidth = 1;
  int outputHeight = 1;
  int tileSize = 32;
  float lastDt = 1.0f / 60.0f;
  float aspect = 1.0f;
  float ptime = 0.0f;
};

// Into the tile target (DebrisTileCount of the output's sides): for each tile, the pieces of
// the stage textures whose reach or floor shadow can touch it.
void RunDebrisTiles(ffglex::FFGLShader& program, const ffglex::FFGLScreenQuad& quad,
                    const RenderTarget& target, const DebrisCompositeInputs& in,
                    const DebrisPreset& preset);

// The effect picture and every piece, into the framebuffer and viewport bound now, whose size is
// the output size of the inputs; each pixel visits only the pieces of its tile.
void RunDebrisComposite(ffglex::FFGLShader& program, const ffglex::FFGLScreenQuad& quad,
                        const DebrisCompositeInputs& in, const DebrisPreset& preset);

}  // namespace zc
