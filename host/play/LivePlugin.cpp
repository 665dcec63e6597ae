#include "host/play/LivePlugin.h"

#include <unistd.h>

#include <atomic>
#include <system_error>
#include <utility>

#include "host/core/LibraryFile.h"

namespace zc::host {

namespace {

// A name no other load of this process has used: the loader takes a known name for a library
// it already has.
std::filesystem::path PrivateCopyName(const std::string& path) {
  static std::atomic<int> loads{0};
  return std::filesystem::temp_directory_path() /
         ("zc-play-" + std::to_string(getpid()) + "-" + std::to_string(++loads) + "-" +
          std::filesystem::path(path).filename().string());
}

// The loader's complaint, naming the file the user knows rather than its copy.
std::string AsTheUserNamesIt(std::string message, const std::string& copy,
                             const std::string& path) {
  for (std::size_t at; (at = message.find(copy)) != std::string::npos;)
    message.replace(at, copy.size(), path);
  return message;
}

// A private copy's name, and the file gone with this however the load ends: the loaded library
// keeps its own mapping of it.
class PrivateCopy {
 public:
  explicit PrivateCopy(const std::string& path) : path(PrivateCopyName(path)) {}
  ~PrivateCopy() {
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
  }
  PrivateCopy(const PrivateCopy&) = delete;
  PrivateCopy& operator=(const PrivateCopy&) = delete;
  const std::filesystem::path& Path() const { return path; }

 private:
  std::filesystem::path path;
};

std::unique_ptr<PluginLibrary> LoadPrivateCopy(const std::string& path, std::string* error) {
  // Said of the file the user named, in the words every command uses; the copy is checked again
  // as it is loaded, in case the file changed in between.
  *error = LibraryFileProblem(path);
  if (!error->empty()) return nullptr;
  const PrivateCopy copy(path);
  std::error_code fault;
  if (!std::filesystem::copy_file(path, copy.Path(), fault)) {
    *error = "cannot read " + path + ": " + fault.message();
    return nullptr;
  }
  std::string why;
  std::unique_ptr<PluginLibrary> library = PluginLibrary::Load(copy.Path().string(), &why);
  if (!library) *error = AsTheUserNamesIt(why, copy.Path().string(), path);
  return library;
}

bool HoldsNumber(const ParameterInfo& parameter) {
  return parameter.type != ffparam::kText && parameter.type != ffparam::kFile;
}

}  // namespace

bool LivePlugin::LoadCopy(const std::string& path, int width, int height, Loaded* loaded,
                          std::string* error) {
  loaded->library = LoadPrivateCopy(path, error);
  if (!loaded->library) return false;
  std::string why;
  loaded->parameters = loaded->library->Parameters();
  loaded->instance = PluginInstance::Create(*loaded->library, {width, height}, &why);
  if (!loaded->instance) {
    *error = path + ": " + why;
    Release(loaded);
    return false;
  }
  return true;
}

void LivePlugin::Release(Loaded* loaded) {
  loaded->instance.reset();
  loaded->library.reset();
}

std::unique_ptr<LivePlugin> LivePlugin::Load(const std::string& path, int width, int height,
                                             std::string* error) {
  Loaded loaded;
  if (!LoadCopy(path, width, height, &loaded, error)) return nullptr;
  return std::unique_ptr<LivePlugin>(new LivePlugin(path, std::move(loaded)));
}

LivePlugin::~LivePlugin() {
  Release(&current);
}

bool LivePlugin::Reload(std::string* error) {
  Loaded fresh;
  if (!LoadCopy(path, current.instance->Width(), current.instance->Height(), &fresh, error))
    return false;
  RestoreValues(current, &fresh);
  Release(&current);
  current = std::move(fresh);
  return true;
}

void LivePlugin::RestoreValues(const Loaded& from, Loaded* to) const {
  for (const ParameterInfo& parameter : from.parameters)
    if (HoldsNumber(parameter))
      to->instance->SetParameter(parameter.name, from.instance->ParameterValue(parameter.index));
}

}  // namespace zc::host
