/*
 * Loads a plugin library, asks it for its information record and its parameter list, and prints
 * both to out as aligned text. RunInfo is the entry point. A failed load, or a library that gives
 * no record, becomes one line on err and status 1. Otherwise the plugin path and record come
 * first, then a parameter table under a header row. Named turns numeric type codes into words
 * through the two tables. PrintParameters measures every cell before writing anything, so the
 * columns line up.
 */
#include <algorithm>
#include <iomanip>
#include <sstream>
#include <string>
#include <vector>

#include "host/commands/Commands.h"
#include "host/core/PluginLibrary.h"

namespace zc::host {

namespace {

// A numeric type code paired with the word printed for it.
struct NamedCode {
  FFUInt32 code;
  const char* name;
};

constexpr NamedCode kPluginTypes[] = {
    {fftype::kEffect, "effect"}, {fftype::kSource, "source"}, {fftype::kMixer, "mixer"}};

// Every parameter type code with its printed word. A code missing here still prints, as "unknown"
// with its number.
constexpr NamedCode kParameterTypes[] = {{ffparam::kBoolean, "boolean"},
                                         {ffparam::kEvent, "event"},
                                         {ffparam::kRed, "red"},
                                         {ffparam::kGreen, "green"},
                                         {ffparam::kBlue, "blue"},
                                         {ffparam::kXPos, "x position"},
                                         {ffparam::kYPos, "y position"},
                                         {ffparam::kStandard, "standard"},
                                         {ffparam::kOption, "option"},
                                         {ffparam::kBuffer, "buffer"},
                                         {ffparam::kInteger, "integer"},
                                         {ffparam::kFile, "file"},
                                         {ffparam::kText, "text"},
                                         {ffparam::kHue, "hue"},
                                         {ffparam::kSaturation, "saturation"},
                                         {ffparam::kBrightness, "brightness"},
                                         {ffparam::kAlpha, "alpha"}};

// "name (code)", with "unknown" for a code the table lacks.
template <size_t N>
std::string Named(FFUInt32 code, const NamedCode (&table)[N]) {
  // The whole table is scanned without stopping, so if a code appeared twice its later name would
  // win. A code absent from the table, say 99, gives "unknown (99)".
  const char* name = "unknown";
  for (const NamedCode& entry : table)
    if (entry.code == code) name = entry.name;
  return std::string(name) + " (" + std::to_string(code) + ")";
}

std::string Quoted(const std::string& text) {
  return '"' + text + '"';
}

std::string Number(float value) {
  std::ostringstream text;
  text << value;
  return text.str();
}

void PrintRecord(const PluginInfo& info, std::ostream& out) {
  out << "Unique ID:       " << info.uniqueId << '\n'
      << "Name:            " << info.name << '\n'
      << "API version:     " << info.apiMajor << '.' << info.apiMinor << '\n'
      << "Plugin version:  " << info.pluginMajor << '.' << info.pluginMinor << '\n'
      << "Type:            " << Named(info.type, kPluginTypes) << '\n'
      << "Description:     " << Quoted(info.description) << '\n'
      << "About:           " << Quoted(info.about) << '\n'
      << "Inputs:          " << info.minInputs << " to " << info.maxInputs << '\n';
}

// One row of the parameter table, its cells in column order.
std::vector<std::string> ParameterCells(const ParameterInfo& parameter) {
  // Text and file parameters keep their default as a string, shown quoted. Every other type shows
  // defaultValue as a number, and a parameter without a range shows "-" in the last cell.
  const bool text = parameter.type == ffparam::kText || parameter.type == ffparam::kFile;
  return {std::to_string(parameter.index),
          parameter.name,
          parameter.displayName,
          Named(parameter.type, kParameterTypes),
          text ? Quoted(parameter.defaultText) : Number(parameter.defaultValue),
          parameter.hasRange ? Number(parameter.min) + " .. " + Number(parameter.max) : "-"};
}

void PrintParameters(const std::vector<ParameterInfo>& parameters, std::ostream& out) {
  // Row 0 is the header, so row i + 1 holds parameter i. That is why the option lines below index
  // the parameters with index - 1.
  std::vector<std::vector<std::string>> rows = {
      {"#", "name", "display name", "type", "default", "range"}};
  for (const ParameterInfo& parameter : parameters) rows.push_back(ParameterCells(parameter));
  // Each column is as wide as its longest cell, header included: a name column holding "name" and
  // "brightness" gets width 10.
  std::vector<size_t> widths(rows.front().size(), 0);
  for (const auto& row : rows)
    for (size_t column = 0; column < row.size(); ++column)
      widths[column] = std::max(widths[column], row[column].size());

  out << "Parameters:      " << parameters.size() << '\n';
  for (size_t index = 0; index < rows.size(); ++index) {
    const auto& row = rows[index];
    // The index column is right-aligned so numbers of different lengths line up; every other
    // column is left-aligned.
    out << "  " << std::setw(static_cast<int>(widths[0])) << std::right << row[0];
    for (size_t column = 1; column < row.size(); ++column) {
      // The last column gets width 0, so no row is padded with trailing spaces.
      const bool last = column + 1 == row.size();
      out << "  " << std::setw(last ? 0 : static_cast<int>(widths[column])) << std::left
          << row[column];
    }
    out << '\n';
    // The header row has no options, and a parameter without options gets no second line.
    if (index == 0 || parameters[index - 1].options.empty()) continue;
    // Two spaces, the index column's width and two more spaces put "options:" directly under the
    // name column.
    out << "  " << std::string(widths[0], ' ') << "  options:";
    // Each option prints as its position from 0 and its quoted label, as in ` options: 0 "Low", 1
    // "High"`.
    for (size_t label = 0; label < parameters[index - 1].options.size(); ++label)
      out << (label ? ", " : " ") << label << ' ' << Quoted(parameters[index - 1].options[label]);
    out << '\n';
  }
}

}  // namespace

int RunInfo(const std::string& pluginPath, std::ostream& out, std::ostream& err) {
  std::string error;
  // On failure Load leaves its reason in error, which is printed as it stands.
  const std::unique_ptr<PluginLibrary> plugin = PluginLibrary::Load(pluginPath, &error);
  if (!plugin) {
    err << "zc-host: " << error << '\n';
    return 1;
  }
  // A library can load yet give no information record; that is reported as a failure too.
  const std::optional<PluginInfo> info = plugin->Info();
  if (!info) {
    err << "zc-host: " << pluginPath << " gives no plugin information\n";
    return 1;
  }
  out << "Plugin:          " << pluginPath << '\n';
  PrintRecord(*info, out);
  PrintParameters(plugin->Parameters(), out);
  return 0;
}

}  // namespace zc::host
