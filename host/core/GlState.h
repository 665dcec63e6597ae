// The part of the GL state a host expects back unchanged from a plugin's frame: bindings and
// the settings that change what a draw writes.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "plugin/ffgl/GL.h"

namespace zc::host {

struct GlBindings {
  GLint drawFramebuffer = 0;
  GLint readFramebuffer = 0;
  GLint program = 0;
  GLint activeTexture = GL_TEXTURE0;
  GLint vertexArray = 0;
  GLint arrayBuffer = 0;
  std::array<GLint, 4> viewport{};
  std::array<GLfloat, 4> clearColour{};
  GLint unpackBuffer = 0;
  std::vector<GLint> textures2D;  // the 2D texture of each unit, from unit 0

  // Settings that change what a draw writes.
  bool blend = false;
  std::array<GLint, 5> blendFunction{};  // source and destination rgb, alpha; rgb equation
  bool scissor = false;
  std::array<GLint, 4> scissorBox{};
  bool depthTest = false;
  bool stencilTest = false;
  bool cullFace = false;
  GLint cullMode = 0;
  std::array<GLint, 4> colourMask{};
  bool srgb = false;
  GLint polygonMode = 0;

  // Reads the bindings of the current context, the 2D textures of the first `units` units.
  static GlBindings Capture(int units);
};

// One readable line per binding that differs; empty when both are the same.
std::vector<std::string> Differences(const GlBindings& before, const GlBindings& after);

}  // namespace zc::host
