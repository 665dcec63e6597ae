// A shared library opened by path: the one place that knows how the system loads code.
#pragma once

#include <memory>
#include <string>

namespace zc::host {

class DynamicLibrary {
 public:
  // Null, with the loader's reason in error, when the library cannot be opened.
  static std::unique_ptr<DynamicLibrary> Open(const std::string& path, std::string* error);
  ~DynamicLibrary();
  DynamicLibrary(const DynamicLibrary&) = delete;
  DynamicLibrary& operator=(const DynamicLibrary&) = delete;

  // Address of an exported symbol; null when the library has none of that name.
  void* Symbol(const char* name) const;

 private:
  explicit DynamicLibrary(void* handle) : handle(handle) {}
  void* handle;
};

}  // namespace zc::host
