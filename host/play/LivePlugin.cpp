#include "host/play/LivePlugin.h"

#include <unistd.h>

#include <atomic>
#include <system_error>
#include <utility>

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

bool HoldsNumber(const ParameterInfo& parameter) {
  return parameter.type != ffparam::kText && parameter.type != ffparam::kFile;
}

}  // namespace

bool LivePlugin::LoadCopy(const std::string& path, int width, int height, Loaded* loaded,
                          std::string* error) {
  const std::filesystem::path copy = PrivateCopyName(path);
  std::error_code fault;
  if (!std::filesystem::copy_file(path, copy, fault)) {
    *error = "cannot read " + path + ": " + fault.message();
    return false;
  }
  std::string why;
  loaded->library = PluginLibrary::Load(copy.string(), &why);
  // The loaded library keeps its mapping of the file; its name is not needed any more.
  std::filesystem::remove(copy, fault);
  if (!loaded->library) {
    *error = AsTheUserNamesIt(why, copy.string(), path);
    return false;
  }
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
