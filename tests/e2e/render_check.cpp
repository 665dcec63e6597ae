// Checks demo frames that zc-host render wrote raw: valid premultiplied colour, arcs along the
// figure's outline and nothing far from it. Or checks one PNG the host wrote against the PNG of
// its input: arcs along the input's outline, or none. Or checks a recorded frame of the input twice
// side by side, the effect on the left one only: arcs along its outline. Or checks a picture of a
// window: its top left shows a PNG the host wrote, over black, uncovered.
//   zc_render_check <dir> <width> <height> <frames> <fps>
//   zc_render_check --arcs|--no-arcs <output.png> <input.png>
//   zc_render_check --arcs-beside <frame.png> <input.png>
//   zc_render_check --shown <window.png> <output.png>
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
#include "host/media/ImageFiles.h"

namespace {

using zc::host::Image;

// A channel that moves by more than this counts as drawn on.
constexpr int kChangeThreshold = 4;
// Share of the pixels next to the outline that must carry arcs (about a third do).
constexpr double kMinNearShare = 0.1;
// Share along the outline that may change when no arcs are drawn: edge rounding only.
constexpr double kMaxQuietShare = 0.01;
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

// Which pixels the effect drew on, by their distance to the input's outline: where the output
// differs from the picture without the effect.
struct Drawn {
  std::string fault;  // a pixel with colour above its alpha, or drawn on far from the outline
  int nearPixels = 0;
  int nearChanged = 0;
};

Drawn Measure(const Image& output, const Image& unaffected, const Image& input) {
  Drawn drawn;
  for (std::size_t i = 0; i < output.rgba.size(); i += 4)
    for (std::size_t channel = 0; channel < 3; ++channel)
      if (output.rgba[i + channel] > output.rgba[i + 3] && drawn.fault.empty())
        drawn.fault = "pixel " + std::to_string(i / 4) + " has colour above its alpha";
  const std::vector<int> distance = OutlineDistance(input);
  const int near = static_cast<int>(kNearBand * output.height);
  const int far = static_cast<int>(kFarBand * output.height);
  for (std::size_t pixel = 0; pixel < distance.size(); ++pixel) {
    const bool changed = Changed(&output.rgba[pixel * 4], &unaffected.rgba[pixel * 4]);
    if (changed && distance[pixel] > far && drawn.fault.empty())
      drawn.fault = "pixel " + std::to_string(pixel) + " changed " +
                    std::to_string(distance[pixel]) + " pixels away from the outline";
    drawn.nearPixels += distance[pixel] <= near;
    drawn.nearChanged += changed && distance[pixel] <= near;
  }
  return drawn;
}

// Empty when the effect drew arcs along the outline and nothing far from it, else what is wrong.
std::string ArcsFault(const Drawn& drawn) {
  if (!drawn.fault.empty()) return drawn.fault;
  if (drawn.nearChanged < kMinNearShare * drawn.nearPixels)
    return "only " + std::to_string(drawn.nearChanged) + " of the " +
           std::to_string(drawn.nearPixels) + " pixels along the outline changed";
  return {};
}

// Empty when the frame passes, else what is wrong with it.
std::string CheckFrame(const Image& output, const Image& input) {
  return ArcsFault(Measure(output, input, input));
}

// A PNG the host wrote (straight colour) against the PNG of its input: prints the share of the
// pixels along the outline that carry arcs; fails as CheckFrame does, or with "no arcs" when the
// share must be below kMaxQuietShare.
int CheckPng(const std::string& outputPath, const std::string& inputPath, bool expectArcs) {
  std::string error;
  const Image output = zc::host::ReadPicture(outputPath, &error);
  const Image input = zc::host::ReadPicture(inputPath, &error);
  if (output.rgba.empty() || input.rgba.empty() || output.width != input.width ||
      output.height != input.height) {
    std::cerr << outputPath << " and " << inputPath << ": unreadable or of different sizes "
              << error << '\n';
    return 1;
  }
  const Drawn drawn = Measure(output, input, input);
  std::cout << "arcs on " << drawn.nearChanged << " of " << drawn.nearPixels
            << " pixels along the outline\n";
  const std::string fault =
      expectArcs ? ArcsFault(drawn)
                 : (drawn.nearChanged > kMaxQuietShare * drawn.nearPixels ? "arcs" : "");
  if (fault.empty()) return 0;
  std::cerr << outputPath << ": " << fault << '\n';
  return 1;
}

// The left or right half of a picture, opaque as a recording is.
Image Half(const Image& picture, int half) {
  Image part(picture.width / 2, picture.height);
  for (int y = 0; y < part.height; ++y)
    for (int x = 0; x < part.width; ++x) {
      std::copy_n(picture.Pixel(x + half * part.width, y), 3, part.Pixel(x, y));
      part.Pixel(x, y)[3] = 255;
    }
  return part;
}

// A recorded frame holding a PNG of the input twice side by side, through the effect on the left
// and without it on the right: arcs along the left copy's outline and nothing far from it, fails
// as CheckFrame does.
int CheckBeside(const std::string& framePath, const std::string& inputPath) {
  std::string error;
  const Image frame = zc::host::ReadPicture(framePath, &error);
  const Image input = zc::host::ReadPicture(inputPath, &error);
  if (frame.rgba.empty() || input.rgba.empty() || frame.width != 2 * input.width ||
      frame.height != input.height) {
    std::cerr << framePath << " and " << inputPath
              << ": unreadable, or not the input twice side by side " << error << '\n';
    return 1;
  }
  const Drawn drawn = Measure(Half(frame, 0), Half(frame, 1), input);
  std::cout << "arcs on " << drawn.nearChanged << " of " << drawn.nearPixels
            << " pixels along the outline\n";
  const std::string fault = ArcsFault(drawn);
  if (fault.empty()) return 0;
  std::cerr << framePath << ": " << fault << '\n';
  return 1;
}

// A window's picture against the PNG of what it shows at its top left over black: fails on a pixel
// that differs by more than rounding, naming the first.
int CheckShown(const std::string& windowPath, const std::string& outputPath) {
  constexpr int kRounding = 2;
  std::string error;
  const Image window = zc::host::ReadPicture(windowPath, &error);
  const Image output = zc::host::ReadPicture(outputPath, &error);
  if (output.rgba.empty() || window.width < output.width || window.height < output.height) {
    std::cerr << windowPath << " and " << outputPath << ": unreadable or the window is smaller "
              << error << '\n';
    return 1;
  }
  for (int y = 0; y < output.height; ++y)
    for (int x = 0; x < output.width; ++x)
      for (int channel = 0; channel < 3; ++channel)
        if (std::abs(window.Pixel(x, y)[channel] - output.Pixel(x, y)[channel]) > kRounding) {
          std::cerr << windowPath << ": pixel " << x << ',' << y << " does not show the output\n";
          return 1;
        }
  std::cout << "the window shows all " << output.width << 'x' << output.height
            << " pixels of the output\n";
  return 0;
}

std::string FramePath(const std::string& folder, int index) {
  std::ostringstream path;
  path << folder << "/frame_" << std::setw(4) << std::setfill('0') << index << ".rgba";
  return path.str();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && (std::string(argv[1]) == "--arcs" || std::string(argv[1]) == "--no-arcs"))
    return CheckPng(argv[2], argv[3], std::string(argv[1]) == "--arcs");
  if (argc == 4 && std::string(argv[1]) == "--shown") return CheckShown(argv[2], argv[3]);
  if (argc == 4 && std::string(argv[1]) == "--arcs-beside") return CheckBeside(argv[2], argv[3]);
  if (argc != 6) {
    std::cerr << "usage: zc_render_check <dir> <width> <height> <frames> <fps>\n"
                 "       zc_render_check --arcs|--no-arcs <output.png> <input.png>\n"
                 "       zc_render_check --arcs-beside <frame.png> <input.png>\n"
                 "       zc_render_check --shown <window.png> <output.png>\n";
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
