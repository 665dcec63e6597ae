// Checks contact sheets that zc-host wrote.
//   sheet_check arcs <sheet.png> <dry-sheet.png> <frames> <tiles> <columns> <tile-width> <W> <H>
//     every tile differs from the same tile of a sheet rendered dry (Mix 0) by arcs, and every
//     label carries text, the same as the dry sheet's and unlike the other labels.
//   sheet_check compare <sheet.png> <raw-dir> <W> <H> <fps> <frame>...
//     a compared sheet at full tile width: tile k holds, on the left, the demo figure of the k-th
//     listed frame over black and, on the right, that frame as rendered raw into raw-dir.
//   sheet_check sweep <sheet.png> <W> <H> <columns> <check>...
//     a sweep at full tile width; each check is same:A:B (tiles A and B equal), differs:A:B
//     (they differ by arcs or debris) or frame:A:<raw frame> (tile A is that frame over black).
#include <cstdlib>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "host/media/ContactSheet.h"
#include "host/media/DemoFigure.h"
#include "host/media/ImageFiles.h"

namespace {

using zc::host::Box;
using zc::host::Image;
using zc::host::SheetLayout;

// A channel that moves by more than this counts as drawn on: well above compression of nothing,
// well below a glowing arc.
constexpr int kArcDifference = 24;
// Of a tile's pixels, the share arcs must touch (the demo figure's outline gives about 2%).
constexpr double kMinArcShare = 0.004;
// Light pixels a label needs to count as written.
constexpr int kMinInk = 20;
constexpr int kInkLevel = 128;

int failures = 0;

void Fail(const std::string& what) {
  std::cerr << what << '\n';
  ++failures;
}

Image Read(const std::string& path) {
  std::string error;
  Image image = zc::host::ReadPicture(path, &error);
  if (image.rgba.empty()) {
    std::cerr << error << '\n';
    std::exit(1);
  }
  return image;
}

bool Inside(const Image& image, const Box& box) {
  return box.x >= 0 && box.y >= 0 && box.x + box.width <= image.width &&
         box.y + box.height <= image.height;
}

// Pixels of the box whose colour differs by more than tolerance in some channel.
int Differing(const Image& a, const Box& box, const Image& b, int bx, int by, int tolerance) {
  int count = 0;
  for (int y = 0; y < box.height; ++y)
    for (int x = 0; x < box.width; ++x) {
      const std::uint8_t* p = a.Pixel(box.x + x, box.y + y);
      const std::uint8_t* q = b.Pixel(bx + x, by + y);
      bool differs = false;
      for (int channel = 0; channel < 3; ++channel)
        differs = differs || std::abs(p[channel] - q[channel]) > tolerance;
      count += differs;
    }
  return count;
}

int Ink(const Image& image, const Box& box) {
  int count = 0;
  for (int y = box.y; y < box.y + box.height; ++y)
    for (int x = box.x; x < box.x + box.width; ++x) count += image.Pixel(x, y)[1] > kInkLevel;
  return count;
}

void CheckArcs(char** argv) {
  const Image wet = Read(argv[2]);
  const Image dry = Read(argv[3]);
  zc::host::SheetOptions options;
  options.tiles = std::atoi(argv[5]);
  options.columns = std::atoi(argv[6]);
  options.tileWidth = std::atoi(argv[7]);
  const SheetLayout layout =
      SheetLayout::For(options, std::atoi(argv[4]), std::atoi(argv[8]), std::atoi(argv[9]));
  if (wet.width != dry.width || wet.height != dry.height)
    return Fail("the dry sheet has another size");
  for (int tile = 0; tile < layout.tiles; ++tile) {
    const std::string name = "tile " + std::to_string(tile);
    const Box picture = layout.Picture(tile);
    const Box label = layout.Label(tile);
    if (!Inside(wet, picture) || !Inside(wet, label)) return Fail(name + " lies off the sheet");
    const int arcs = Differing(wet, picture, dry, picture.x, picture.y, kArcDifference);
    if (arcs < kMinArcShare * picture.width * picture.height)
      Fail(name + ": only " + std::to_string(arcs) + " pixels show arcs");
    if (Ink(wet, label) < kMinInk) Fail(name + ": its label is blank");
    if (Differing(wet, label, dry, label.x, label.y, 0))
      Fail(name + ": its label differs from the dry sheet's");
    for (int other = 0; other < tile; ++other) {
      const Box earlier = layout.Label(other);
      if (!Differing(wet, label, wet, earlier.x, earlier.y, 0))
        Fail(name + ": its label is that of tile " + std::to_string(other));
    }
  }
}

std::string RawPath(const std::string& folder, int frame) {
  std::ostringstream path;
  path << folder << "/frame_" << std::setw(4) << std::setfill('0') << frame << ".rgba";
  return path.str();
}

// A raw frame of the size; empty when the file holds another number of bytes.
Image RawFrame(const std::string& path, int width, int height) {
  std::ifstream file(path, std::ios::binary);
  const std::vector<char> bytes(std::istreambuf_iterator<char>(file), {});
  Image frame(width, height);
  if (bytes.size() != frame.rgba.size()) return {};
  std::copy(bytes.begin(), bytes.end(), frame.rgba.begin());
  return frame;
}

void CheckCompare(int argc, char** argv) {
  const Image sheet = Read(argv[2]);
  const std::string folder = argv[3];
  const int width = std::atoi(argv[4]);
  const int height = std::atoi(argv[5]);
  const double fps = std::atof(argv[6]);
  for (int tile = 0; tile + 7 < argc; ++tile) {
    const int frame = std::atoi(argv[tile + 7]);
    const std::string name = "tile " + std::to_string(tile) + " (frame " + argv[tile + 7] + ")";
    // Tiles at full width start one gap in, one tile and gap apart, four to a row by default.
    const int x = SheetLayout::kGap + tile % 4 * (2 * width + SheetLayout::kGap);
    const int y =
        SheetLayout::kGap + tile / 4 * (height + SheetLayout::kLabelHeight + SheetLayout::kGap);
    const Box left{x, y, width, height};
    const Box right{x + width, y, width, height};
    if (!Inside(sheet, left) || !Inside(sheet, right)) return Fail(name + " lies off the sheet");

    // Premultiplied colour over black is the colour itself.
    const Image input = zc::host::DemoFigure(width, height, frame / fps);
    const Image output = RawFrame(RawPath(folder, frame), width, height);
    if (output.rgba.empty()) return Fail(name + ": no raw frame to compare with");
    if (!Differing(input, {0, 0, width, height}, output, 0, 0, kArcDifference))
      return Fail(name + ": the output shows no arcs, so the sides cannot be told apart");

    if (const int wrong = Differing(sheet, left, input, 0, 0, 0))
      Fail(name + ": " + std::to_string(wrong) + " pixels on the left are not the input's");
    if (const int wrong = Differing(sheet, right, output, 0, 0, 0))
      Fail(name + ": " + std::to_string(wrong) + " pixels on the right are not the output's");
  }
}

void CheckSweep(int argc, char** argv) {
  const Image sheet = Read(argv[2]);
  const int width = std::atoi(argv[3]);
  const int height = std::atoi(argv[4]);
  const int columns = std::atoi(argv[5]);
  const auto tile = [&](const std::string& index) {
    const int place = std::atoi(index.c_str());
    return Box{SheetLayout::kGap + place % columns * (width + SheetLayout::kGap),
               SheetLayout::kGap +
                   place / columns * (height + SheetLayout::kLabelHeight + SheetLayout::kGap),
               width, height};
  };
  for (int i = 6; i < argc; ++i) {
    std::istringstream fields(argv[i]);
    std::string kind, first, second;
    std::getline(fields, kind, ':');
    std::getline(fields, first, ':');
    std::getline(fields, second);
    const Box a = tile(first);
    if (!Inside(sheet, a))
      return Fail(std::string(argv[i]) + ": tile " + first + " is off the sheet");
    if (kind == "frame") {
      // Premultiplied colour over black is the colour itself.
      const Image frame = RawFrame(second, width, height);
      if (frame.rgba.empty()) return Fail(std::string(argv[i]) + ": no raw frame of that size");
      if (const int wrong = Differing(sheet, a, frame, 0, 0, 0))
        Fail(std::string(argv[i]) + ": " + std::to_string(wrong) + " pixels differ");
      continue;
    }
    const Box b = tile(second);
    if (!Inside(sheet, b))
      return Fail(std::string(argv[i]) + ": tile " + second + " is off the sheet");
    const int differing = Differing(sheet, a, sheet, b.x, b.y, 0);
    const int drawn = Differing(sheet, a, sheet, b.x, b.y, kArcDifference);
    if (kind == "same" && differing)
      Fail(std::string(argv[i]) + ": " + std::to_string(differing) + " pixels differ");
    else if (kind == "differs" && drawn < kMinArcShare * width * height)
      Fail(std::string(argv[i]) + ": only " + std::to_string(drawn) + " pixels differ");
    else if (kind != "same" && kind != "differs")
      Fail(std::string(argv[i]) + ": no such check");
  }
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "arcs" && argc == 10) {
    CheckArcs(argv);
  } else if (mode == "compare" && argc >= 8) {
    CheckCompare(argc, argv);
  } else if (mode == "sweep" && argc >= 7) {
    CheckSweep(argc, argv);
  } else {
    std::cerr << "usage: sheet_check arcs <sheet> <dry-sheet> <frames> <tiles> <columns> "
                 "<tile-width> <W> <H>\n"
                 "       sheet_check compare <sheet> <raw-dir> <W> <H> <fps> <frame>...\n"
                 "       sheet_check sweep <sheet> <W> <H> <columns> <check>...\n";
    return 2;
  }
  return failures ? 1 : 0;
}
