// The plugin play shows: its library and one instance, reloaded when the library is rebuilt.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/core/PluginInstance.h"
#include "host/core/PluginLibrary.h"

namespace zc::host {

class LivePlugin {
 public:
  // Loads the library and instantiates it at the size. A GL context must be current here and
  // for every later call, the destructor included. Null, with the reason in error, on failure.
  static std::unique_ptr<LivePlugin> Load(const std::string& path, int width, int height,
                                          std::string* error);
  ~LivePlugin();
  LivePlugin(const LivePlugin&) = delete;
  LivePlugin& operator=(const LivePlugin&) = delete;

  const std::string& Path() const { return path; }
  PluginInstance& Instance() { return *current.instance; }
  std::optional<PluginInfo> Info() const { return current.library->Info(); }
  const std::vector<ParameterInfo>& Parameters() const { return current.parameters; }

  // Loads the file again and instantiates it at the current size; then releases the old
  // instance and library and gives the new instance the old one's values, by parameter name.
  // When the new library cannot be loaded or instantiated, the old one stays and error says why.
  bool Reload(std::string* error);

 private:
  // Every load reads a private copy of the file, so that a build writing the file in place
  // never changes code that is running, and the same path can be loaded again while the old
  // library is still in use.
  struct Loaded {
    std::unique_ptr<PluginLibrary> library;
    std::unique_ptr<PluginInstance> instance;
    std::vector<ParameterInfo> parameters;
  };
  LivePlugin(std::string path, Loaded loaded) : path(std::move(path)), current(std::move(loaded)) {}
  static bool LoadCopy(const std::string& path, int width, int height, Loaded* loaded,
                       std::string* error);
  static void Release(Loaded* loaded);
  void RestoreValues(const Loaded& from, Loaded* to) const;

  std::string path;
  Loaded current;
};

}  // namespace zc::host
