/*
 * Turns a "Name = value" assignment into a ParameterSetting. ResolveParameter splits at the first
 * '=', trims both sides and finds the parameter by name or display name regardless of case. It
 * then passes the value to Option when the parameter has option labels, and to Plain otherwise.
 * Each refusal is thrown as std::runtime_error, with a message listing what would have been
 * accepted. A setting carries the index, the float to send, the parameter's name and the text to
 * show for the value.
 */
#include "host/core/ParameterValues.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <optional>
#include <sstream>
#include <stdexcept>

namespace zc::host {

namespace {

bool SameText(const std::string& a, const std::string& b) {
  // Compares byte by byte through tolower, so "gain" matches "Gain".
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

std::optional<float> Number(const std::string& text) {
  float value = 0.0f;
  const char* end = text.data() + text.size();
  // from_chars takes no leading '+' or spaces and must consume the whole text: "1.5" gives 1.5,
  // while "1.5x" and "" give nothing. "inf" and "nan" parse but are refused by isfinite.
  const auto [stop, fault] = std::from_chars(text.data(), end, value);
  if (fault != std::errc() || stop != end || !std::isfinite(value)) return std::nullopt;
  return value;
}

// Spaces around a name or value are how people type "Name = value", never part of either.
std::string Trimmed(const std::string& text) {
  const auto space = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
  const auto first = std::find_if_not(text.begin(), text.end(), space);
  const auto last = std::find_if_not(text.rbegin(), text.rend(), space).base();
  // Text made only of spaces gives an empty string.
  return first < last ? std::string(first, last) : std::string();
}

std::string Joined(const std::vector<std::string>& items) {
  std::string joined;
  for (const std::string& item : items) joined += (joined.empty() ? "" : ", ") + item;
  return joined;
}

// Lists a parameter as its name alone, or as "Gain (Level)" when it has a different display name.
std::string Known(const ParameterInfo& parameter) {
  return parameter.displayName.empty() || parameter.displayName == parameter.name
             ? parameter.name
             : parameter.name + " (" + parameter.displayName + ")";
}

ParameterSetting Option(const ParameterInfo& parameter, const std::string& text) {
  const std::vector<std::string>& labels = parameter.options;
  std::optional<std::size_t> chosen;
  // Labels are matched before numbers, so a label that reads as a number wins over the index it
  // spells.
  for (std::size_t i = 0; i < labels.size() && !chosen; ++i)
    if (SameText(text, labels[i])) chosen = i;
  const std::optional<float> number = Number(text);
  // A whole number in range picks by position: with the labels "Low" and "High", the texts "high",
  // "1" and "1.0" all choose 1, while "2" and "0.5" are refused.
  if (!chosen && number && *number >= 0.0f && *number == std::floor(*number) &&
      *number < static_cast<float>(labels.size()))
    chosen = static_cast<std::size_t>(*number);
  if (!chosen) {
    std::vector<std::string> quoted;
    for (const std::string& label : labels) quoted.push_back('"' + label + '"');
    throw std::runtime_error(parameter.name + " has no option '" + text +
                             "'; its options are: " + Joined(quoted) + " (or their numbers 0 to " +
                             std::to_string(labels.size() - 1) + ")");
  }
  // optionValues may be shorter than labels; a choice past its end sends its own index as the
  // value.
  const float value = *chosen < parameter.optionValues.size() ? parameter.optionValues[*chosen]
                                                              : static_cast<float>(*chosen);
  // The shown text names the label and its number, as in "High (1)".
  return {parameter.index, value, parameter.name,
          labels[*chosen] + " (" + std::to_string(*chosen) + ")"};
}

ParameterSetting Plain(const ParameterInfo& parameter, const std::string& text) {
  const std::optional<float> value = Number(text);
  // The range is inclusive at both ends, and without one any finite number is taken.
  const bool inRange =
      value && (!parameter.hasRange || (*value >= parameter.min && *value <= parameter.max));
  if (!inRange) {
    std::ostringstream why;
    why << parameter.name << " takes a number";
    if (parameter.hasRange) why << " from " << parameter.min << " to " << parameter.max;
    why << ", not '" << text << "'";
    throw std::runtime_error(why.str());
  }
  return {parameter.index, *value, parameter.name, text};
}

}  // namespace

const ParameterInfo& FindParameter(const std::string& name,
                                   const std::vector<ParameterInfo>& parameters) {
  // The first parameter in order whose name or display name matches wins.
  for (const ParameterInfo& parameter : parameters)
    if (SameText(name, parameter.name) || SameText(name, parameter.displayName)) return parameter;
  std::vector<std::string> known;
  for (const ParameterInfo& parameter : parameters) known.push_back(Known(parameter));
  throw std::runtime_error("the plugin has no parameter '" + name +
                           "'; its parameters are: " + Joined(known));
}

ParameterSetting ResolveParameter(const std::string& assignment,
                                  const std::vector<ParameterInfo>& parameters) {
  // Only the first '=' splits, so "A=B=C" sets A to "B=C". With no '=', the value is empty, which
  // Plain always refuses.
  const std::size_t equals = assignment.find('=');
  const std::string name = Trimmed(assignment.substr(0, equals));
  const std::string text =
      equals == std::string::npos ? "" : Trimmed(assignment.substr(equals + 1));
  const ParameterInfo& parameter = FindParameter(name, parameters);
  // Text and file parameters are refused before options or numbers are looked at.
  if (parameter.type == ffparam::kText || parameter.type == ffparam::kFile)
    throw std::runtime_error(parameter.name + " takes text, which zc-host does not set");
  if (!parameter.options.empty()) return Option(parameter, text);
  return Plain(parameter, text);
}

}  // namespace zc::host
