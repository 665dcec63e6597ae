/*
 * Tells which host library a frei0r call comes from. dladdr maps a code address to the shared
 * object that holds it, and that object's file name is matched by prefix to a kind. For ffmpeg,
 * the libavfilter version is then asked of the library that is already loaded.
 */
#include "adapters/frei0r/Caller.h"

#include <dlfcn.h>

namespace zc::frei0r {

namespace {

bool StartsWith(const std::string& text, const char* start) {
  // rfind from position 0 can only match at the very start, so this is a prefix test.
  return text.rfind(start, 0) == 0;
}

// The library's own version, asked of the library already loaded.
unsigned AvfilterVersion(const char* path) {
  // RTLD_NOLOAD returns a handle only if the library is already in the process and never loads it;
  // dlclose then drops the reference this call took. The result is 0 when the library or its
  // symbol is not found.
  void* library = dlopen(path, RTLD_LAZY | RTLD_NOLOAD);
  if (!library) return 0;
  using VersionFn = unsigned (*)();
  const auto version = reinterpret_cast<VersionFn>(dlsym(library, "avfilter_version"));
  const unsigned found = version ? version() : 0;
  dlclose(library);
  return found;
}

}  // namespace

CallerKind KindOfLibrary(const std::string& path) {
  // When there is no '/', npos + 1 wraps to 0, so the whole string is taken as the name.
  const std::string name = path.substr(path.find_last_of('/') + 1);
  if (StartsWith(name, "libavfilter.so")) return CallerKind::Ffmpeg;
  // MLT's frei0r module is libmltfrei0r.so; any of MLT's own libraries counts too.
  if (StartsWith(name, "libmlt")) return CallerKind::Mlt;
  if (StartsWith(name, "libgstfrei0r")) return CallerKind::GStreamer;
  return CallerKind::Unknown;
}

Caller CallerAt(const void* address) {
  Caller caller;
  Dl_info info{};
  // An address that cannot be resolved leaves the default Caller, with kind Unknown and an empty
  // library.
  if (!address || !dladdr(address, &info) || !info.dli_fname) return caller;
  caller.library = info.dli_fname;
  caller.kind = KindOfLibrary(caller.library);
  if (caller.kind == CallerKind::Ffmpeg) caller.avfilterVersion = AvfilterVersion(info.dli_fname);
  return caller;
}

// Worked: 535652 is 8 << 16 | 44 << 8 | 100, which prints as "8.44.100".
std::string VersionText(unsigned version) {
  return std::to_string(version >> 16) + "." + std::to_string((version >> 8) & 0xff) + "." +
         std::to_string(version & 0xff);
}

}  // namespace zc::frei0r
