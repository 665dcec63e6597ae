#include "adapters/frei0r/Frei0rParameters.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <sstream>
#include <stdexcept>

#include "adapters/frei0r/Frei0rApi.h"
#include "host/core/ParameterValues.h"

namespace zc::frei0r {

namespace {

// What each control does, in a line; the range or labels follow it.
const std::map<std::string, std::string>& Purposes() {
  static const std::map<std::string, std::string> purposes = {
      {"Intensity", "brightness of the arcs and their glow"},
      {"Reach", "how strongly the arcs fill the band around the outline"},
      {"Flicker", "new arc patterns per second"},
      {"Hue", "the arcs' tint round the colour wheel (0 and 1 are the same red)"},
      {"Thickness", "width of the arc lines"},
      {"Motion_Boost", "extra arcs where the subject moves"},
      {"Motion_Sens", "how small a movement counts for Motion Boost"},
      {"Motion_Decay", "how long the motion's extra arcs linger"},
      {"Volume_3D", "lights the arcs as a relief"},
      {"Mix", "dry/wet: 0 gives the input back, 1 the full effect"},
      {"Studio_3D", "turns the whole effect picture into a lit relief"},
      {"Debris", "how many pieces fly off the moving subject (with a Material)"},
      {"Collide", "how hard the pieces bounce off the body, floor and sides"},
      {"Ground", "above 0.5 a floor at the bottom where pieces land"},
      {"Material", "what the debris pieces are"},
      {"Edge_Smooth", "temporal smoothing of the subject's edge"},
      {"Inertia", "how far the arcs lag behind the moving body"},
      {"Scope", "Person follows the keyed subject; Full Frame takes the whole frame"},
      {"Mask_Source", "where the subject comes from: the input's alpha or a luma key"},
      {"Luma_Key", "brightness threshold of the luma key"},
      {"Render_Scale", "internal resolution of the effect pass"},
  };
  return purposes;
}

std::string Explanation(const host::ParameterInfo& parameter) {
  std::ostringstream text;
  const auto purpose = Purposes().find(parameter.name);
  if (purpose != Purposes().end()) text << purpose->second << "; ";
  if (IsOption(parameter)) {
    text << "one of";
    for (std::size_t i = 0; i < parameter.options.size(); ++i)
      text << (i ? ", " : " ") << '"' << parameter.options[i] << '"';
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
  const double clamped = std::clamp(nominal, 0.0, 1.0);
  if (!parameter.hasRange) return static_cast<float>(clamped);
  return static_cast<float>(parameter.min + clamped * (parameter.max - parameter.min));
}

double NominalValue(const host::ParameterInfo& parameter, float value) {
  if (!parameter.hasRange || parameter.max <= parameter.min) return value;
  return (static_cast<double>(value) - parameter.min) / (parameter.max - parameter.min);
}

std::optional<float> OptionValue(const host::ParameterInfo& parameter, const std::string& label,
                                 std::string* error) {
  try {
    return host::ResolveParameter(parameter.name + "=" + label, {parameter}).value;
  } catch (const std::runtime_error& refused) {
    if (error) *error = refused.what();
    return std::nullopt;
  }
}

std::string OptionLabel(const host::ParameterInfo& parameter, float value) {
  for (std::size_t i = 0; i < parameter.options.size(); ++i) {
    const float optionValue =
        i < parameter.optionValues.size() ? parameter.optionValues[i] : static_cast<float>(i);
    if (optionValue == value) return parameter.options[i];
  }
  return parameter.options.empty() ? std::string() : parameter.options.front();
}

}  // namespace zc::frei0r
