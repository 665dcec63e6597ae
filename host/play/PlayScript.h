// Timed parameter changes for play, one a line: "2.0 Material=Corvas" sets Material to Corvas
// once host time reaches 2 seconds. Blank lines and lines starting with # are skipped.
#pragma once

#include <cstddef>
#include <istream>
#include <string>
#include <vector>

#include "host/core/PluginLibrary.h"

namespace zc::host {

struct ScriptChange {
  double time = 0.0;
  std::string assignment;  // "Name=value", resolved when it is due
};

// The changes in time order (the order of the lines for equal times). Throws
// std::runtime_error naming the line for a line without a time and an assignment, or with an
// assignment the parameters refuse.
std::vector<ScriptChange> ParseScript(std::istream& text,
                                      const std::vector<ParameterInfo>& parameters);
std::vector<ScriptChange> ReadScript(const std::string& path,
                                     const std::vector<ParameterInfo>& parameters);

// Hands out each change once, when its time has come.
class ScriptPlayer {
 public:
  explicit ScriptPlayer(std::vector<ScriptChange> changes) : changes(std::move(changes)) {}
  // The changes due at this time not handed out before.
  std::vector<ScriptChange> Due(double time);

 private:
  std::vector<ScriptChange> changes;
  std::size_t next = 0;
};

}  // namespace zc::host
