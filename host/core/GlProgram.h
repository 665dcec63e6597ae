// A GL program linked from a vertex and a fragment text, for the host's own drawing.
#pragma once

#include <string>

#include "plugin/ffgl/GL.h"

namespace zc::host {

// The linked program, or 0 with the compiler's or linker's message in error when given.
GLuint LinkProgram(const char* vertexText, const char* fragmentText, std::string* error);

}  // namespace zc::host
