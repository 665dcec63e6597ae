// The effect as one frei0r plugin: the plugin linked in and initialised through plugMain, its
// parameters described for frei0r. No GL: hosts read it while scanning for plugins.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "adapters/frei0r/Frei0rParameters.h"
#include "host/core/PluginLibrary.h"

namespace zc::frei0r {

struct Effect {
  std::unique_ptr<host::PluginLibrary> library;
  std::string name;
  std::string explanation;
  int majorVersion = 0;
  int minorVersion = 0;
  std::vector<Frei0rParameter> parameters;
};

// The module's effect, made at the first call and kept as long as the module: the plugin is
// linked in, so there is nothing to unload. Null, with a line on standard error, while the
// plugin refuses to initialise.
const Effect* TheEffect();

// Says a line on standard error, each distinct line once in the process's life.
void SayOnce(const std::string& line);

}  // namespace zc::frei0r
