/*
 * Lays out and draws a contact sheet of chosen frames. SheetLayout::For sizes the grid from the
 * options and the render, and Picture and Label place each tile in it. A ContactSheet keeps one
 * tile per frame index it is given, usually from EvenlySpaced. Offer fills a tile's label and
 * scaled picture as frames come in. Draw runs last and paints a grey sheet with the filled tiles
 * on it.
 */
#include "host/media/ContactSheet.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "host/media/ImageFiles.h"

namespace zc::host {

namespace {

constexpr std::uint8_t kSheetGrey = 24;
constexpr std::uint8_t kTextColour[3] = {225, 225, 225};
constexpr int kTextInset = 4;
constexpr int kLargestDefaultTile = 320;

void Paste(const Image& picture, int x, int y, Image* sheet) {
  for (int row = 0; row < picture.height; ++row)
    std::copy(picture.Pixel(0, row), picture.Pixel(0, row) + picture.width * 4,
              sheet->Pixel(x, y + row));
}

}  // namespace

SheetLayout SheetLayout::For(const SheetOptions& options, int frames, int width, int height) {
  SheetLayout layout;
  // Tiles are capped by the frame count and never drop below one. With 12 tiles asked and 5
  // frames, we get 5 tiles, min(4, 5) = 4 columns, and (5 + 3) / 4 = 2 rows.
  layout.tiles = std::max(1, std::min(options.tiles, frames));
  layout.columns = std::max(1, std::min(options.columns, layout.tiles));
  layout.rows = (layout.tiles + layout.columns - 1) / layout.columns;
  layout.pictureWidth =
      options.tileWidth > 0 ? options.tileWidth : std::min(kLargestDefaultTile, width);
  // Keeps the frame's aspect ratio. A 1920 × 1080 frame at the default width of 320 gives 320 ×
  // 1080 / 1920 = 180.
  layout.pictureHeight = std::max(
      1, static_cast<int>(std::lround(static_cast<double>(layout.pictureWidth) * height / width)));
  layout.panes = options.compare ? 2 : 1;
  return layout;
}

Box SheetLayout::Picture(int tile) const {
  // Tiles fill rows left to right. With 4 columns, tile 5 lies in column 1 of row 1, one tile
  // width and gap in from the first gap.
  const int column = tile % columns;
  const int row = tile / columns;
  return {kGap + column * (TileWidth() + kGap), kGap + row * (TileHeight() + kGap), TileWidth(),
          pictureHeight};
}

Box SheetLayout::Label(int tile) const {
  const Box picture = Picture(tile);
  return {picture.x, picture.y + picture.height, picture.width, kLabelHeight};
}

std::vector<int> EvenlySpaced(int frames, int count) {
  count = std::max(1, std::min(count, frames));
  std::vector<int> chosen;
  for (int i = 0; i < count; ++i)
    chosen.push_back(count == 1 ? 0
                                : static_cast<int>(std::lround(static_cast<double>(i) *
                                                               (frames - 1) / (count - 1))));
  return chosen;
}

std::string FrameLabel(int frame, double seconds) {
  char text[64];
  std::snprintf(text, sizeof text, "frame %d  %.2f s", frame, seconds);
  return text;
}

ContactSheet::ContactSheet(const SheetLayout& layout, const std::vector<int>& frames)
    : layout(layout) {
  for (int frame : frames) tiles.push_back({frame, {}, {}});
}

bool ContactSheet::Wants(int frame) const {
  for (const Tile& tile : tiles)
    if (tile.frame == frame) return true;
  return false;
}

void ContactSheet::Offer(int frame, double seconds, const Image& picture) {
  Offer(frame, FrameLabel(frame, seconds), picture);
}

void ContactSheet::Offer(int frame, const std::string& label, const Image& picture) {
  // Each tile whose frame matches takes the picture, so a frame listed twice fills both tiles. A
  // frame no tile wants is ignored.
  for (Tile& tile : tiles)
    if (tile.frame == frame) {
      tile.label = label;
      tile.picture = Resized(picture, layout.TileWidth(), layout.pictureHeight);
    }
}

Image ContactSheet::Draw(const LabelFont& font) const {
  Image sheet(layout.Width(), layout.Height());
  for (std::size_t i = 0; i < sheet.rgba.size(); i += 4) {
    sheet.rgba[i] = sheet.rgba[i + 1] = sheet.rgba[i + 2] = kSheetGrey;
    sheet.rgba[i + 3] = 255;
  }
  for (std::size_t index = 0; index < tiles.size(); ++index) {
    const Tile& tile = tiles[index];
    if (tile.picture.rgba.empty()) continue;
    const Box picture = layout.Picture(static_cast<int>(index));
    Paste(tile.picture, picture.x, picture.y, &sheet);
    const Box label = layout.Label(static_cast<int>(index));
    // The label text is centred in its strip: (22 − 15) / 2 = 3 pixels below its top.
    font.Draw(&sheet, label, label.x + kTextInset,
              label.y + (label.height - SheetLayout::kTextHeight) / 2, tile.label,
              SheetLayout::kTextHeight, kTextColour);
  }
  return sheet;
}

}  // namespace zc::host
