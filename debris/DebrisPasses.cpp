/*
 * Supplies the debris shader texts and one runner for each of the four passes. Each runner binds
 * the pass's textures by sampler name and sets its uniforms from the frame inputs and the preset.
 * The update, atlas and tiles passes render into a given target through RunPass. The composite
 * goes through DrawPass into whatever framebuffer and viewport the caller has bound. Per-look
 * composite texts are made by folding the mShape uniform into a constant.
 */
#include "debris/DebrisPasses.h"

#include <array>
#include <string>

#include "debris/debris_atlas_fs.glsl.h"
#include "debris/debris_render_fs.glsl.h"
#include "debris/debris_tiles_fs.glsl.h"
#include "debris/debris_update_fs.glsl.h"
#include "framework/ShaderAssembly.h"
#include "pipeline/PassPattern.h"

namespace zc {

const char* DebrisUpdateText() {
  return kDebrisUpdateFS;
}
const char* DebrisAtlasText() {
  return kDebrisAtlasFS;
}
const char* DebrisRenderText() {
  return kDebrisRenderFS;
}
// The folded texts are made once, on the first call, and kept for the process, so the returned
// pointers stay valid. shape must lie in 0..kDebrisShapes - 1.
const char* DebrisRenderText(int shape) {
  static const std::array<std::string, kDebrisShapes> texts = [] {
    std::array<std::string, kDebrisShapes> folded;
    for (int look = 0; look < kDebrisShapes; ++look)
      folded[look] = FoldUniform(kDebrisRenderFS, "mShape", std::to_string(look), "int");
    return folded;
  }();
  return texts[static_cast<std::size_t>(shape)].c_str();
}
const char* DebrisTilesText() {
  return kDebrisTilesFS;
}

void RunDebrisUpdate(ffglex::FFGLShader& program, const ffglex::FFGLScreenQuad& quad,
                     const RenderTarget& target, const DebrisUpdateInputs& in,
                     const DebrisPreset& preset, int stage) {
  // The names must match the update shader's samplers and uniforms.
  RunPass(program, quad, target,
          {{"fxTex", in.effect},
           {"s0Tex", in.stages[0]},
           {"s1Tex", in.stages[1]},
           {"s2Tex", in.stages[2]},
           {"physTex", in.phys},
           {"fieldTex", in.field},
           {"motionTex", in.motion},
           {"s3Tex", in.stages[3]}},
          [&] {
            // The flag is passed as a float, 1 or 0.
            program.Set("useMotion", in.useMotion ? 1.0f : 0.0f);
            program.Set("dt", in.dt);
            program.Set("amount", in.amount);
            program.Set("inertia", in.inertia);
            program.Set("seed", in.seed);
            // The stage index, passed as a float, lets one program run four times, once for each
            // stage's target.
            program.Set("stage", static_cast<float>(stage));
            program.Set("aspect", in.aspect);
            program.Set("mG", preset.mG);
            program.Set("mTau", preset.mTau);
            program.Set("mInherit", preset.mInherit);
            program.Set("mPop", preset.mPop);
            program.Set("mSpin", preset.mSpin);
            program.Set("mLife", preset.mLife);
            program.Set("mSizeMin", preset.mSizeMin);
            program.Set("mSizeMax", preset.mSizeMax);
            program.Set("mSpawn", preset.mSpawn);
            program.Set("mDrip", preset.mDrip);
            program.Set("mTurb", preset.mTurb);
            program.Set("mSizeBy", preset.mSizeBy);
            program.Set("mRest", preset.mRest);
            program.Set("mFric", preset.mFric);
            // The preset's collision strength is scaled by the frame's Collide control, while the
            // floor comes from Ground alone.
            program.Set("mCollide", preset.mCollide * in.collide);
            program.Set("mFloor", in.floor);
          });
}

void RunDebrisAtlas(ffglex::FFGLShader& program, const ffglex::FFGLScreenQuad& quad,
                    const RenderTarget& target, GLuint effect, GLuint previousAtlas, GLuint stage0,
                    GLuint stage2, float aspect) {
  // The atlas pass reads the effect picture, its own previous half and stages 0 and 2.
  RunPass(program, quad, target,
          {{"fxTex", effect}, {"prevAtlas", previousAtlas}, {"s0Tex", stage0}, {"s2Tex", stage2}},
          [&] { program.Set("aspect", aspect); });
}

void RunDebrisTiles(ffglex::FFGLShader& program, const ffglex::FFGLScreenQuad& quad,
                    const RenderTarget& target, const DebrisCompositeInputs& in,
                    const DebrisPreset& preset) {
  // The tiles pass reads only the four stages; the effect picture and atlas are not bound.
  RunPass(program, quad, target,
          {{"s0Tex", in.stages[0]},
           {"s1Tex", in.stages[1]},
           {"s2Tex", in.stages[2]},
           {"s3Tex", in.stages[3]}},
          [&] {
            program.Set("lastDt", in.lastDt);
            program.Set("aspect", in.aspect);
            program.Set("mStretch", preset.mStretch);
            program.Set("mExpand", preset.mExpand);
            program.Set("mFlutA", preset.mFlutA);
            program.Set("mQuant", preset.mQuant);
            // The output size is passed as a pair of floats.
            program.Set("outputSize", static_cast<float>(in.outputWidth),
                        static_cast<float>(in.outputHeight));
            program.Set("tileSize", in.tileSize);
          });
}

void RunDebrisComposite(ffglex::FFGLShader& program, const ffglex::FFGLScreenQuad& quad,
                        const DebrisCompositeInputs& in, const DebrisPreset& preset) {
  // No target is given: the composite draws into the framebuffer bound now.
  DrawPass(program, quad,
           {{"fxTex", in.effect},
            {"atlasTex", in.atlas},
            {"s0Tex", in.stages[0]},
            {"s1Tex", in.stages[1]},
            {"s2Tex", in.stages[2]},
            {"s3Tex", in.stages[3]},
            {"tileTex", in.tiles}},
           [&] {
             program.Set("outputSize", static_cast<float>(in.outputWidth),
                         static_cast<float>(in.outputHeight));
             program.Set("tileSize", in.tileSize);
             program.Set("lastDt", in.lastDt);
             program.Set("aspect", in.aspect);
             program.Set("ptime", in.ptime);
             program.Set("mLife", preset.mLife);
             program.Set("mStretch", preset.mStretch);
             program.Set("mExpand", preset.mExpand);
             program.Set("mTwinkle", preset.mTwinkle);
             program.Set("mAdditive", preset.mAdditive);
             program.Set("mQuant", preset.mQuant);
             program.Set("mFlutA", preset.mFlutA);
             program.Set("mFlutW", preset.mFlutW);
             // For the full composite this uniform selects the look; a folded per-look program
             // draws the same look from its constant.
             program.Set("mShape", preset.mShape);
           });
}

}  // namespace zc
