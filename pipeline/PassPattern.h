// The pass pattern every GPU pass follows: input n on unit n with its sampler set to n, the
// pass's uniforms, one screen quad, the scopes undone in reverse. RunPass also binds the target's
// framebuffer and sets the viewport to its size.
#pragma once

#include <initializer_list>
#include <utility>

#include "pipeline/RenderTarget.h"
#include "plugin/ffgl/ScopedBindings.h"
#include "plugin/ffgl/ScreenQuad.h"
#include "plugin/ffgl/Shader.h"

namespace zc {

// Sampler name and texture of one pass input.
using PassInput = std::pair<const char*, GLuint>;

template <typename SetUniforms>
void DrawWithInputs(ffglex::FFGLShader& program, const ffglex::FFGLScreenQuad& quad,
                    const PassInput* input, const PassInput* end, GLuint unit,
                    const SetUniforms& setUniforms) {
  if (input == end) {
    setUniforms();
    quad.Draw();
    return;
  }
  ffglex::ScopedSamplerActivation activation(unit);
  ffglex::Scoped2DTextureBinding binding(input->second);
  program.Set(input->first, static_cast<int>(unit));
  DrawWithInputs(program, quad, input + 1, end, unit + 1, setUniforms);
}

// Into the framebuffer and viewport bound now.
template <typename SetUniforms>
void DrawPass(ffglex::FFGLShader& program, const ffglex::FFGLScreenQuad& quad,
              std::initializer_list<PassInput> inputs, const SetUniforms& setUniforms) {
  ffglex::ScopedShaderBinding shader(program.GetGLID());
  DrawWithInputs(program, quad, inputs.begin(), inputs.end(), 0, setUniforms);
}

// Target: anything with a framebuffer id, a width and a height.
template <typename Target, typename SetUniforms>
void RunPass(ffglex::FFGLShader& program, const ffglex::FFGLScreenQuad& quad, const Target& target,
             std::initializer_list<PassInput> inputs, const SetUniforms& setUniforms) {
  ffglex::ScopedFBOBinding framebuffer(target.GetGLID());
  ffglex::SetViewport(0, 0, static_cast<GLsizei>(target.GetWidth()),
                      static_cast<GLsizei>(target.GetHeight()));
  DrawPass(program, quad, inputs, setUniforms);
}

}  // namespace zc
