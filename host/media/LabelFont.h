// Text for the labels of contact sheets, drawn with a TrueType font through stb_truetype.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "host/media/Image.h"

namespace zc::host {

// Where the labels' font is unless --font names another: a fixed system path, never one taken
// from the environment or the input. stb_truetype trusts its font, so only a known file is read.
std::filesystem::path DefaultFontPath();
// What to install when the default font is missing.
extern const char* const kFontPackageHint;

struct Box {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

class LabelFont {
 public:
  // Null, with the reason in error, when the file is missing or is no TrueType font.
  static std::unique_ptr<LabelFont> Load(const std::filesystem::path& path, std::string* error);
  ~LabelFont();
  LabelFont(const LabelFont&) = delete;
  LabelFont& operator=(const LabelFont&) = delete;

  // One line of text, pixelHeight tall from its ascent to its descent, blended in the colour
  // onto an opaque picture, its top left at (x, y); nothing lands outside clip.
  void Draw(Image* image, const Box& clip, int x, int y, const std::string& text, int pixelHeight,
            const std::uint8_t (&rgb)[3]) const;

 private:
  struct Face;
  explicit LabelFont(std::unique_ptr<Face> face);
  std::unique_ptr<Face> face;
};

}  // namespace zc::host
