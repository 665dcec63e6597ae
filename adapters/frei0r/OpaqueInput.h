// Why a clip shows no arcs: with Mask Source "Alpha" an input without transparency has no
// outline. Most clips are opaque, and nothing in ffmpeg, melt or GStreamer would say so.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "adapters/frei0r/Effect.h"

namespace zc::frei0r {

// Whether the effect set to these values (the frei0r parameters' order) follows the input's alpha
// and the frame (rows one after another) is opaque, as zc-host judges it.
bool FindsNoOutline(const Effect& effect, const std::vector<float>& values,
                    const std::uint32_t* frame, std::size_t pixels);
// What the face says then, once.
std::string NoOutlineLine();

}  // namespace zc::frei0r
