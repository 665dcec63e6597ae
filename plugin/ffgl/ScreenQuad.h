// Two triangles over the whole target: position at attribute 0, coordinate at attribute 1.
#pragma once

#include "plugin/ffgl/GL.h"

namespace ffglex {

class FFGLScreenQuad {
 public:
  FFGLScreenQuad() = default;
  FFGLScreenQuad(const FFGLScreenQuad&) = delete;
  FFGLScreenQuad& operator=(const FFGLScreenQuad&) = delete;

  bool Initialise();
  // One draw call; nothing is drawn when the quad does not exist.
  void Draw() const;
  void Release();
  bool IsReady() const { return vao != 0 && vbo != 0; }

 private:
  GLuint vao = 0;
  GLuint vbo = 0;
};

}  // namespace ffglex
