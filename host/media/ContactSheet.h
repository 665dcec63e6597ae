// A contact sheet: evenly spaced frames of a render as small tiles in a grid, each labelled
// with its frame number and time.
#pragma once

#include <string>
#include <vector>

#include "host/media/Image.h"
#include "host/media/LabelFont.h"

namespace zc::host {

struct SheetOptions {
  int tiles = 12;
  int columns = 4;
  int tileWidth = 0;     // of one picture, a compared tile holding two; 0: the frame's, at most 320
  bool compare = false;  // input on the left of each tile, output on the right
};

// Where everything lies on the sheet. The grid is as wide as the columns and has as many rows
// as the tiles need; gaps surround every tile, and a label strip lies under each picture.
struct SheetLayout {
  static constexpr int kGap = 6;
  static constexpr int kLabelHeight = 22;
  static constexpr int kTextHeight = 15;

  int tiles = 0;
  int columns = 0;
  int rows = 0;
  int pictureWidth = 0;  // one picture of a tile, scaled from the frame
  int pictureHeight = 0;
  int panes = 1;  // pictures side by side in a tile

  // Fits options.tiles into a render of frames frames, each width x height.
  static SheetLayout For(const SheetOptions& options, int frames, int width, int height);
  int TileWidth() const { return pictureWidth * panes; }
  int TileHeight() const { return pictureHeight + kLabelHeight; }
  int Width() const { return columns * TileWidth() + (columns + 1) * kGap; }
  int Height() const { return rows * TileHeight() + (rows + 1) * kGap; }
  // The picture area of tile i, and the label strip under it.
  Box Picture(int tile) const;
  Box Label(int tile) const;
};

// Indices of count frames spread evenly from the first frame to the last of frames.
std::vector<int> EvenlySpaced(int frames, int count);

// "frame 12  0.40 s"
std::string FrameLabel(int frame, double seconds);

// Collects the chosen frames as they are rendered, then draws the sheet.
class ContactSheet {
 public:
  ContactSheet(const SheetLayout& layout, const std::vector<int>& frames);
  bool Wants(int frame) const;
  // Keeps the frame, scaled to its tile, if it is one the sheet shows. The picture is opaque:
  // the frame already over its background, the input beside it when comparing.
  void Offer(int frame, double seconds, const Image& picture);
  // The same under a label of the caller's own.
  void Offer(int frame, const std::string& label, const Image& picture);
  // The sheet, opaque; tiles never offered stay empty.
  Image Draw(const LabelFont& font) const;
  const SheetLayout& Layout() const { return layout; }

 private:
  struct Tile {
    int frame;
    std::string label;
    Image picture;
  };
  SheetLayout layout;
  std::vector<Tile> tiles;
};

}  // namespace zc::host
