#include "bench/CopyUnit.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "bench/unit_copy_fs.glsl.h"
#include "bench/unit_copy_vs.glsl.h"

namespace zc::bench {

namespace {

GLuint CompileStage(GLenum stage, const char* text) {
  const GLuint shader = glCreateShader(stage);
  glShaderSource(shader, 1, &text, nullptr);
  glCompileShader(shader);
  GLint compiled = GL_FALSE;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
  if (compiled == GL_TRUE) return shader;
  char log[1024] = {};
  glGetShaderInfoLog(shader, sizeof log, nullptr, log);
  glDeleteShader(shader);
  throw std::runtime_error(std::string("the copy program does not compile: ") + log);
}

GLuint LinkCopyProgram() {
  const GLuint vertex = CompileStage(GL_VERTEX_SHADER, kUnitCopyVS);
  const GLuint fragment = CompileStage(GL_FRAGMENT_SHADER, kUnitCopyFS);
  const GLuint program = glCreateProgram();
  glAttachShader(program, vertex);
  glAttachShader(program, fragment);
  glLinkProgram(program);
  glDeleteShader(vertex);
  glDeleteShader(fragment);
  GLint linked = GL_FALSE;
  glGetProgramiv(program, GL_LINK_STATUS, &linked);
  if (linked == GL_TRUE) return program;
  glDeleteProgram(program);
  throw std::runtime_error("the copy program does not link");
}

}  // namespace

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
  glGenVertexArrays(1, &vertexArray);
  glUseProgram(program);
  glUniform1i(glGetUniformLocation(program, "source"), 0);
  glUseProgram(0);
  // The driver builds its code for the draw on first use, which no copy should pay.
  Draw();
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
