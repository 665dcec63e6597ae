/*
 * Loads a DynamicLibrary on Windows: Open makes the path full and loads it with LoadLibraryExA,
 * Symbol looks names up with GetProcAddress, and the destructor frees the module. Failures are
 * reported as the system's error code and message.
 */
#include <windows.h>

#include "host/core/DynamicLibrary.h"

namespace zc::host {

namespace {
// A user means the file named, not one the loader's search finds elsewhere: make the path full.
std::string FullPath(const std::string& path) {
  std::string native = path;
  for (char& c : native) {
    // Forward slashes become backslashes before the path is made full.
    if (c == '/') c = '\\';
  }
  // Called without a buffer, it returns the size needed, terminator included; 0 means it failed,
  // and the path is then used as given.
  const DWORD size = GetFullPathNameA(native.c_str(), 0, nullptr, nullptr);
  if (size == 0) return native;
  std::string full(size, '\0');
  const DWORD written = GetFullPathNameA(native.c_str(), size, full.data(), nullptr);
  // On success, written is the length without the terminator and so less than size; any other
  // result empties full, and the native path is used instead.
  full.resize(written < size ? written : 0);
  return full.empty() ? native : full;
}

std::string LastErrorText() {
  const DWORD code = GetLastError();
  char* text = nullptr;
  const DWORD length = FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<char*>(&text), 0, nullptr);
  std::string message = length ? std::string(text, length) : std::string();
  LocalFree(text);
  // The system message ends in a period and a line break, trimmed so the text reads "error <code>:
  // <message>".
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r' ||
                              message.back() == ' ' || message.back() == '.'))
    message.pop_back();
  return "error " + std::to_string(code) + (message.empty() ? "" : ": " + message);
}
}  // namespace

std::unique_ptr<DynamicLibrary> DynamicLibrary::Open(const std::string& path, std::string* error) {
  // The plugin's own dependencies are looked up beside it, as hosts load plugins.
  HMODULE module = LoadLibraryExA(FullPath(path).c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (!module) {
    if (error) *error = LastErrorText();
    return nullptr;
  }
  return std::unique_ptr<DynamicLibrary>(new DynamicLibrary(module));
}

DynamicLibrary::~DynamicLibrary() {
  FreeLibrary(static_cast<HMODULE>(handle));
}

void* DynamicLibrary::Symbol(const char* name) const {
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle), name));
}

}  // namespace zc::host
