/*
 * Chooses the row stride a caller uses and copies frames between strided and packed rows. Only
 * ffmpeg callers get a padded stride; PackRows and UnpackRows then copy width pixels per row
 * either way, leaving any padding in the caller's buffer untouched.
 */
#include "adapters/frei0r/RowLayout.h"

#include <cstring>

namespace zc::frei0r {

namespace {

std::size_t RoundedUp(unsigned width, unsigned multiple) {
  // Width 100 with multiple 16 gives (100 + 15) / 16 × 16 = 112.
  return (static_cast<std::size_t>(width) + multiple - 1) / multiple * multiple;
}

}  // namespace

RowLayout RowsOf(const Caller& caller, unsigned width) {
  // Every other caller keeps frei0r's rule, so the stride is the width and always known.
  if (caller.kind != CallerKind::Ffmpeg) return {width, true};
  if (caller.avfilterVersion >= kFirstKnownAvfilter && caller.avfilterVersion <= kLastKnownAvfilter)
    return {RoundedUp(width, 16), true};
  // Rows padded to 16 pixels are the least any ffmpeg pads to, so reading that far stays within
  // the frame.
  return {RoundedUp(width, 16), width % kWholeRowsWidth == 0};
}

void PackRows(const std::uint32_t* rows, std::size_t stride, unsigned width, unsigned height,
              std::uint32_t* packed) {
  for (unsigned y = 0; y < height; ++y)
    std::memcpy(packed + static_cast<std::size_t>(y) * width, rows + y * stride, width * 4u);
}

void UnpackRows(const std::uint32_t* packed, unsigned width, unsigned height, std::size_t stride,
                std::uint32_t* rows) {
  for (unsigned y = 0; y < height; ++y)
    std::memcpy(rows + y * stride, packed + static_cast<std::size_t>(y) * width, width * 4u);
}

}  // namespace zc::frei0r
