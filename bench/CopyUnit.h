// The unit the benchmark gives times in: one full-screen textured copy of an RGBA8 texture onto
// an RGBA8 framebuffer of the same size, drawn by a trivial program. Costs scale with the
// picture and the machine alike, so ratios to it compare across both.
#pragma once

#include <cstdint>
#include <vector>

#include "host/media/Image.h"
#include "plugin/ffgl/GL.h"

namespace zc::bench {

// An RGBA8 texture with linear filtering; pixels may be null.
GLuint MakeTexture(int width, int height, const void* pixels);
// The picture with the bottom row first, as GL keeps it.
std::vector<std::uint8_t> BottomUp(const host::Image& image);

class CopyUnit {
 public:
  // Throws std::runtime_error when the program does not build.
  CopyUnit(int width, int height, const void* pixels);
  ~CopyUnit();
  CopyUnit(const CopyUnit&) = delete;
  CopyUnit& operator=(const CopyUnit&) = delete;

  // Queues one copy; the caller waits for it.
  void Draw() const;

 private:
  int width;
  int height;
  GLuint source = 0;
  GLuint target = 0;
  GLuint framebuffer = 0;
  GLuint program = 0;
  GLuint vertexArray = 0;
};

}  // namespace zc::bench
