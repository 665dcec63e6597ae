// What lies behind the premultiplied output in files that have no alpha: videos and sheets.
#pragma once

#include <optional>
#include <string>

#include "host/media/Image.h"

namespace zc::host {

// A common colour name ("red", "grey", in any letter case) or "#RRGGBB" as an opaque colour;
// empty for anything else.
std::optional<Image> SolidColour(const std::string& text, int width, int height);

// The names SolidColour knows, for messages: "black, white, ...".
std::string ColourNames();

// Whether text is meant as a picture rather than a colour: a name with an extension or a folder,
// or an existing file.
bool NamesPictureFile(const std::string& text);

// "checker", a colour, or else a picture file stretched over the frame. Throws
// std::runtime_error when the picture cannot be read.
Image MakeBackground(const std::string& choice, int width, int height);

// The premultiplied picture over an opaque background of the same size: opaque itself.
Image Flattened(const Image& picture, const Image& background);

// Two pictures of one height next to each other.
Image SideBySide(const Image& left, const Image& right);

}  // namespace zc::host
