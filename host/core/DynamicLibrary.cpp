#include "host/core/DynamicLibrary.h"

#include <dlfcn.h>

namespace zc::host {

namespace {
// dlopen searches the system's library folders for a bare file name; a user means the file here.
std::string AsFilePath(const std::string& path) {
  return path.find('/') == std::string::npos ? "./" + path : path;
}
}  // namespace

std::unique_ptr<DynamicLibrary> DynamicLibrary::Open(const std::string& path, std::string* error) {
  // RTLD_LOCAL keeps two plugins' symbols apart, as separate hosts' plugins would be.
  void* handle = dlopen(AsFilePath(path).c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* reason = dlerror();
    if (error) *error = reason ? reason : "the library could not be opened";
    return nullptr;
  }
  return std::unique_ptr<DynamicLibrary>(new DynamicLibrary(handle));
}

DynamicLibrary::~DynamicLibrary() {
  dlclose(handle);
}

void* DynamicLibrary::Symbol(const char* name) const {
  return dlsym(handle, name);
}

}  // namespace zc::host
