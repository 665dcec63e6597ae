/*
 * Turns script text into parameter changes sorted by time, then hands them out in that order as
 * host time passes. ParseScript checks every line against the parameters before play starts, and
 * ReadScript adds the file's path to its errors. ScriptPlayer keeps a cursor into the sorted list,
 * so each change is returned by exactly one call to Due.
 */
#include "host/play/PlayScript.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "host/core/ParameterValues.h"

namespace zc::host {

std::vector<ScriptChange> ParseScript(std::istream& text,
                                      const std::vector<ParameterInfo>& parameters) {
  std::vector<ScriptChange> changes;
  int number = 0;
  for (std::string line; std::getline(text, line);) {
    ++number;
    // Drops a trailing carriage return, so files with CRLF line ends parse like files with LF
    // ends.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos || line[start] == '#') continue;
    std::istringstream fields(line);
    ScriptChange change;
    // When the line does not start with a number, the stream fails and getline leaves the
    // assignment empty, which is refused below.
    fields >> change.time >> std::ws;
    std::getline(fields, change.assignment);
    const auto fail = [number](const std::string& why) {
      return std::runtime_error("line " + std::to_string(number) + ": " + why);
    };
    if (change.assignment.empty())
      throw fail("needs a time in seconds and Name=value, as in 2.0 Material=Corvas");
    if (!std::isfinite(change.time) || change.time < 0.0)
      throw fail("the time must be 0 seconds or later");
    try {
      // The assignment is resolved here only to check it. The result is dropped, and the
      // assignment is resolved again when it is due.
      ResolveParameter(change.assignment, parameters);
    } catch (const std::runtime_error& refused) {
      throw fail(refused.what());
    }
    changes.push_back(std::move(change));
  }
  // A stable sort keeps lines with equal times in file order: "1 A=x" followed by "1 A=y" ends
  // with A at y.
  std::stable_sort(changes.begin(), changes.end(),
                   [](const ScriptChange& a, const ScriptChange& b) { return a.time < b.time; });
  return changes;
}

std::vector<ScriptChange> ReadScript(const std::string& path,
                                     const std::vector<ParameterInfo>& parameters) {
  std::ifstream file(path);
  if (!file) throw std::runtime_error("cannot read the script " + path);
  try {
    return ParseScript(file, parameters);
  } catch (const std::runtime_error& fault) {
    throw std::runtime_error(path + ", " + fault.what());
  }
}

std::vector<ScriptChange> ScriptPlayer::Due(double time) {
  std::vector<ScriptChange> due;
  // The changes are sorted, so the cursor only moves forward; a time earlier than a previous call
  // returns nothing.
  for (; next < changes.size() && changes[next].time <= time; ++next) due.push_back(changes[next]);
  return due;
}

}  // namespace zc::host
