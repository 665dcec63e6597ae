/*
 * Reads driver statistics into Figures, keeps the budget text, checks figures against it, and
 * names fragment programs. On the budget side, ParseBudget reads "name | VGPRs | instructions |
 * inverse throughput" lines and FormatBudget writes them back in the same column order.
 * CompareWithBudget reports each figure whose relative drift exceeds the tolerance. On the naming
 * side, PassOf files each text under the pass whose source lines it holds most of, and Settings
 * pulls out its #define and top-level const values. NamePrograms picks a base program per pass and
 * uses Difference to label every other member by how its settings differ.
 */
#include "bench/gpu_cost/Figures.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>
#include <sstream>

namespace zc::gpucost {

namespace {

// Newlines are not trimmed because Lines has already split on them; an all-blank input gives "".
std::string Trim(std::string_view text) {
  const size_t first = text.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  const size_t last = text.find_last_not_of(" \t\r");
  return std::string(text.substr(first, last - first + 1));
}

// getline drops each '\n', and a trailing newline adds no empty line; a '\r' stays for Trim to
// remove.
std::vector<std::string> Lines(std::string_view text) {
  std::vector<std::string> lines;
  std::istringstream stream{std::string(text)};
  for (std::string line; std::getline(stream, line);) lines.push_back(line);
  return lines;
}

// Each field is trimmed. A trailing separator yields no empty last field, so "a|1|2|" has three
// fields.
std::vector<std::string> Split(const std::string& line, char separator) {
  std::vector<std::string> fields;
  std::istringstream stream(line);
  for (std::string field; std::getline(stream, field, separator);) fields.push_back(Trim(field));
  return fields;
}

// How far actual lies from the budget's figure, as a share of it.
double Drift(double actual, double budget) {
  // A zero budget gives 0 when actual is also 0, and 1.0 (100% above) otherwise. Example: actual
  // 106, budget 100 gives 0.06; actual 90 gives -0.10.
  return budget == 0 ? (actual == 0 ? 0.0 : 1.0) : (actual - budget) / budget;
}

// Example: -0.12 gives "12.0% below".
std::string Percent(double share) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f%% %s", std::fabs(share) * 100.0,
                share > 0 ? "above" : "below");
  return text;
}

// The #define lines and the top-level constants of a text, by name.
std::map<std::string, std::string> Settings(const std::string& text) {
  std::map<std::string, std::string> settings;
  for (const std::string& raw : Lines(text)) {
    const std::string line = Trim(raw);
    std::istringstream words(line);
    std::string first;
    std::string name;
    words >> first >> name;
    // Function-like macros are skipped. The value is the rest of the line and may be empty:
    // "#define TAPS 9" gives TAPS=9, and "#define FAST" gives FAST with an empty value.
    if (first == "#define" && !name.empty() && name.find('(') == std::string::npos) {
      std::string value;
      std::getline(words, value);
      settings[name] = Trim(value);
    } else if (first == "const" && raw.rfind("const", 0) == 0) {
      // const <type> <name> = <value>;
      std::string equals;
      std::string value;
      words >> equals;
      // With a type present, the second word was the type. Example: "const float gain = 0.5;" has
      // name "float" and equals "gain" at first, so both shift, giving gain=0.5.
      if (equals != "=") {
        name = equals;
        words >> equals;
      }
      std::getline(words, value);
      value = Trim(value);
      // Only values ending in ';' with no parentheses are kept, so constructor or call values are
      // ignored. The rfind test keeps only unindented lines, which are the top-level constants.
      if (equals == "=" && !value.empty() && value.back() == ';' &&
          value.find_first_of("()") == std::string::npos) {
        value.pop_back();
        settings[name.empty() ? first : name] = Trim(value);
      }
    }
  }
  return settings;
}

