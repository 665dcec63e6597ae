// The host's own GL objects for its drawing: a program linked from a vertex and a fragment text,
// and textures.
#pragma once

#include <string>

#include "plugin/ffgl/GL.h"

namespace zc::host {

// The linked program, or 0 with the compiler's or linker's message in error when given.
GLuint LinkProgram(const char* vertexText, const char* fragmentText, std::string* error);

// A 2D RGBA texture of the format, linear filtering, clamped to its edge, filled from data (rows
// from the bottom; null leaves it undefined).
GLuint MakeTexture(GLenum internalFormat, int width, int height, GLenum type, const void* data);

// The texture bound to GL_TEXTURE_2D sampled as the host's own textures are, and as the plugin's
// input is given it: linear filtering, clamped to its edge.
void SampleLinearlyToTheEdge();

}  // namespace zc::host
