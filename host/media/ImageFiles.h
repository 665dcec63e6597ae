// Pictures on disk: PNG and the other formats stb reads, and raw RGBA8; and scaling.
#pragma once

#include <filesystem>
#include <string>

#include "host/media/Image.h"

namespace zc::host {

// Image files hold straight colour; the host passes premultiplied pictures around.
void Premultiply(Image* image);
void Unpremultiply(Image* image);

// A PNG, JPEG, BMP, TGA or GIF picture as premultiplied RGBA. Empty (0 × 0) with the reason in
// error when it cannot be read.
Image ReadPicture(const std::filesystem::path& path, std::string* error);
// A premultiplied picture as an 8-bit RGBA PNG of straight colour, as the format defines it.
bool WritePng(const Image& image, const std::filesystem::path& path, std::string* error);
// The bytes as they are: width × height × 4, top row first.
bool WriteRaw(const Image& image, const std::filesystem::path& path, std::string* error);
// Both writers put the file in place only once it is whole.

// The picture scaled to another size, every channel alike, as premultiplied colour needs.
Image Resized(const Image& image, int width, int height);

}  // namespace zc::host
