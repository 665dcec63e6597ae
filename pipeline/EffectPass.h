// What the pre and state passes share: the effect's own functions drawn offscreen with the
// frame's fields bound. Being the effect's programs, they get the plugin's standard and
// parameter uniforms first.
#pragma once

#include <optional>

#include "pipeline/Passes.h"
#include "pipeline/RenderTarget.h"
#include "plugin/ffgl/QuickStart.h"
#include "plugin/ffgl/ScopedBindings.h"

namespace zc {

struct EffectPassFrame {
  const ffglqs::Plugin* plugin = nullptr;  // sends the standard and parameter uniforms
  GLuint input = 0;                        // the frame's current input
  Vec2 maxUV{1.0f, 1.0f};
  GLuint hostInput = 0;  // the host's own texture, the dry side of a mix
  Vec2 hostMaxUV{1.0f, 1.0f};
  GLuint maskField = 0;
  Vec2 fieldTexel{1.0f, 1.0f};
  GLuint motionField = 0;  // 0 when the effect does not use motion
  GLuint physField = 0;
  float beatClock = 0.0f;
  int viewportWidth = 16;
  int viewportHeight = 16;
  int renderWidth = 16;
  int renderHeight = 16;
  float renderScale = 1.0f;
  double hostTime = 0.0;
};

// A 2D texture on a unit (0 unbinds), leaving unit 0 active: the main pass's inputs beyond the
// fields.
void BindUnit(GLuint unit, GLuint texture);

// A texture on a unit for one draw; unbound, and unit 0 active again, at scope exit.
class ScopedUnit {
 public:
  ScopedUnit(GLuint unit, GLuint texture);
  ~ScopedUnit();
  ScopedUnit(const ScopedUnit&) = delete;
  ScopedUnit& operator=(const ScopedUnit&) = delete;

 private:
  GLuint unit;
};

// Binds target and the frame's inputs for program, sets the shared uniforms with resolution as
// given, and undoes the bindings at scope exit; the caller sets its own uniforms and draws.
class EffectPassScope {
 public:
  EffectPassScope(ffglex::FFGLShader& program, const RenderTarget& target,
                  const EffectPassFrame& frame, float resolutionX, float resolutionY);
  EffectPassScope(const EffectPassScope&) = delete;
  EffectPassScope& operator=(const EffectPassScope&) = delete;

 private:
  ffglex::ScopedFBOBinding framebuffer;
  ffglex::ScopedShaderBinding shader;
  ScopedUnit input;
  ScopedUnit host;
  ScopedUnit mask;
  std::optional<ScopedUnit> motion;
  ScopedUnit phys;
};

}  // namespace zc
