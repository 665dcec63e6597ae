/*
 * Takes a snapshot of the current context's bindings and draw settings, and compares two snapshots
 * value by value. Two snapshots, such as one before a plugin's frame and one after it, go to
 * Differences. Differences names each value that changed, as text such as "program: 3 became 0".
 */
#include "host/core/GlState.h"

#include <algorithm>
#include <sstream>

namespace zc::host {

GlBindings GlBindings::Capture(int units) {
  GlBindings state;
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &state.drawFramebuffer);
  glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &state.readFramebuffer);
  glGetIntegerv(GL_CURRENT_PROGRAM, &state.program);
  glGetIntegerv(GL_ACTIVE_TEXTURE, &state.activeTexture);
  glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &state.vertexArray);
  glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &state.arrayBuffer);
  glGetIntegerv(GL_VIEWPORT, state.viewport.data());
  glGetFloatv(GL_COLOR_CLEAR_VALUE, state.clearColour.data());
  glGetIntegerv(GL_PIXEL_UNPACK_BUFFER_BINDING, &state.unpackBuffer);
  state.blend = glIsEnabled(GL_BLEND) == GL_TRUE;
  // Listed in the order of blendFunction's five slots; the loop reads as many as blendFunction
  // holds.
  const GLenum blendParts[] = {GL_BLEND_SRC_RGB, GL_BLEND_DST_RGB, GL_BLEND_SRC_ALPHA,
                               GL_BLEND_DST_ALPHA, GL_BLEND_EQUATION_RGB};
  for (size_t i = 0; i < state.blendFunction.size(); ++i)
    glGetIntegerv(blendParts[i], &state.blendFunction[i]);
  state.scissor = glIsEnabled(GL_SCISSOR_TEST) == GL_TRUE;
  glGetIntegerv(GL_SCISSOR_BOX, state.scissorBox.data());
  state.depthTest = glIsEnabled(GL_DEPTH_TEST) == GL_TRUE;
  state.stencilTest = glIsEnabled(GL_STENCIL_TEST) == GL_TRUE;
  state.cullFace = glIsEnabled(GL_CULL_FACE) == GL_TRUE;
  glGetIntegerv(GL_CULL_FACE_MODE, &state.cullMode);
  glGetIntegerv(GL_COLOR_WRITEMASK, state.colourMask.data());
  state.srgb = glIsEnabled(GL_FRAMEBUFFER_SRGB) == GL_TRUE;
  // GL_POLYGON_MODE can write two values, front and back, so it gets a two-element buffer, and
  // only the first is kept.
  GLint polygonModes[2] = {};
  glGetIntegerv(GL_POLYGON_MODE, polygonModes);
  state.polygonMode = polygonModes[0];
  state.textures2D.resize(static_cast<size_t>(units));
  for (int unit = 0; unit < units; ++unit) {
    // Switching units to read each binding changes the active texture unit; the line after the
    // loop puts it back, so Capture leaves that setting as it found it.
    glActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + unit));
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &state.textures2D[static_cast<size_t>(unit)]);
  }
  glActiveTexture(static_cast<GLenum>(state.activeTexture));
  return state;
}

namespace {
template <typename Value>
void Compare(const char* what, const Value& before, const Value& after,
             std::vector<std::string>* out) {
  // Values are compared first and formatted only when they differ; bools print as 0 and 1.
  if (before == after) return;
  std::ostringstream line;
  line << what << ": " << before << " became " << after;
  out->push_back(line.str());
}

template <typename Value>
std::string QuadText(const std::array<Value, 4>& values) {
  std::ostringstream text;
  text << '(' << values[0] << ", " << values[1] << ", " << values[2] << ", " << values[3] << ')';
  return text.str();
}
}  // namespace

std::vector<std::string> Differences(const GlBindings& before, const GlBindings& after) {
  std::vector<std::string> out;
  Compare("draw framebuffer", before.drawFramebuffer, after.drawFramebuffer, &out);
  Compare("read framebuffer", before.readFramebuffer, after.readFramebuffer, &out);
  Compare("program", before.program, after.program, &out);
  // Shown as unit numbers rather than GL_TEXTURE0-based enums, so a change from unit 0 to unit 2
  // reads "0 became 2".
  Compare("active texture unit", before.activeTexture - GL_TEXTURE0,
          after.activeTexture - GL_TEXTURE0, &out);
  Compare("vertex array", before.vertexArray, after.vertexArray, &out);
  Compare("array buffer", before.arrayBuffer, after.arrayBuffer, &out);
  // Quads are compared as their text, so a change in any of the four values gives a single line
  // showing all four.
  Compare("viewport", QuadText(before.viewport), QuadText(after.viewport), &out);
  Compare("clear colour", QuadText(before.clearColour), QuadText(after.clearColour), &out);
  Compare("pixel unpack buffer", before.unpackBuffer, after.unpackBuffer, &out);
  Compare("blending", before.blend, after.blend, &out);
  for (size_t i = 0; i < before.blendFunction.size(); ++i)
    Compare("blend function", before.blendFunction[i], after.blendFunction[i], &out);
  Compare("scissor test", before.scissor, after.scissor, &out);
  Compare("scissor box", QuadText(before.scissorBox), QuadText(after.scissorBox), &out);
  Compare("depth test", before.depthTest, after.depthTest, &out);
  Compare("stencil test", before.stencilTest, after.stencilTest, &out);
  Compare("face culling", before.cullFace, after.cullFace, &out);
  Compare("culled face", before.cullMode, after.cullMode, &out);
  Compare("colour mask", QuadText(before.colourMask), QuadText(after.colourMask), &out);
  Compare("sRGB conversion", before.srgb, after.srgb, &out);
  Compare("polygon mode", before.polygonMode, after.polygonMode, &out);
  // Only the units that both snapshots captured are compared.
  const size_t units = std::min(before.textures2D.size(), after.textures2D.size());
  for (size_t unit = 0; unit < units; ++unit) {
    const std::string what = "2D texture on unit " + std::to_string(unit);
    Compare(what.c_str(), before.textures2D[unit], after.textures2D[unit], &out);
  }
  return out;
}

}  // namespace zc::host
