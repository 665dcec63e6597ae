/*
 * Reads and writes pictures through stb, always on whole files held in memory. Loaded pictures are
 * decoded as RGBA and then premultiplied. Written pictures are either unpremultiplied and
 * PNG-encoded into a byte vector, or written as raw bytes. Both go through WriteBytes, which
 * writes a PendingFile's temporary name and then commits it. Resized scales with stb's resizer.
 */
#include "host/media/ImageFiles.h"

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <limits>
#include <system_error>
#include <vector>

#define STBI_NO_STDIO
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_ONLY_BMP
#define STBI_ONLY_TGA
#define STBI_ONLY_GIF
#define STB_IMAGE_IMPLEMENTATION
#include <stb_image.h>
#define STBI_WRITE_NO_STDIO
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>
#define STB_IMAGE_RESIZE_IMPLEMENTATION
#include <stb_image_resize.h>

#include "host/core/StraightAlpha.h"
#include "host/media/PendingFile.h"

namespace zc::host {

namespace {

bool Failed(std::string* error, const std::string& why) {
  if (error) *error = why;
  return false;
}

// Whole files through streams, so that paths work alike on every system.
bool ReadBytes(const std::filesystem::path& path, std::vector<unsigned char>* bytes) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return false;
  bytes->assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  // Reading to the end sets eofbit and failbit, so only badbit marks a real read error.
  return !file.bad();
}

bool WriteBytes(const std::filesystem::path& path, const void* data, std::size_t size,
                std::string* error) {
  PendingFile pending(path);
  std::ofstream file(pending.Temporary(), std::ios::binary | std::ios::trunc);
  file.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
  // Closing before the check means a failed flush also counts as a write failure.
  file.close();
  if (!file) return Failed(error, "cannot write " + path.string());
  return pending.Commit(error);
}

// stb calls this for each chunk it encodes, and the chunks build up the whole PNG in the vector.
void AppendBytes(void* context, void* data, int size) {
  auto* png = static_cast<std::vector<unsigned char>*>(context);
  const auto* bytes = static_cast<const unsigned char*>(data);
  png->insert(png->end(), bytes, bytes + size);
}

}  // namespace

void Premultiply(Image* image) {
  for (std::size_t i = 0; i < image->rgba.size(); i += 4)
    PremultiplyPixel(&image->rgba[i], &image->rgba[i]);
}

void Unpremultiply(Image* image) {
  for (std::size_t i = 0; i < image->rgba.size(); i += 4)
    UnpremultiplyPixel(&image->rgba[i], &image->rgba[i]);
}

Image ReadPicture(const std::filesystem::path& path, std::string* error) {
  std::error_code fault;
  // The error_code overload does not throw. A status that cannot be read fails exists() and is
  // reported as no such file.
  const std::filesystem::file_status status = std::filesystem::status(path, fault);
  if (!std::filesystem::exists(status)) {
    Failed(error, "no such file: " + path.string());
    return {};
  }
  if (std::filesystem::is_directory(status)) {
    Failed(error, path.string() + " is a folder, not a picture (numbered pictures: --sequence)");
    return {};
  }
  std::vector<unsigned char> bytes;
  // stb takes the buffer length as an int, so larger files are refused before they are cast.
  if (!ReadBytes(path, &bytes) || bytes.size() > std::numeric_limits<int>::max()) {
    Failed(error, "cannot read " + path.string());
    return {};
  }
  int width = 0;
  int height = 0;
  int channels = 0;
  // Asking for 4 channels makes stb return RGBA whatever the file holds, so exactly width × height
  // × 4 bytes are copied below.
  unsigned char* pixels = stbi_load_from_memory(bytes.data(), static_cast<int>(bytes.size()),
                                                &width, &height, &channels, 4);
  if (!pixels) {
    Failed(error, path.string() + " is no picture this host reads (" + stbi_failure_reason() + ")");
    return {};
  }
  Image image(width, height);
  std::copy(pixels, pixels + image.rgba.size(), image.rgba.begin());
  stbi_image_free(pixels);
  Premultiply(&image);
  return image;
}

bool WritePng(const Image& image, const std::filesystem::path& path, std::string* error) {
  // Works on a copy, because the caller's picture is const and stays premultiplied.
  Image straight = image;
  Unpremultiply(&straight);
  std::vector<unsigned char> png;
  if (!stbi_write_png_to_func(AppendBytes, &png, image.width, image.height, 4, straight.rgba.data(),
                              image.width * 4))
    return Failed(error, "cannot encode " + path.string());
  return WriteBytes(path, png.data(), png.size(), error);
}

bool WriteRaw(const Image& image, const std::filesystem::path& path, std::string* error) {
  return WriteBytes(path, image.rgba.data(), image.rgba.size(), error);
}

Image Resized(const Image& image, int width, int height) {
  // At the same size the picture is returned as a copy, without resampling.
  if (image.width == width && image.height == height) return image;
  Image resized(width, height);
  // A stride of 0 means tightly packed rows. All four channels are filtered alike, so
  // premultiplied colour stays consistent with alpha.
  stbir_resize_uint8(image.rgba.data(), image.width, image.height, 0, resized.rgba.data(), width,
                     height, 0, 4);
  return resized;
}

}  // namespace zc::host
