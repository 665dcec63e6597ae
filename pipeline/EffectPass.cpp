/*
 * Sets up the effect's own offscreen passes. The members of EffectPassScope do the binding: the
 * target framebuffer, the program, and the input, host, mask and physics textures on fixed units.
 * Its body then sets the viewport, the plugin's uniforms and the shared uniforms. Members are
 * destroyed in reverse order, so the texture units are unbound before the program and framebuffer
 * bindings are undone.
 */
#include "pipeline/EffectPass.h"

namespace zc {

namespace {
constexpr GLuint kInputUnit = 0;
constexpr GLuint kMaskUnit = 1;
constexpr GLuint kMotionUnit = 3;
constexpr GLuint kPhysUnit = 5;
constexpr GLuint kHostUnit = 2;
}  // namespace

void BindUnit(GLuint unit, GLuint texture) {
  if (texture == 0)
    ffglex::ReleaseTextureUnit(unit);
  else
    ffglex::BindTextureToUnit(unit, texture);
}

ScopedUnit::ScopedUnit(GLuint textureUnit, GLuint texture) : unit(textureUnit) {
  BindUnit(unit, texture);
}

ScopedUnit::~ScopedUnit() {
  BindUnit(unit, 0);
}

EffectPassScope::EffectPassScope(ffglex::FFGLShader& program, const RenderTarget& target,
                                 const EffectPassFrame& frame, float resolutionX, float resolutionY)
    : framebuffer(target.GetGLID()),
      shader(program.GetGLID()),
      input(kInputUnit, frame.input),
      host(kHostUnit, frame.hostInput),
      mask(kMaskUnit, frame.maskField),
      phys(kPhysUnit, frame.physField) {
  ffglex::SetViewport(0, 0, static_cast<GLsizei>(target.GetWidth()),
                      static_cast<GLsizei>(target.GetHeight()));
  frame.plugin->SendDefaultUniforms(program);
  frame.plugin->SendParams(program);
  program.Set("resolution", resolutionX, resolutionY);
  program.Set("inputTexture", static_cast<int>(kInputUnit));
  program.Set("maxUV", frame.maxUV.x, frame.maxUV.y);
  program.Set("hostInput", static_cast<int>(kHostUnit));
  program.Set("hostMaxUV", frame.hostMaxUV.x, frame.hostMaxUV.y);
  program.Set("maskField", static_cast<int>(kMaskUnit));
  program.Set("fieldTexel", frame.fieldTexel.x, frame.fieldTexel.y);
  program.Set("beatClock", frame.beatClock);
  // Unit 3 is bound only when the frame carries a motion field, so effects without motion leave
  // that unit and its sampler untouched.
  if (frame.motionField != 0) {
    motion.emplace(kMotionUnit, frame.motionField);
    program.Set("motionField", static_cast<int>(kMotionUnit));
  }
  program.Set("physField", static_cast<int>(kPhysUnit));
}

}  // namespace zc
