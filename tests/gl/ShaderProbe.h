// Fixture for the framework shader tests: compiles GLSL built from the safe-math library and the
// prelude, draws one full-screen triangle into an RGBA32F target and reads every texel back.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "framework/ShaderAssembly.h"
#include "framework/shaders/prelude.glsl.h"
#include "framework/shaders/safe_math.glsl.h"
#include "tests/reference/prelude_reference.h"
#include "tests/support/GlTest.h"

namespace zc::test {

namespace ref = zc::reference::prelude;
using zc::reference::Image;
using Reference = std::function<ref::Vec4(ref::Vec4)>;

// The names an effect program gets from the SDK header and the parameter uniforms.
inline constexpr char kProbeHeader[] = R"(#version 410 core
uniform vec2 resolution;
uniform float time;
uniform sampler2D inputTexture;
uniform float Scope;
uniform float Mask_Source;
uniform float Luma_Key;
uniform float Inertia;
uniform sampler2D probeInput;
out vec4 fragColor;
vec2 fxUV;
vec2 fxUV0;
)";

// One probe per fragment: the input texel under the fragment is the probe's argument.
inline constexpr char kProbeMain[] = R"(
void main() { fragColor = probe(texelFetch(probeInput, ivec2(gl_FragCoord.xy), 0)); }
)";

// A triangle over the whole viewport; i_uv runs 0..maxUV across it, as the SDK's quad gives.
inline constexpr char kFullScreenVertex[] = R"(#version 410 core
uniform vec2 maxUV;
out vec2 i_uv;
void main() {
  vec2 corner = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));
  gl_Position = vec4(corner * 2.0 - 1.0, 0.0, 1.0);
  i_uv = corner * maxUV;
}
)";

inline constexpr GLint kProbeInputUnit = 15;

inline std::string Describe(ref::Vec4 v) {
  std::ostringstream text;
  text << "(" << v.x << ", " << v.y << ", " << v.z << ", " << v.w << ")";
  return text.str();
}

// A picture from its texels by index (row 0 at the bottom).
inline Image MakeImage(int width, int height, const std::function<ref::Vec4(int, int)>& texel) {
  return zc::reference::Render(width, height, [&](zc::reference::Point centre) {
    const ref::Vec4 t =
        texel(static_cast<int>(centre.u * width), static_cast<int>(centre.v * height));
    return zc::reference::Vec4{t.x, t.y, t.z, t.w};
  });
}

class ShaderProbeTest : public GlTest {
 protected:
  void TearDown() override {
    for (GLuint texture : textures) glDeleteTextures(1, &texture);
    if (program != 0) glDeleteProgram(program);
    GlTest::TearDown();
  }

  // Links the full-screen vertex stage with fragment and makes it the current program.
  void BuildProgram(const std::string& fragment) {
    if (program != 0) glDeleteProgram(program);
    program = glCreateProgram();
    const GLuint vertexShader = Compile(GL_VERTEX_SHADER, kFullScreenVertex);
    const GLuint fragmentShader = Compile(GL_FRAGMENT_SHADER, fragment);
    glAttachShader(program, vertexShader);
    glAttachShader(program, fragmentShader);
    glLinkProgram(program);
    glDeleteShader(vertexShader);
    glDeleteShader(fragmentShader);
    GLint linked = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    ASSERT_EQ(linked, GL_TRUE) << "link failed";
    glUseProgram(program);
  }

  // Compiles probe (a "vec4 probe(vec4 v)" function) after the safe-math library and the
  // prelude, with the same rewrite the assembler applies.
  void Build(const std::string& probe) {
    BuildProgram(std::string(kProbeHeader) + kSafeMath +
                 zc::RewriteSafeMath(zc::PreludeText() + probe + kProbeMain));
    glUniform1i(glGetUniformLocation(program, "probeInput"), kProbeInputUnit);
  }

