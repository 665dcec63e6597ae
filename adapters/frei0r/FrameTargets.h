// The face's GL side of a frame: the texture the host's picture is uploaded into and the
// framebuffer the effect draws into, read back after. Made, used and freed on the render thread.
#pragma once

#include <cstdint>
#include <memory>

#include "plugin/ffgl/FFGLAbi.h"
#include "plugin/ffgl/GL.h"

namespace zc::frei0r {

class FrameTargets {
 public:
  // Null when the driver cannot give a complete framebuffer of that size.
  static std::unique_ptr<FrameTargets> Make(int width, int height);
  ~FrameTargets();
  FrameTargets(const FrameTargets&) = delete;
  FrameTargets& operator=(const FrameTargets&) = delete;

  // A picture of the size, premultiplied RGBA bottom row first, as the input texture.
  void Upload(const std::uint8_t* bottomUp);
  const FFTexture& Input() const { return input; }
  // The framebuffer bound with its viewport and cleared, as a host hands it over for a frame.
  GLuint BindOutput() const;
  // The framebuffer's picture, bottom row first, into width × height × 4 bytes; unbinds it.
  void Read(std::uint8_t* bottomUp) const;

 private:
  FrameTargets(int width, int height) : width(width), height(height) {}
  int width;
  int height;
  FFTexture input{};
  GLuint outputTexture = 0;
  GLuint framebuffer = 0;
};

}  // namespace zc::frei0r
