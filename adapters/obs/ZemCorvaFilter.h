// The OBS video filter "Zem Corva": OBS's picture through the plugin's plugMain, on OBS's
// graphics thread, in OBS's GL context.
#pragma once

#include <obs-module.h>

#include <vector>

#include "host/core/PluginLibrary.h"

namespace zc::obs {

// What every filter shares: the plugin linked into the module, what it says of its parameters
// and the effect that converts between OBS's pictures and the plugin's.
struct FilterModule {
  const host::PluginLibrary* plugin = nullptr;
  std::vector<host::ParameterInfo> parameters;
  gs_effect_t* effect = nullptr;
};

// The source type OBS lists as a filter; the module must outlive every filter.
obs_source_info FilterSourceInfo(const FilterModule& module);

}  // namespace zc::obs
