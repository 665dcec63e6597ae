// Where a caller's rows start. frei0r frames have no stride: a row follows the one before it.
// ffmpeg's frei0r filter does not keep to that: ffmpeg 5.1 (libavfilter 8.44) hands over its
// input and output in frames of its own whose rows are padded to a multiple of 16 pixels. Other
// versions of libavfilter have not been seen here; their rows are known only at widths every
// alignment of ffmpeg's keeps whole, multiples of 64.
#pragma once

#include <cstddef>
#include <cstdint>

#include "adapters/frei0r/Caller.h"

namespace zc::frei0r {

struct RowLayout {
  std::size_t stride = 0;  // pixels from one row's start to the next's
  bool known = true;       // false: the caller may pad its rows by more than the face can tell
};

// The first and last libavfilter whose rows are known (AV_VERSION_INT).
constexpr unsigned kFirstKnownAvfilter = 8u << 16 | 44u << 8 | 100u;
constexpr unsigned kLastKnownAvfilter = 8u << 16 | 0xffffu;
// Every row alignment ffmpeg uses divides this many pixels.
constexpr unsigned kWholeRowsWidth = 64;

RowLayout RowsOf(const Caller& caller, unsigned width);

// Rows between a caller's layout and the face's, one after another.
void PackRows(const std::uint32_t* rows, std::size_t stride, unsigned width, unsigned height,
              std::uint32_t* packed);
void UnpackRows(const std::uint32_t* packed, unsigned width, unsigned height, std::size_t stride,
                std::uint32_t* rows);

}  // namespace zc::frei0r
