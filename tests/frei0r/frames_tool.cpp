// Frames for the frei0r tests, as the three programs read and write them.
//   zc_frei0r_frames demo <dir> <W>x<H> <frames> <fps>
//     the demo figure with its alpha: dir/frame_0000.png, ... (straight colour, as PNG holds it)
//   zc_frei0r_frames compare <reference dir> <dir> <frames> <tolerance>
//     every frame_NNNN.png of dir against the reference's, premultiplied channels within the
//     tolerance (of 255); prints the largest difference, exits 1 on a miss
//   zc_frei0r_frames compare-over-black <reference dir> <dir> <frames> <tolerance>
//     the same, the reference composited over opaque black first (an editor's timeline)
//   zc_frei0r_frames differs <reference dir> <dir> <frames>
//     exits 1 unless some frame differs from the reference's by more than a rounding step
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

#include "host/media/DemoFigure.h"
#include "host/media/ImageFiles.h"

namespace {

using zc::host::Image;

std::string FramePath(const std::string& dir, int frame) {
  char name[32];
  std::snprintf(name, sizeof name, "/frame_%04d.png", frame);
  return dir + name;
}

Image Read(const std::string& path) {
  std::string error;
  Image image = zc::host::ReadPicture(path, &error);
  if (image.width == 0) {
    std::cerr << error << '\n';
    std::exit(1);
  }
  return image;
}

// The largest channel difference; -1 when the sizes differ.
int LargestDifference(const Image& a, const Image& b) {
  if (a.width != b.width || a.height != b.height) return -1;
  int largest = 0;
  for (std::size_t i = 0; i < a.rgba.size(); ++i)
    largest = std::max(largest, std::abs(int{a.rgba[i]} - int{b.rgba[i]}));
  return largest;
}

int Demo(const std::string& dir, const std::string& size, int frames, double fps) {
  int width = 0;
  int height = 0;
  if (std::sscanf(size.c_str(), "%dx%d", &width, &height) != 2) return 2;
  for (int frame = 0; frame < frames; ++frame) {
    std::string error;
    if (!zc::host::WritePng(zc::host::DemoFigure(width, height, frame / fps), FramePath(dir, frame),
                            &error)) {
      std::cerr << error << '\n';
      return 1;
    }
  }
  return 0;
}

// Premultiplied colour over black is the colour itself, opaque.
Image OverBlack(Image image) {
  for (std::size_t i = 3; i < image.rgba.size(); i += 4) image.rgba[i] = 255;
  return image;
}

int Compare(const std::string& reference, const std::string& dir, int frames, int tolerance,
            bool wantDifference, bool overBlack = false) {
  int largest = 0;
  for (int frame = 0; frame < frames; ++frame) {
    const Image expected = Read(FramePath(reference, frame));
    const int difference =
        LargestDifference(overBlack ? OverBlack(expected) : expected, Read(FramePath(dir, frame)));
    if (difference < 0) {
      std::cerr << FramePath(dir, frame) << " has another size than the reference\n";
      return 1;
    }
    std::cout << "frame " << frame << ": largest difference " << difference << '\n';
    largest = std::max(largest, difference);
  }
  if (wantDifference) return largest > 1 ? 0 : 1;
  if (largest <= tolerance) return 0;
  std::cerr << dir << " differs from " << reference << " by " << largest << " (tolerance "
            << tolerance << ")\n";
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string command = argc > 1 ? argv[1] : "";
  if (command == "demo" && argc == 6)
    return Demo(argv[2], argv[3], std::atoi(argv[4]), std::atof(argv[5]));
  if (command == "compare" && argc == 6)
    return Compare(argv[2], argv[3], std::atoi(argv[4]), std::atoi(argv[5]), false);
  if (command == "compare-over-black" && argc == 6)
    return Compare(argv[2], argv[3], std::atoi(argv[4]), std::atoi(argv[5]), false, true);
  if (command == "differs" && argc == 5)
    return Compare(argv[2], argv[3], std::atoi(argv[4]), 0, true);
  std::cerr << "usage: zc_frei0r_frames demo <dir> <W>x<H> <frames> <fps> | compare <reference> "
               "<dir> <frames> <tolerance> | compare-over-black <reference> <dir> <frames> "
               "<tolerance> | differs <reference> <dir> <frames>\n";
  return 2;
}
