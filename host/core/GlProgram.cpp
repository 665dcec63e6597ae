/*
 * Builds the host's own GL objects: CompileStage compiles one shader stage, LinkProgram links a
 * vertex and a fragment stage into a program, and MakeTexture creates a 2D texture sampled
 * linearly and clamped to its edge.
 */
#include "host/core/GlProgram.h"

namespace zc::host {

namespace {

GLuint CompileStage(GLenum stage, const char* text, std::string* error) {
  const GLuint shader = glCreateShader(stage);
  glShaderSource(shader, 1, &text, nullptr);
  glCompileShader(shader);
  GLint compiled = GL_FALSE;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
  if (compiled == GL_TRUE) return shader;
  if (error) {
    char log[1024] = {};
    // The compiler's log is cut to 1023 characters and a terminator.
    glGetShaderInfoLog(shader, sizeof log, nullptr, log);
    *error = log;
  }
  glDeleteShader(shader);
  return 0;
}

}  // namespace

GLuint LinkProgram(const char* vertexText, const char* fragmentText, std::string* error) {
  const GLuint vertex = CompileStage(GL_VERTEX_SHADER, vertexText, error);
  // The fragment stage is compiled only when the vertex stage compiled, so error holds the first
  // failure.
  const GLuint fragment = vertex ? CompileStage(GL_FRAGMENT_SHADER, fragmentText, error) : 0;
  if (!fragment) {
    if (vertex) glDeleteShader(vertex);
    return 0;
  }
  const GLuint program = glCreateProgram();
  glAttachShader(program, vertex);
  glAttachShader(program, fragment);
  glLinkProgram(program);
  // Deleting after linking only marks the shaders for deletion; GL keeps them while they are
  // attached to the program and frees them with it.
  glDeleteShader(vertex);
  glDeleteShader(fragment);
  GLint linked = GL_FALSE;
  glGetProgramiv(program, GL_LINK_STATUS, &linked);
  if (linked == GL_TRUE) return program;
  if (error) {
    char log[1024] = {};
    glGetProgramInfoLog(program, sizeof log, nullptr, log);
    *error = log;
  }
  glDeleteProgram(program);
  return 0;
}

GLuint MakeTexture(GLenum internalFormat, int width, int height, GLenum type, const void* data) {
  GLuint texture = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  // The layout of data is always GL_RGBA, whatever internalFormat is; type says how each component
  // is stored.
  glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(internalFormat), width, height, 0, GL_RGBA,
               type, data);
  SampleLinearlyToTheEdge();
  // Leaves GL_TEXTURE_2D of the active unit bound to 0, not to whatever was bound before.
  glBindTexture(GL_TEXTURE_2D, 0);
  return texture;
}

void SampleLinearlyToTheEdge() {
  // Linear minification needs no mipmaps, so the single level MakeTexture makes is enough for a
  // complete texture.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
}

}  // namespace zc::host
