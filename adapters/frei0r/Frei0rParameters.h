// The effect's parameters as frei0r hosts see them. frei0r has no lists, and GStreamer offers
// doubles from 0 to 1 only: a number parameter is a double whose 0 to 1 spans the effect's range,
// an option parameter is a string that takes a label (or its number). Both take the effect's
// display name.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "host/core/PluginLibrary.h"

namespace zc::frei0r {

struct Frei0rParameter {
  host::ParameterInfo effect;
  int type = 0;  // F0R_PARAM_DOUBLE or F0R_PARAM_STRING
  std::string explanation;
};

std::vector<Frei0rParameter> DescribeParameters(const std::vector<host::ParameterInfo>& effect);

bool IsOption(const host::ParameterInfo& parameter);
// A frei0r double (nominally 0 to 1) as the effect's value: clamped to 0..1 first, so neither an
// unclamped host nor a keyframe overshoot draws wild. Not-a-number is no value.
std::optional<float> EffectValue(const host::ParameterInfo& parameter, double nominal);
// The frei0r double of an effect value.
double NominalValue(const host::ParameterInfo& parameter, float value);
// The value of an option label (letter case aside) or number; empty, with one line in error
// naming every label, for any other text.
std::optional<float> OptionValue(const host::ParameterInfo& parameter, const std::string& label,
                                 std::string* error);
// The label of an option value.
std::string OptionLabel(const host::ParameterInfo& parameter, float value);

}  // namespace zc::frei0r