// Walks the union of names in sorted order. A name missing from the variant gives "no NAME", a new
// or changed one gives NAME=value, or NAME alone when the value is empty. Example: base {TAPS=5},
// variant {FAST="", TAPS=9} gives "FAST, TAPS=9".
std::string Difference(const std::map<std::string, std::string>& base,
                       const std::map<std::string, std::string>& variant) {
  std::set<std::string> names;
  for (const auto& entry : base) names.insert(entry.first);
  for (const auto& entry : variant) names.insert(entry.first);
  std::string text;
  for (const std::string& name : names) {
    const auto inBase = base.find(name);
    const auto inVariant = variant.find(name);
    std::string part;
    if (inVariant == variant.end())
      part = "no " + name;
    else if (inBase == base.end() || inBase->second != inVariant->second)
      part = inVariant->second.empty() ? name : name + "=" + inVariant->second;
    if (part.empty()) continue;
    if (!text.empty()) text += ", ";
    text += part;
  }
  return text;
}

}  // namespace

// Without "Inverse Throughput" there are no figures. Any other missing statistic reads as 0, and
// spilled sums the VGPR and SGPR spills.
std::optional<Figures> FiguresOf(const std::map<std::string, double>& statistics) {
  if (!statistics.count("Inverse Throughput")) return std::nullopt;
  const auto value = [&statistics](const char* name) {
    const auto found = statistics.find(name);
    return found == statistics.end() ? 0.0 : found->second;
  };
  Figures figures;
  figures.vgprs = value("VGPRs");
  figures.sgprs = value("SGPRs");
  figures.instructions = value("Instructions");
  figures.latency = value("Latency");
  figures.throughput = value("Inverse Throughput");
  figures.spilled = value("Spilled VGPRs") + value("Spilled SGPRs");
  return figures;
}

// Line numbers count every line, blank and comment ones included. A repeated name overwrites the
// earlier line. A non-numeric field reads as 0, and sgprs, latency and spilled stay 0.
Budget ParseBudget(std::string_view text, std::string* error) {
  Budget budget;
  int number = 0;
  for (const std::string& raw : Lines(text)) {
    ++number;
    const std::string line = Trim(raw.substr(0, raw.find('#')));
    if (line.empty()) continue;
    const std::vector<std::string> fields = Split(line, '|');
    if (fields.size() != 4) {
      *error = "budget line " + std::to_string(number) +
               " is not \"name | VGPRs | instructions | inverse throughput\"";
      // An error discards every line read so far and returns an empty budget.
      return {};
    }
    Figures& entry = budget[fields[0]];
    entry.vgprs = std::atof(fields[1].c_str());
    entry.instructions = std::atof(fields[2].c_str());
    entry.throughput = std::atof(fields[3].c_str());
  }
  return budget;
}

// The header is copied verbatim. Each line is written as name and three figures rounded by %.0f in
// the column order ParseBudget reads.
std::string FormatBudget(const Budget& budget, std::string_view header) {
  std::string text(header);
  for (const auto& [name, figures] : budget) {
    char line[64];
    std::snprintf(line, sizeof line, " | %.0f | %.0f | %.0f\n", figures.vgprs, figures.instructions,
                  figures.throughput);
    text += name + line;
  }
  return text;
}

