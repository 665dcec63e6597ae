// Checks demo frames that zc-host render wrote raw: valid premultiplied colour, arcs along the
// figure's outline and nothing far from it.
//   zc_render_check <dir> <width> <height> <frames> <fps>
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "host/media/DemoFigure.h"

namespace {

using zc::host::Image;

// A channel that moves by more than this counts as drawn on.
constexpr int kChangeThreshold = 4;
// Share of the pixels next to the outline that must carry arcs (about a third do).
constexpr double kMinNearShare = 0.1;
constexpr double kNearBand = 0.03;  // of the picture height
constexpr double kFarBand = 0.2;    // the arcs reach about 0.07

// Chessboard distance in pixels from each pixel to the figure's outline (where the matte crosses
// one half).
std::vector<int> OutlineDistance(const Image& figure) {
  const int width = figure.width;
  const int height = figure.height;
  std::vector<int> distance(static_cast<std::size_t>(width) * height, -1);
  std::deque<int> queue;
  auto inside = [&](int x, int y) {
    return figure.Pixel(std::clamp(x, 0, width - 1), std::clamp(y, 0, height - 1))[3] >= 128;
  };
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      if (inside(x, y) != inside(x + 1, y) || inside(x, y) != inside(x, y + 1)) {
        distance[y * width + x] = 0;
        queue.push_back(y * width + x);
      }
  while (!queue.empty()) {
    const int at = queue.front();
    queue.pop_front();
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx) {
        const int x = at % width + dx;
        const int y = at / width + dy;
        if (x < 0 || y < 0 || x >= width || y >= height || distance[y * width + x] >= 0) continue;
        distance[y * width + x] = distance[at] + 1;
        queue.push_back(y * width + x);
      }
  }
  return distance;
}

bool Changed(const std::uint8_t* a, const std::uint8_t* b) {
  for (int channel = 0; channel < 4; ++channel)
    if (std::abs(a[channel] - b[channel]) > kChangeThreshold) return true;
  return false;
}

// Empty when the frame passes, else what is wrong with it.
std::string CheckFrame(const Image& output, const Image& input) {
  for (std::size_t i = 0; i < output.rgba.size(); i += 4)
    for (std::size_t channel = 0; channel < 3; ++channel)
      if (output.rgba[i + channel] > output.rgba[i + 3])
        return "pixel " + std::to_string(i / 4) + " has colour above its alpha";
  const std::vector<int> distance = OutlineDistance(input);
  const int near = static_cast<int>(kNearBand * output.height);
  const int far = static_cast<int>(kFarBand * output.height);
  int nearPixels = 0;
  int nearChanged = 0;
  for (std::size_t pixel = 0; pixel < distance.size(); ++pixel) {
    const bool changed = Changed(&output.rgba[pixel * 4], &input.rgba[pixel * 4]);
    if (changed && distance[pixel] > far)
      return "pixel " + std::to_string(pixel) + " changed " + std::to_string(distance[pixel]) +
             " pixels away from the outline";
    nearPixels += distance[pixel] <= near;
    nearChanged += changed && distance[pixel] <= near;
  }
  if (nearChanged < kMinNearShare * nearPixels)
    return "only " + std::to_string(nearChanged) + " of the " + std::to_string(nearPixels) +
           " pixels along the outline changed";
  return {};
}

std::string FramePath(const std::string& folder, int index) {
  std::ostringstream path;
  path << folder << "/frame_" << std::setw(4) << std::setfill('0') << index << ".rgba";
  return path.str();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 6) {
    std::cerr << "usage: zc_render_check <dir> <width> <height> <frames> <fps>\n";
    return 2;
  }
  const std::string folder = argv[1];
  const int width = std::atoi(argv[2]);
  const int height = std::atoi(argv[3]);
  const int frames = std::atoi(argv[4]);
  const double fps = std::atof(argv[5]);
  int failures = 0;
  for (int index = 0; index < frames; ++index) {
    const std::string path = FramePath(folder, index);
    std::ifstream file(path, std::ios::binary);
    Image output(width, height);
    const std::vector<char> bytes(std::istreambuf_iterator<char>(file), {});
    std::string fault = "has " + std::to_string(bytes.size()) + " bytes, expected " +
                        std::to_string(output.rgba.size());
    if (bytes.size() == output.rgba.size()) {
      std::copy(bytes.begin(), bytes.end(), output.rgba.begin());
      fault = CheckFrame(output, zc::host::DemoFigure(width, height, index / fps));
    }
    if (fault.empty()) continue;
    std::cerr << path << ": " << fault << '\n';
    ++failures;
  }
  return failures ? 1 : 0;
}
