/*
 * Builds the frame that lies behind plugin output: a grey checkerboard, a solid colour from a name
 * or #RRGGBB, or a picture file that is read, stretched to size and flattened over black.
 * Flattened composites a premultiplied picture over an opaque background of the same size.
 * SideBySide joins two pictures of equal height. ColourNames and NamesPictureFile help callers
 * explain, or choose between, reading the same text as a colour or as a file.
 */
#include "host/media/Background.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "host/media/ImageFiles.h"
#include "host/media/Lowered.h"

namespace zc::host {

namespace {

// Dark enough that glowing arcs stand out on either square.
constexpr std::uint8_t kCheckerDark = 40;
constexpr std::uint8_t kCheckerLight = 72;
// Squares per picture height, about as many as image viewers show.
constexpr int kCheckerRows = 18;

Image Filled(int width, int height, const std::uint8_t (&rgb)[3]) {
  Image image(width, height);
  for (std::size_t i = 0; i < image.rgba.size(); i += 4) {
    std::copy(rgb, rgb + 3, &image.rgba[i]);
    image.rgba[i + 3] = 255;
  }
  return image;
}

Image Checker(int width, int height) {
  Image image(width, height);
  // At height 720 a square is 40 pixels; a picture under 18 pixels high still gets 1-pixel squares
  // rather than a zero divisor.
  const int square = std::max(1, height / kCheckerRows);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      std::uint8_t* pixel = image.Pixel(x, y);
      // The parity of the square's column plus row alternates the two greys, so the top-left
      // square is dark.
      const std::uint8_t grey = (x / square + y / square) % 2 ? kCheckerLight : kCheckerDark;
      pixel[0] = pixel[1] = pixel[2] = grey;
      pixel[3] = 255;
    }
  return image;
}

struct NamedColour {
  const char* name;
  std::uint8_t rgb[3];
};

// The web's values for the names people type most.
constexpr NamedColour kColourNames[] = {
    {"black", {0, 0, 0}},       {"white", {255, 255, 255}}, {"grey", {128, 128, 128}},
    {"gray", {128, 128, 128}},  {"red", {255, 0, 0}},       {"green", {0, 128, 0}},
    {"blue", {0, 0, 255}},      {"yellow", {255, 255, 0}},  {"cyan", {0, 255, 255}},
    {"magenta", {255, 0, 255}}, {"orange", {255, 165, 0}},  {"purple", {128, 0, 128}}};

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  // Lower-casing makes "#FFaa00" and "#ffaa00" read alike; anything outside 0–9 and a–f gives -1.
  const int lower = std::tolower(static_cast<unsigned char>(c));
  return lower >= 'a' && lower <= 'f' ? lower - 'a' + 10 : -1;
}

}  // namespace

std::optional<Image> SolidColour(const std::string& text, int width, int height) {
  const std::string lowered = Lowered(text);
  for (const NamedColour& colour : kColourNames)
    if (lowered == colour.name) return Filled(width, height, colour.rgb);
  // Exactly seven characters, '#' and then two hex digits per channel, so a short form like "#fff"
  // is refused.
  if (text.size() != 7 || text[0] != '#') return std::nullopt;
  std::uint8_t rgb[3];
  for (int channel = 0; channel < 3; ++channel) {
    const int high = HexDigit(text[1 + channel * 2]);
    const int low = HexDigit(text[2 + channel * 2]);
    if (high < 0 || low < 0) return std::nullopt;
    // For example, the digits "1A" give 1 × 16 + 10 = 26.
    rgb[channel] = static_cast<std::uint8_t>(high * 16 + low);
  }
  return Filled(width, height, rgb);
}

std::string ColourNames() {
  std::string names;
  for (const NamedColour& colour : kColourNames)
    names += (names.empty() ? "" : ", ") + std::string(colour.name);
  return names;
}

bool NamesPictureFile(const std::string& text) {
  const std::filesystem::path path(text);
  std::error_code fault;
  // A bare word counts only if it exists, so "red" is taken as a picture only when a file of that
  // name is in the current folder; an error from exists goes into fault and counts as no file.
  return path.has_extension() || path.has_parent_path() || std::filesystem::exists(path, fault);
}

Image MakeBackground(const std::string& choice, int width, int height) {
  // Order matters: "checker" and the colour forms win over a file of the same name.
  if (choice == "checker") return Checker(width, height);
  if (std::optional<Image> colour = SolidColour(choice, width, height)) return *colour;
  std::string error;
  Image picture = ReadPicture(choice, &error);
  // An empty picture is ReadPicture's failure; its message is put after the option's name.
  if (picture.rgba.empty()) throw std::runtime_error("--background: " + error);
  // A picture with holes shows black through them.
  return Flattened(Resized(picture, width, height), Filled(width, height, {0, 0, 0}));
}

Image Flattened(const Image& picture, const Image& background) {
  Image flat(picture.width, picture.height);
  for (std::size_t i = 0; i < flat.rgba.size(); i += 4) {
    // Premultiplied over: colour + background × (255 − alpha) / 255, rounded. Colour 100 at alpha
    // 128 over 200 gives 100 + (25400 + 127) / 255 = 200.
    const int transparency = 255 - picture.rgba[i + 3];
    for (std::size_t channel = 0; channel < 3; ++channel)
      flat.rgba[i + channel] = static_cast<std::uint8_t>(std::min(
          255,
          picture.rgba[i + channel] + (background.rgba[i + channel] * transparency + 127) / 255));
    flat.rgba[i + 3] = 255;
  }
  return flat;
}

Image SideBySide(const Image& left, const Image& right) {
  // Takes the height from the left picture and reads row y from both, so the right picture must be
  // at least as tall.
  Image both(left.width + right.width, left.height);
  for (int y = 0; y < both.height; ++y) {
    std::copy(left.Pixel(0, y), left.Pixel(0, y) + left.width * 4, both.Pixel(0, y));
    // The right picture's row starts at column left.width, just after the left picture's row.
    std::copy(right.Pixel(0, y), right.Pixel(0, y) + right.width * 4, both.Pixel(left.width, y));
  }
  return both;
}

}  // namespace zc::host
