// Numbered picture sequences, as cameras and other programs write frames: every picture in a
// folder, or the files a printf-style pattern such as shots/take_%04d.png names.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace zc::host {

// The pictures in frame order: by number, then by name. Empty, with the reason in error, when
// there are none. The pattern is matched here, never handed to printf. Of a folder, only the
// pictures named by its most common pattern are taken; note then says which, when others were
// left out.
std::vector<std::filesystem::path> FindSequence(const std::string& folderOrPattern,
                                                std::string* error, std::string* note = nullptr);

}  // namespace zc::host
