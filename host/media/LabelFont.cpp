/*
 * Loads a whole TrueType file into memory, checks it with stb_truetype, and draws one line of byte
 * text onto an RGB picture. Load keeps the bytes and the parsed font info together in a Face,
 * because the info refers into those bytes. Draw moves a pen along the line by each glyph's
 * advance and kerning. It rasterises each glyph into a coverage mask and blends that mask only
 * into the pixels that lie inside both the clip box and the picture.
 */
#include "host/media/LabelFont.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#endif

#define STB_TRUETYPE_IMPLEMENTATION
#define STBTT_STATIC
#include <stb_truetype.h>

namespace zc::host {

#ifdef _WIN32
// Arial in the fonts folder of the Windows installation, wherever the system says that lies.
std::filesystem::path DefaultFontPath() {
  wchar_t windows[MAX_PATH] = {};
  const UINT length = GetWindowsDirectoryW(windows, MAX_PATH);
  const std::filesystem::path folder =
      length > 0 && length < MAX_PATH ? std::filesystem::path(windows) : "C:\\Windows";
  return folder / "Fonts" / "arial.ttf";
}
const char* const kFontPackageHint =
    "no Arial in the Windows fonts folder: give --font with a .ttf font file";
#else
std::filesystem::path DefaultFontPath() {
  return "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
}
const char* const kFontPackageHint =
    "Debian: apt-get install fonts-dejavu-core, or give --font FILE.ttf";
#endif

struct LabelFont::Face {
  std::vector<unsigned char> data;
  stbtt_fontinfo info{};
};

LabelFont::LabelFont(std::unique_ptr<Face> face) : face(std::move(face)) {}
LabelFont::~LabelFont() = default;

std::unique_ptr<LabelFont> LabelFont::Load(const std::filesystem::path& path, std::string* error) {
  auto face = std::make_unique<Face>();
  std::ifstream file(path, std::ios::binary);
  // The iterators read the stream buffer to its end, and !file catches a file that could not be
  // opened.
  face->data.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  if (!file || face->data.empty()) {
    if (error) *error = "cannot read the label font " + path.string();
    return nullptr;
  }
  // Index 0 is the only font of a plain .ttf or the first font of a collection; a negative offset
  // means the bytes are neither.
  const int offset = stbtt_GetFontOffsetForIndex(face->data.data(), 0);
  if (offset < 0 || !stbtt_InitFont(&face->info, face->data.data(), offset)) {
    if (error) *error = path.string() + " is no TrueType font";
    return nullptr;
  }
  // The constructor is private, so make_unique cannot reach it.
  return std::unique_ptr<LabelFont>(new LabelFont(std::move(face)));
}

void LabelFont::Draw(Image* image, const Box& clip, int x, int y, const std::string& text,
                     int pixelHeight, const std::uint8_t (&rgb)[3]) const {
  const stbtt_fontinfo& info = face->info;
  const float scale = stbtt_ScaleForPixelHeight(&info, static_cast<float>(pixelHeight));
  int ascent = 0;
  int descent = 0;
  int lineGap = 0;
  stbtt_GetFontVMetrics(&info, &ascent, &descent, &lineGap);
  // The ascent in font units times scale puts the baseline below the top y; for example, an ascent
  // of 1900 at a scale of 0.01 puts it 19 pixels below y.
  const int baseline = y + static_cast<int>(std::lround(ascent * scale));
  // The clip is cut to the picture, so the loops below never index outside the picture even when
  // clip reaches past its edges.
  const int left = std::max(clip.x, 0);
  const int top = std::max(clip.y, 0);
  const int right = std::min(clip.x + clip.width, image->width);
  const int bottom = std::min(clip.y + clip.height, image->height);
  float pen = static_cast<float>(x);
  std::vector<unsigned char> coverage;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Each byte is drawn as its own codepoint, so the bytes of a multi-byte UTF-8 character become
    // separate glyphs.
    const int codepoint = static_cast<unsigned char>(text[i]);
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    stbtt_GetCodepointBitmapBox(&info, codepoint, scale, scale, &x0, &y0, &x1, &y1);
    const int width = x1 - x0;
    const int height = y1 - y0;
    // x0 and y0 are the glyph box's offsets from the pen and the baseline, and y0 is negative
    // above the baseline.
    const int originX = static_cast<int>(std::lround(pen)) + x0;
    const int originY = baseline + y0;
    // A glyph with an empty box, such as a space, draws nothing but still moves the pen.
    if (width > 0 && height > 0) {
      coverage.assign(static_cast<std::size_t>(width) * height, 0);
      stbtt_MakeCodepointBitmap(&info, coverage.data(), width, height, width, scale, scale,
                                codepoint);
      // Starting past the part of the glyph above or left of the clip, and stopping at its right
      // and bottom edges, keeps every write inside both the clip and the picture.
      for (int row = std::max(0, top - originY); row < height && originY + row < bottom; ++row)
        for (int column = std::max(0, left - originX); column < width && originX + column < right;
             ++column) {
          const int cover = coverage[static_cast<std::size_t>(row) * width + column];
          std::uint8_t* pixel = image->Pixel(originX + column, originY + row);
          for (int channel = 0; channel < 3; ++channel)
            pixel[channel] = static_cast<std::uint8_t>(
                (pixel[channel] * (255 - cover) + rgb[channel] * cover + 127) / 255);
        }
    }
    int advance = 0;
    int bearing = 0;
    stbtt_GetCodepointHMetrics(&info, codepoint, &advance, &bearing);
    // The pen stays a float, so fractional advances add up and only each glyph's origin is
    // rounded.
    pen += advance * scale;
    // Kerning pairs this byte with the next one, so the last character gets none.
    if (i + 1 < text.size())
      pen += scale * stbtt_GetCodepointKernAdvance(&info, codepoint,
                                                   static_cast<unsigned char>(text[i + 1]));
  }
}

}  // namespace zc::host
