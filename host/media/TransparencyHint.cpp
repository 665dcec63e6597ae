/*
 * FollowsAlpha finds a parameter named mask_source once lowered, with options. It matches the
 * value valueOf gives to an option value within 1e-4 and reports whether that option's label
 * starts with "alpha". IsOpaque checks every pixel's fourth byte for 255.
 */
#include "host/media/TransparencyHint.h"

#include <cmath>
#include <cstddef>

#include "host/media/Lowered.h"

namespace zc::host {

const char* const kNoTransparencyHint =
    "the input has no transparency, so Mask Source \"Alpha\" finds no outline and draws no arcs; "
    "key the subject or try --param \"Mask Source=Luma Key\"";

bool FollowsAlpha(const std::vector<ParameterInfo>& parameters,
                  const std::function<float(const ParameterInfo&)>& valueOf) {
  for (const ParameterInfo& parameter : parameters) {
    if (Lowered(parameter.name) != "mask_source" || parameter.options.empty()) continue;
    const float value = valueOf(parameter);
    for (std::size_t option = 0; option < parameter.options.size(); ++option)
      if (std::fabs(parameter.optionValues[option] - value) < 1e-4f)
        return Lowered(parameter.options[option]).rfind("alpha", 0) == 0;
  }
  return false;
}

bool IsOpaque(const Image& picture) {
  return IsOpaque(picture.rgba.data(), picture.rgba.size() / 4);
}

bool IsOpaque(const std::uint8_t* rgba, std::size_t pixels) {
  // Zero pixels count as opaque. The first alpha below 255 ends the scan.
  for (std::size_t i = 0; i < pixels; ++i)
    if (rgba[i * 4 + 3] != 255) return false;
  return true;
}

}  // namespace zc::host
