// Why a plugin that finds its subject by the input's alpha draws no arcs on an opaque input: the
// test for it and the one line every command gives.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "host/core/PluginLibrary.h"
#include "host/media/Image.h"

namespace zc::host {

// The hint, without the command's name before it.
extern const char* const kNoTransparencyHint;

// Whether the plugin finds its subject by the input's alpha: an option parameter Mask_Source whose
// label for the value valueOf gives it starts with "Alpha".
bool FollowsAlpha(const std::vector<ParameterInfo>& parameters,
                  const std::function<float(const ParameterInfo&)>& valueOf);
bool IsOpaque(const Image& picture);
// The same of width × height × 4 bytes of RGBA.
bool IsOpaque(const std::uint8_t* rgba, std::size_t pixels);

}  // namespace zc::host
