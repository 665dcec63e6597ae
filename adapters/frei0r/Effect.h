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

// The process's effect, made at the first call after start or after ReleaseEffect; null, with a
// line on standard error, when the plugin refuses to initialise. Instances hold their own share.
std::shared_ptr<const Effect> SharedEffect();
// Lets the effect go once no instance holds it (frei0r's deinit; melt never calls it).
void ReleaseEffect();

// Says a line on standard error, each distinct line once in the process's life.
void SayOnce(const std::string& line);

}  // namespace zc::frei0r