  // Every texel of a width x height RGBA32F target drawn by the current program.
  std::vector<ref::Vec4> Draw(int width, int height) {
    const GLuint target =
        Texture(width, height, std::vector<float>(static_cast<size_t>(width * height) * 4, 0.0f));
    GLuint framebuffer = 0;
    GLuint vertexArray = 0;
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target, 0);
    EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum{GL_FRAMEBUFFER_COMPLETE});
    glGenVertexArrays(1, &vertexArray);
    glBindVertexArray(vertexArray);
    glViewport(0, 0, width, height);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glBindVertexArray(0);
    glDeleteVertexArrays(1, &vertexArray);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &framebuffer);
    const std::vector<float> texels = ReadTexture(target, width, height);
    std::vector<ref::Vec4> out;
    for (size_t i = 0; i < texels.size(); i += 4) {
      out.push_back({texels[i], texels[i + 1], texels[i + 2], texels[i + 3]});
    }
    return out;
  }

  // probe(input) for every input.
  std::vector<ref::Vec4> Run(const std::vector<ref::Vec4>& inputs) {
    std::vector<float> texels;
    for (const ref::Vec4& v : inputs) texels.insert(texels.end(), {v.x, v.y, v.z, v.w});
    const int count = static_cast<int>(inputs.size());
    const GLuint input = Texture(count, 1, texels);
    glActiveTexture(GL_TEXTURE0 + kProbeInputUnit);
    glBindTexture(GL_TEXTURE_2D, input);
    glActiveTexture(GL_TEXTURE0);
    return Draw(count, 1);
  }

  // An RGBA32F texture that lives until the end of the test.
  GLuint Texture(int width, int height, const std::vector<float>& rgba) {
    textures.push_back(MakeTexture(width, height, GL_RGBA32F, rgba));
    return textures.back();
  }

  void Bind(const char* sampler, int unit, const Image& image) {
    const GLuint texture = Texture(image.width, image.height, image.rgba);
    glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
    glBindTexture(GL_TEXTURE_2D, texture);
    glUniform1i(glGetUniformLocation(program, sampler), unit);
    glActiveTexture(GL_TEXTURE0);
  }

  void SetFloat(const char* name, float value) {
    glUniform1f(glGetUniformLocation(program, name), value);
  }
  void SetVec2(const char* name, ref::Vec2 value) {
    glUniform2f(glGetUniformLocation(program, name), value.x, value.y);
  }

  // Every component of every probe within tolerance of the reference.
  static void ExpectNear(const std::vector<ref::Vec4>& inputs, const std::vector<ref::Vec4>& got,
                         const Reference& reference, float tolerance) {
    ASSERT_EQ(got.size(), inputs.size());
    for (size_t i = 0; i < inputs.size(); ++i) {
      const ref::Vec4 want = reference(inputs[i]);
      const bool near =
          std::fabs(got[i].x - want.x) <= tolerance && std::fabs(got[i].y - want.y) <= tolerance &&
          std::fabs(got[i].z - want.z) <= tolerance && std::fabs(got[i].w - want.w) <= tolerance;
      EXPECT_TRUE(near) << "probe " << i << " input " << Describe(inputs[i]) << " got "
                        << Describe(got[i]) << " want " << Describe(want) << " within "
                        << tolerance;
    }
  }

  // The GPU's values of a float function of one vec2 at the given points, as a lookup for a
  // reference built on top of it.
  ref::Noise2 GpuValues(const std::string& function, const std::vector<ref::Vec2>& points) {
    std::vector<ref::Vec4> inputs;
    for (const ref::Vec2 p : points) inputs.push_back({p.x, p.y});
    Build("vec4 probe(vec4 v) { return vec4(" + function + "(v.xy)); }");
    const std::vector<ref::Vec4> values = Run(inputs);
    std::map<std::pair<float, float>, float> table;
    for (size_t i = 0; i < points.size(); ++i) table[{points[i].x, points[i].y}] = values[i].x;
    return [table](ref::Vec2 p) {
      const auto found = table.find({p.x, p.y});
      EXPECT_NE(found, table.end()) << "no GPU value at " << p.x << ", " << p.y;
      return found == table.end() ? std::nanf("") : found->second;
    };
  }

  GLuint program = 0;

 private:
  GLuint Compile(GLenum stage, const std::string& source) {
    const GLuint shader = glCreateShader(stage);
    const char* text = source.c_str();
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    GLint compiled = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
    if (compiled != GL_TRUE) {
      std::string log(4096, '\0');
      glGetShaderInfoLog(shader, static_cast<GLsizei>(log.size()), nullptr, log.data());
      ADD_FAILURE() << "compile failed: " << log.c_str();
    }
    return shader;
  }

  std::vector<GLuint> textures;
};

}  // namespace zc::test
