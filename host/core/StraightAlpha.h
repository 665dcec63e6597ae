// Straight colour to premultiplied and back, rounded to the nearest step, by table: picture files
// and frei0r hosts hold straight colour, plugins draw premultiplied.
#pragma once

#include <cstdint>

namespace zc::host {

// One RGBA pixel; in and out may be the same.
void PremultiplyPixel(const std::uint8_t* in, std::uint8_t* out);
// Colour without alpha comes out black.
void UnpremultiplyPixel(const std::uint8_t* in, std::uint8_t* out);

// Whole pictures of width × height RGBA pixels, the rows turned upside down on the way (top row
// first to bottom row first, or back), in one pass; in and out are different buffers.
void PremultiplyFlipped(const std::uint8_t* in, int width, int height, std::uint8_t* out);
void UnpremultiplyFlipped(const std::uint8_t* in, int width, int height, std::uint8_t* out);

}  // namespace zc::host
