/*
 * Builds the full-target quad as one vertex array over one buffer of six vertices, draws it with a
 * single call, and hands both names to DeleteGlName on release. Initialise leaves the caller's
 * vertex-array and array-buffer bindings as it found them. Draw goes through PrepareDraw, so the
 * frame guard's pending framebuffer, viewport and textures are applied before the triangles are
 * drawn.
 */
#include "plugin/ffgl/ScreenQuad.h"

#include "plugin/ffgl/ContextNames.h"
#include "plugin/ffgl/ScopedBindings.h"

namespace ffglex {

namespace {
// x, y, z, w position then u, v coordinate, for two triangles.
constexpr float kVertices[6][6] = {
    {-1, -1, 0, 1, 0, 0}, {1, -1, 0, 1, 1, 0}, {1, 1, 0, 1, 1, 1},
    {-1, -1, 0, 1, 0, 0}, {1, 1, 0, 1, 1, 1},  {-1, 1, 0, 1, 0, 1},
};
}  // namespace

bool FFGLScreenQuad::Initialise() {
  // Releasing first lets Initialise run again without keeping the previous names.
  Release();
  GLint previousVertexArray = 0;
  GLint previousBuffer = 0;
  glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &previousVertexArray);
  glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &previousBuffer);
  glGenVertexArrays(1, &vao);
  glGenBuffers(1, &vbo);
  glBindVertexArray(vao);
  glBindBuffer(GL_ARRAY_BUFFER, vbo);
  glBufferData(GL_ARRAY_BUFFER, sizeof kVertices, kVertices, GL_STATIC_DRAW);
  // Each vertex is six floats, so the stride is 24 bytes and the coordinate starts 16 bytes in.
  constexpr GLsizei kStride = sizeof kVertices[0];
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, kStride, nullptr);
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, kStride,
                        reinterpret_cast<const void*>(4 * sizeof(float)));
  glBindVertexArray(static_cast<GLuint>(previousVertexArray));
  glBindBuffer(GL_ARRAY_BUFFER, static_cast<GLuint>(previousBuffer));
  // Either generate call returning 0 makes IsReady false; the partial quad is then released.
  if (IsReady()) return true;
  Release();
  return false;
}

void FFGLScreenQuad::Draw() const {
  if (!IsReady()) return;
  PrepareDraw(vao);
  glDrawArrays(GL_TRIANGLES, 0, 6);
  EndDraw();
}

void FFGLScreenQuad::Release() {
  DeleteGlName(GlNameKind::Buffer, vbo);
  DeleteGlName(GlNameKind::VertexArray, vao);
  vbo = 0;
  vao = 0;
}

}  // namespace ffglex
