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
//   zc_frei0r_frames share <reference dir> <dir> <frames> <tolerance> <percent>
//     in every frame, the pixels with a premultiplied channel off by more than the tolerance are
//     at most that percent of all; prints each frame's share, exits 1 on a miss
//   zc_frei0r_frames moves <dir> <frames>
//     exits 1 unless every frame differs from the one before it by more than a rounding step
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

// The percentage of pixels with a channel off by more than the tolerance; -1 when the sizes differ.
double ShareOff(const Image& a, const Image& b, int tolerance) {
  if (a.width != b.width || a.height != b.height) return -1;
  std::size_t off = 0;
  for (std::size_t pixel = 0; pixel < a.rgba.size(); pixel += 4) {
    for (std::size_t channel = pixel; channel < pixel + 4; ++channel) {
      if (std::abs(int{a.rgba[channel]} - int{b.rgba[channel]}) > tolerance) {
        ++off;
        break;
      }
    }
  }
  return a.rgba.empty() ? 0 : 100.0 * static_cast<double>(off * 4) / a.rgba.size();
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

int Moves(const std::string& dir, int frames) {
  for (int frame = 1; frame < frames; ++frame) {
    const int difference =
        LargestDifference(Read(FramePath(dir, frame - 1)), Read(FramePath(dir, frame)));
    std::cout << "frame " << frame << ": largest difference from the one before " << difference
              << '\n';
    if (difference <= 1) {
      std::cerr << FramePath(dir, frame) << " is the frame before it\n";
      return 1;
    }
  }
  return 0;
}

}  // namespace

int Share(const std::string& reference, const std::string& dir, int frames, int tolerance,
          double percent) {
  double largest = 0;
  for (int frame = 0; frame < frames; ++frame) {
    const double share =
        ShareOff(Read(FramePath(reference, frame)), Read(FramePath(dir, frame)), tolerance);
    if (share < 0) {
      std::cerr << FramePath(dir, frame) << " has another size than the reference\n";
      return 1;
    }
    std::cout << "frame " << frame << ": " << share << "% of pixels off\n";
    largest = std::max(largest, share);
  }
  if (largest <= percent) return 0;
  std::cerr << dir << " differs from " << reference << " on " << largest
            << "% of pixels in a frame (at most " << percent << "% allowed)\n";
  return 1;
}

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
  if (command == "share" && argc == 7)
    return Share(argv[2], argv[3], std::atoi(argv[4]), std::atoi(argv[5]), std::atof(argv[6]));
  if (command == "moves" && argc == 4) return Moves(argv[2], std::atoi(argv[3]));
  std::cerr << "usage: zc_frei0r_frames demo <dir> <W>x<H> <frames> <fps> | compare <reference> "
               "<dir> <frames> <tolerance> | compare-over-black <reference> <dir> <frames> "
               "<tolerance> | differs <reference> <dir> <frames> | share <reference> <dir> "
               "<frames> <tolerance> <percent> | moves <dir> <frames>\n";
  return 2;
}