std::vector<std::string> CompareWithBudget(const Budget& budget,
                                           const std::map<std::string, Figures>& programs,
                                           double tolerance) {
  std::vector<std::string> faults;
  for (const auto& [name, actual] : programs) {
    // Spilling is reported before the budget lookup, so it is reported even for a program the
    // budget lacks.
    if (actual.spilled > 0)
      faults.push_back(name + ": spills " + std::to_string(static_cast<int>(actual.spilled)) +
                       " registers");
    const auto entry = budget.find(name);
    if (entry == budget.end()) {
      faults.push_back(name + ": not in the budget");
      continue;
    }
    const struct {
      const char* what;
      double actual;
      double budget;
    } checks[] = {{"VGPRs", actual.vgprs, entry->second.vgprs},
                  {"instructions", actual.instructions, entry->second.instructions},
                  {"inverse throughput", actual.throughput, entry->second.throughput}};
    for (const auto& check : checks) {
      const double drift = Drift(check.actual, check.budget);
      // The tolerance bound is inclusive. Example: budget 100, actual 106, tolerance 0.05 gives
      // "instructions 106 is 6.0% above the budget's 100".
      if (std::fabs(drift) <= tolerance) continue;
      char numbers[96];
      std::snprintf(numbers, sizeof numbers, " %.0f is %s the budget's %.0f", check.actual,
                    Percent(drift).c_str(), check.budget);
      faults.push_back(name + ": " + check.what + numbers);
    }
  }
  // Budget entries with no compiled program are reported after the per-program checks.
  for (const auto& entry : budget)
    if (!programs.count(entry.first))
      faults.push_back(entry.first + ": in the budget but no longer linked");
  return faults;
}

std::string PassOf(std::string_view program, const std::vector<PassSource>& passes) {
  std::string best;
  // Starting at 0.5 with bestLines 0 means a pass needs at least half its counted lines in the
  // program. A tie in share goes to the pass with more counted lines.
  double bestShare = 0.5;
  size_t bestLines = 0;
  for (const PassSource& pass : passes) {
    size_t lines = 0;
    size_t found = 0;
    for (const std::string& raw : Lines(pass.text)) {
      const std::string line = Trim(raw);
      // Lines under 12 characters, such as braces, and the #version line are not counted.
      if (line.size() < 12 || line.rfind("#version", 0) == 0) continue;
      ++lines;
      if (program.find(line) != std::string_view::npos) ++found;
    }
    if (lines == 0) continue;
    // Example: 7 of 10 counted lines found gives 0.7.
    const double share = static_cast<double>(found) / static_cast<double>(lines);
    if (share > bestShare || (share == bestShare && lines > bestLines)) {
      best = pass.name;
      bestShare = share;
      bestLines = lines;
    }
  }
  return best;
}

std::vector<std::string> NamePrograms(const std::vector<std::string>& texts,
                                      const std::vector<PassSource>& passes,
                                      const std::map<std::string, std::string>& friendlier) {
  std::vector<std::string> names(texts.size());
  std::map<std::string, std::vector<size_t>> byPass;
  for (size_t index = 0; index < texts.size(); ++index) {
    std::string pass = PassOf(texts[index], passes);
    // Texts matching no pass are grouped together under this name.
    if (pass.empty()) pass = "unnamed program";
    byPass[pass].push_back(index);
  }
  for (const auto& [pass, members] : byPass) {
    std::vector<std::map<std::string, std::string>> settings;
    for (const size_t index : members) settings.push_back(Settings(texts[index]));
    size_t base = 0;
    for (size_t member = 1; member < members.size(); ++member) {
      const size_t count = settings[member].size();
      const size_t baseCount = settings[base].size();
      // The base has the fewest settings; on a tie, the longest text wins.
      if (count < baseCount ||
          (count == baseCount && texts[members[member]].size() > texts[members[base]].size()))
        base = member;
    }
    std::map<std::string, int> seen;
    for (size_t member = 0; member < members.size(); ++member) {
      // The base, and any member with identical settings, gets an empty difference and so the bare
      // pass name.
      std::string difference = Difference(settings[base], settings[member]);
      // friendlier is keyed by the whole difference string, not by single settings.
      const auto friendly = friendlier.find(difference);
      if (friendly != friendlier.end()) difference = friendly->second;
      std::string name = difference.empty() ? pass : pass + " (" + difference + ")";
      const int copies = ++seen[name];
      // Repeated names get " #2", " #3" and so on, while the first keeps the plain name.
      if (copies > 1) name += " #" + std::to_string(copies);
      names[members[member]] = name;
    }
  }
  return names;
}

}  // namespace zc::gpucost
