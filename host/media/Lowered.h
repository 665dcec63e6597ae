// Text in lower case, for names people type in any case: extensions, colours, labels.
#pragma once

#include <cctype>
#include <string>

namespace zc::host {

inline std::string Lowered(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

}  // namespace zc::host
