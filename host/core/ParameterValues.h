// Parameter settings as a person types them, "Name=value", resolved against what the plugin
// says of its parameters: the name or the display name a host shows, and for option parameters
// a label as well as an index.
#pragma once

#include <string>
#include <vector>

#include "host/core/PluginLibrary.h"

namespace zc::host {

struct ParameterSetting {
  FFUInt32 index = 0;
  float value = 0.0f;
  std::string name;   // the parameter's name
  std::string shown;  // the value as given; an option's label with its number
};

// The parameter with this name or display name, letter case aside. Throws std::runtime_error,
// in one line that lists the valid names, when there is none.
const ParameterInfo& FindParameter(const std::string& name,
                                   const std::vector<ParameterInfo>& parameters);

// Throws std::runtime_error, in one line that lists the valid names, labels or range, for a
// parameter the plugin lacks or a value it does not take. Names and labels match regardless of
// letter case.
ParameterSetting ResolveParameter(const std::string& assignment,
                                  const std::vector<ParameterInfo>& parameters);

}  // namespace zc::host
