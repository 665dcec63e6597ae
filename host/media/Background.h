// What lies behind the premultiplied output in files that have no alpha: videos and sheets.
#pragma once

#include <optional>
#include <string>

#include "host/media/Image.h"

namespace zc::host {

// "#RRGGBB" as an opaque colour; empty for anything else.
std::optional<Image> SolidColour(const std::string& text, int width, int height);

// "black", "checker", "#RRGGBB", or else a picture file stretched over the frame. Throws
// std::runtime_error when the picture cannot be read.
Image MakeBackground(const std::string& choice, int width, int height);

// The premultiplied picture over an opaque background of the same size: opaque itself.
Image Flattened(const Image& picture, const Image& background);

// Two pictures of one height next to each other.
Image SideBySide(const Image& left, const Image& right);

}  // namespace zc::host
