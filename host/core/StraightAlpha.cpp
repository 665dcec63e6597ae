/*
 * Converts RGBA pixels between straight and premultiplied alpha by looking each colour channel up
 * in one of two tables, indexed by alpha × 256 + value and built once on first use. The
 * single-pixel functions and the whole-picture ones share ByTable; the picture ones also write the
 * rows in reverse order. Alpha itself passes through unchanged.
 */
#include "host/core/StraightAlpha.h"

#include <array>
#include <cstddef>

namespace zc::host {

namespace {

// value × numerator / denominator, rounded, at most 255.
std::uint8_t Scaled(int value, int numerator, int denominator) {
  // Adding half the denominator rounds to nearest: value 200 at alpha 128 gives (25600 + 127) /
  // 255 = 100.
  const int scaled = (value * numerator + denominator / 2) / denominator;
  // Only unpremultiplying can go past 255, when a value exceeds its alpha: value 100 at alpha 50
  // gives 510, clamped to 255.
  return static_cast<std::uint8_t>(scaled < 255 ? scaled : 255);
}

// Every answer for every alpha: a division per channel would cost more than the frame's copies.
using Table = std::array<std::uint8_t, 256 * 256>;

const Table& PremultiplyTable() {
  static const Table table = [] {
    Table built{};
    for (int alpha = 0; alpha < 256; ++alpha)
      for (int value = 0; value < 256; ++value)
        built[alpha * 256 + value] = Scaled(value, alpha, 255);
    return built;
  }();
  return table;
}

const Table& UnpremultiplyTable() {
  static const Table table = [] {
    Table built{};
    // Row 0 is left as zeros from built{}, so there is no division by zero.
    for (int alpha = 1; alpha < 256; ++alpha)
      for (int value = 0; value < 256; ++value)
        built[alpha * 256 + value] = Scaled(value, 255, alpha);
    return built;
  }();
  return table;
}

void ByTable(const Table& table, const std::uint8_t* in, std::uint8_t* out) {
  // The row is picked from alpha first, and each channel is read before that same index is
  // written, which lets in and out be the same pixel.
  const std::uint8_t* row = &table[static_cast<std::size_t>(in[3]) * 256];
  out[0] = row[in[0]];
  out[1] = row[in[1]];
  out[2] = row[in[2]];
  out[3] = in[3];
}

void FlippedByTable(const Table& table, const std::uint8_t* in, int width, int height,
                    std::uint8_t* out) {
  const std::size_t rowBytes = static_cast<std::size_t>(width) * 4;
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* from = in + static_cast<std::size_t>(y) * rowBytes;
    // Source row y goes to destination row height − 1 − y: with height 4, row 0 lands at row 3.
    std::uint8_t* to = out + static_cast<std::size_t>(height - 1 - y) * rowBytes;
    for (std::size_t x = 0; x < rowBytes; x += 4) ByTable(table, from + x, to + x);
  }
}

}  // namespace

void PremultiplyPixel(const std::uint8_t* in, std::uint8_t* out) {
  ByTable(PremultiplyTable(), in, out);
}

void UnpremultiplyPixel(const std::uint8_t* in, std::uint8_t* out) {
  ByTable(UnpremultiplyTable(), in, out);
}

void PremultiplyFlipped(const std::uint8_t* in, int width, int height, std::uint8_t* out) {
  FlippedByTable(PremultiplyTable(), in, width, height, out);
}

void UnpremultiplyFlipped(const std::uint8_t* in, int width, int height, std::uint8_t* out) {
  FlippedByTable(UnpremultiplyTable(), in, width, height, out);
}

}  // namespace zc::host
