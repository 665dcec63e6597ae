// Pictures as the host passes them around: premultiplied RGBA, top row first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zc::host {

template <typename Channel>
struct BasicImage {
  int width = 0;
  int height = 0;
  std::vector<Channel> rgba;  // width × height × 4, rows from the top

  BasicImage() = default;
  BasicImage(int width, int height)
      : width(width), height(height), rgba(static_cast<std::size_t>(width) * height * 4) {}

  Channel* Pixel(int x, int y) { return &rgba[(static_cast<std::size_t>(y) * width + x) * 4]; }
  const Channel* Pixel(int x, int y) const {
    return &rgba[(static_cast<std::size_t>(y) * width + x) * 4];
  }
};

using Image = BasicImage<std::uint8_t>;
using FloatImage = BasicImage<float>;

}  // namespace zc::host
