// The compiler's figures of one program for one GPU family, the budget they are held to, and the
// program names both are filed under.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zc::gpucost {

struct Figures {
  double vgprs = 0;
  double sgprs = 0;
  double instructions = 0;
  double latency = 0;
  double throughput = 0;  // ACO's inverse throughput: cycles per 64-pixel wave
  double spilled = 0;     // VGPRs and SGPRs spilled
};

// The figures among a fragment stage's statistics as RADV names them ("VGPRs", "Inverse
// Throughput"); none when the driver gave no estimate.
std::optional<Figures> FiguresOf(const std::map<std::string, double>& statistics);

// What the check holds each program to: VGPRs, instructions and inverse throughput.
using Budget = std::map<std::string, Figures>;

// Lines "name | VGPRs | instructions | inverse throughput"; '#' starts a comment.
Budget ParseBudget(std::string_view text, std::string* error);
std::string FormatBudget(const Budget& budget, std::string_view header);

// One line per program outside the budget by more than tolerance (0.05 for 5%) in either
// direction, spilling, missing from it, or in it but no longer linked.
std::vector<std::string> CompareWithBudget(const Budget& budget,
                                           const std::map<std::string, Figures>& programs,
                                           double tolerance);

// The pass a fragment text belongs to: the pass source whose lines it holds most of, by the name
// given for it; empty when none matches.
struct PassSource {
  std::string name;
  std::string text;
};
std::string PassOf(std::string_view program, const std::vector<PassSource>& passes);

// Names every text: "pass", or for the other programs of a pass "pass (settings)", the settings
// being its #define lines and folded uniforms where they differ from the pass's most general
// program (the one with the fewest settings, then the longest); a known set of settings may have a
// friendlier name.
std::vector<std::string> NamePrograms(const std::vector<std::string>& texts,
                                      const std::vector<PassSource>& passes,
                                      const std::map<std::string, std::string>& friendlier);

}  // namespace zc::gpucost
