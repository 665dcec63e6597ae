/*
 * Translates between the effect's parameter descriptions and frei0r's two kinds of parameter: a
 * description with options becomes a string parameter and any other becomes a double. EffectValue
 * and NominalValue map between frei0r's 0 to 1 double and the effect's own range, OptionValue and
 * OptionLabel between a label and its value, and Explanation builds the text a host shows from the
 * same pieces.
 */
#include "adapters/frei0r/Frei0rParameters.h"

#include <algorithm>
#include <cmath>
#include <sstream>
#include <stdexcept>
#include <string_view>

#include "adapters/frei0r/Frei0rApi.h"
#include "host/core/ParameterValues.h"
#include "plugin/EffectWords.h"

namespace zc::frei0r {

namespace {

// For a number ranged -1 to 1 with default 0 this gives the purpose, then "0 to 1 spans -1 to 1;
// default 0.5"; a range of exactly 0 to 1 leaves out the span clause, since it would add nothing.
std::string Explanation(const host::ParameterInfo& parameter) {
  std::ostringstream text;
  const std::string_view purpose = words::Purpose(parameter.name);
  if (!purpose.empty()) text << purpose << "; ";
  if (IsOption(parameter)) {
    text << "one of";
    for (std::size_t i = 0; i < parameter.options.size(); ++i)
      text << (i ? ", " : " ") << '"' << parameter.options[i] << '"';
    // Options are never empty on this branch, so size() - 1 cannot wrap below zero.
    text << " (letter case aside, or the number 0 to " << parameter.options.size() - 1
         << "); default \"" << OptionLabel(parameter, parameter.defaultValue) << '"';
  } else {
    if (parameter.hasRange && (parameter.min != 0.0f || parameter.max != 1.0f))
      text << "0 to 1 spans " << parameter.min << " to " << parameter.max << "; ";
    text << "default " << NominalValue(parameter, parameter.defaultValue);
  }
  return text.str();
}

}  // namespace

bool IsOption(const host::ParameterInfo& parameter) {
  return !parameter.options.empty();
}

std::vector<Frei0rParameter> DescribeParameters(const std::vector<host::ParameterInfo>& effect) {
  std::vector<Frei0rParameter> described;
  for (const host::ParameterInfo& parameter : effect)
    described.push_back({parameter, IsOption(parameter) ? F0R_PARAM_STRING : F0R_PARAM_DOUBLE,
                         Explanation(parameter)});
  return described;
}

std::optional<float> EffectValue(const host::ParameterInfo& parameter, double nominal) {
  if (std::isnan(nominal)) return std::nullopt;
  // With a range of -1 to 1, nominal 0.75 gives -1 + 0.75 × 2 = 0.5, and an overshoot of 1.4 is
  // clamped to 1 and gives 1.
  const double clamped = std::clamp(nominal, 0.0, 1.0);
  if (!parameter.hasRange) return static_cast<float>(clamped);
  return static_cast<float>(parameter.min + clamped * (parameter.max - parameter.min));
}

double NominalValue(const host::ParameterInfo& parameter, float value) {
  // Without a range, or with max not above min, the value passes through unchanged, which also
  // keeps the division below from dividing by zero; with 10 to 20, the value 15 gives 0.5. Values
  // outside the range are not clamped here.
  if (!parameter.hasRange || parameter.max <= parameter.min) return value;
  return (static_cast<double>(value) - parameter.min) / (parameter.max - parameter.min);
}

std::optional<float> OptionValue(const host::ParameterInfo& parameter, const std::string& label,
                                 std::string* error) {
  try {
    // The label is resolved by the host's own parser against this one parameter, so the cases it
    // accepts are the host's; its runtime_error message becomes the error line.
    return host::ResolveParameter(parameter.name + "=" + label, {parameter}).value;
  } catch (const std::runtime_error& refused) {
    if (error) *error = refused.what();
    return std::nullopt;
  }
}

std::string OptionLabel(const host::ParameterInfo& parameter, float value) {
  for (std::size_t i = 0; i < parameter.options.size(); ++i) {
    // optionValues may be shorter than options; a missing entry stands for the option's index. A
    // value no option matches gets the first label.
    const float optionValue =
        i < parameter.optionValues.size() ? parameter.optionValues[i] : static_cast<float>(i);
    if (optionValue == value) return parameter.options[i];
  }
  return parameter.options.empty() ? std::string() : parameter.options.front();
}

}  // namespace zc::frei0r
