/*
 * Builds the benchmark's reference copy: a source texture, and a target texture attached to a
 * framebuffer, drawn by the copy program with an empty vertex array. The constructor makes all of
 * these and the destructor frees them. Draw binds each in turn and sets the framebuffer, program,
 * texture and vertex array bindings back to zero afterwards. A GL context must be current for
 * construction, for every Draw and for destruction.
 */
#include "bench/CopyUnit.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "bench/unit_copy_fs.glsl.h"
#include "bench/unit_copy_vs.glsl.h"
#include "host/core/GlProgram.h"

namespace zc::bench {

namespace {

GLuint LinkCopyProgram() {
  std::string error;
  const GLuint program = host::LinkProgram(kUnitCopyVS, kUnitCopyFS, &error);
  if (program == 0) throw std::runtime_error("the copy program does not build: " + error);
  return program;
}

}  // namespace

// Only level 0 is filled, and both filters are linear, so the texture is complete without mipmaps.
// The binding is reset to zero afterwards.
GLuint MakeTexture(int width, int height, const void* pixels) {
  GLuint texture = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glBindTexture(GL_TEXTURE_2D, 0);
  return texture;
}

// Row y of the image lands at row height-1-y. For a height of 3, rows 0, 1 and 2 go to rows 2, 1
// and 0.
std::vector<std::uint8_t> BottomUp(const host::Image& image) {
  std::vector<std::uint8_t> rows(image.rgba.size());
  const std::size_t row = static_cast<std::size_t>(image.width) * 4;
  for (int y = 0; y < image.height; ++y)
    std::copy_n(image.Pixel(0, y), row, rows.begin() + (image.height - 1 - y) * row);
  return rows;
}

CopyUnit::CopyUnit(int width, int height, const void* pixels)
    : width(width), height(height), program(LinkCopyProgram()) {
  source = MakeTexture(width, height, pixels);
  target = MakeTexture(width, height, nullptr);
  glGenFramebuffers(1, &framebuffer);
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target, 0);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  // No buffer is attached to this vertex array; the draw's three vertices take no attribute data
  // from it.
  glGenVertexArrays(1, &vertexArray);
  glUseProgram(program);
  // The sampler reads texture unit 0, which Draw activates before binding the source.
  glUniform1i(glGetUniformLocation(program, "source"), 0);
  glUseProgram(0);
  // The driver builds its code for the draw on first use, which no copy should pay.
  Draw();
  // Waits for that first draw to complete, so the cost of construction stays out of every later
  // timed copy.
  glFinish();
}

CopyUnit::~CopyUnit() {
  glDeleteVertexArrays(1, &vertexArray);
  glDeleteProgram(program);
  glDeleteFramebuffers(1, &framebuffer);
  const GLuint textures[] = {source, target};
  glDeleteTextures(2, textures);
}

void CopyUnit::Draw() const {
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  glViewport(0, 0, width, height);
  glUseProgram(program);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, source);
  glBindVertexArray(vertexArray);
  glDrawArrays(GL_TRIANGLES, 0, 3);
  glBindVertexArray(0);
  glBindTexture(GL_TEXTURE_2D, 0);
  glUseProgram(0);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

}  // namespace zc::bench
