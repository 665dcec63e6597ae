// What the plugin's programs cost on AMD GPUs, by Mesa RADV's ACO compiler on a null device
// (Compiler.h): every program the plugin links in representative frames, named after its pass,
// with ACO's VGPRs, SGPRs, instructions, latency and inverse throughput for three families, which
// program each frame draws for each pass, and a frame model: each pass's cost per 64-pixel wave
// times the 8x8 blocks it draws, with picture-dependent branches and loops weighted by what the
// demo figure's frames hold. bench/gpu-cost runs it.
//   zc_gpu_cost --source DIR [--families "navi21 ..."]
//               [--check BUDGET | --write-budget BUDGET] [--keep DIR] [--model-only 1]
// --keep leaves the texts it compiles in DIR; --model-only runs only the model's two frames.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/gpu_cost/Compiler.h"
#include "bench/gpu_cost/Figures.h"
#include "bench/gpu_cost/Frames.h"
#include "bench/gpu_cost/GlTrace.h"
#include "bench/gpu_cost/NullDevice.h"
#include "bench/unit_copy_fs.glsl.h"
#include "host/core/HeadlessGL.h"
#include "host/core/PluginLibrary.h"
#include "plugin/ffgl/Dispatcher.h"

namespace fs = std::filesystem;
using namespace zc::gpucost;

namespace {

// Allowed relative difference of every budgeted figure, both ways; printed as 5%.
constexpr double kTolerance = 0.05;
// The number of 8x8 blocks in one 1920x1080 frame: 2073600 / 64 = 32400. The frame estimate
// divides by a copy's cycles per wave times this, so 1.0 equals copying one full-HD frame.
constexpr double kReferenceBlocks = 1920.0 * 1080.0 / 64.0;
// The check and the budget file use this family alone, whatever --families holds.
constexpr const char* kBudgetFamily = "navi21";

// An empty path means the option was not given. When both --check and --write-budget are given,
// RunCheck writes and never compares.
struct Options {
  fs::path source;
  std::string families = "navi21 polaris10 gfx1100";
  fs::path check;
  fs::path writeBudget;
  fs::path keep;           // where the compiled texts stay, for a look at them
  bool modelOnly = false;  // only the model's two frames
};

// Pass names where the file's own name says less.
const std::map<std::string, std::string> kPassNames = {
    {"debris_render_fs", "debris composite"},
    {"debris_update_fs", "debris update"},
    {"mask_downsample_fs", "mask and motion pre-pass"},
};

// Known settings of the effect program's variants (plugin: FXBase::queueVariants).
const std::map<std::string, std::string> kVariantNames = {
    {"FX_MAKE_3D=0", "flat variant"},
    {"FX_MAKE_3D=0, Volume_3D=0.0, fxInertiaPre=0.0", "plain variant"},
    {"FX_MAKE_3D=0, Volume_3D=0.0, fxInertiaPre=1.0", "plain variant, inertia pre-pass"},
};

// Uniforms that select code rather than feed arithmetic: the model folds them to the values of
// each draw, so a GPU's uniform branch pays only for the side taken.
const std::map<std::string, std::vector<std::string>> kSelectors = {
    {"debris composite", {"mShape", "mQuant", "mFlutW"}},
    {"debris update", {"stage", "useMotion"}},
    {"debris tiles", {"mQuant"}},
};

// A branch whose side depends on the picture: taken by the share of blocks the statistic gives.
// Where it is not taken is budgeted too, under the program's name and the place it stands for:
// most of the picture lies there.
struct PictureBranch {
  // Pass name the branch belongs to, as PassOf gives it.
  std::string pass;
  // Sought in the text; every match is replaced when the branch is forced.
  std::regex condition;
  // Key into the probe statistics for the share of blocks where the branch is taken.
  std::string statistic;
  // Label added to the program's name for the budget entry of the not-taken side.
  std::string notTaken;
};
// Matches forms such as if (band > 0), if (reg != 0.0) or if(band>0.), with any spacing.
const std::vector<PictureBranch> kBranches = {
    {"arc effect", std::regex(R"(if\s*\(\s*(band|reg)\s*(>|!=)\s*0(\.0*)?\s*\))"), "band blocks",
     "outside the band"},
};

// The text with the branch's condition made a constant.
std::string Forced(const std::string& text, const PictureBranch& branch, bool taken) {
  // regex_replace rewrites every match, so a condition written twice is forced in both places.
  return std::regex_replace(text, branch.condition, taken ? "if (true)" : "if (false)");
}

// The program's text with its picture branch never taken, and the budget name of that side;
// none when the program has no such branch.
std::optional<std::pair<std::string, std::string>> NotTakenSide(const std::string& text,
                                                                const std::string& pass,
                                                                const std::string& name) {
  // Only the first listed branch of the pass whose condition occurs is used. For example, "arc
  // effect" yields the entry "arc effect, outside the band".
  for (const PictureBranch& branch : kBranches)
    if (branch.pass == pass && std::regex_search(text, branch.condition))
      return std::make_pair(Forced(text, branch, false), name + ", " + branch.notTaken);
  return std::nullopt;
}

// The composite's loop over its tile's pieces, costed per piece: none, one rejected by the
// reach test, one drawn.
const char* const kCompositePass = "debris composite";
struct TextEdit {
  std::string from;
  std::string to;
};
// The first edit makes the tile's any-piece test always pass. The second turns the loop over the
// remaining piece bits into one that runs exactly once, so the figures are those of a single
// piece.
const std::vector<TextEdit> kOnePiece = {
    {"if (any(notEqual(pieces.xyz, uvec3(0u))))", "if (true)"},
    {"for (uvec3 left = pieces.xyz; any(notEqual(left, uvec3(0u)));) {",
     "for (uvec3 left = pieces.xyz, once = uvec3(0u); once.x < 1u; ++once.x) {"},
};
// Costed twice: as a bare continue for a piece the test rejects, and removed for a piece that is
// drawn.
const std::string kReachTest = "if (dot(dp0, dp0) > ext * ext) continue;";
// For blocks whose tile lists nothing, all piece code is skipped.
const TextEdit kNoPieces = {"if (any(notEqual(pieces.xyz, uvec3(0u))))", "if (false)"};

[[noreturn]] void Fail(const std::string& message) {
  throw std::runtime_error(message);
}

// Options come in pairs, and a last option with no value fails. --model-only is on only for the
// value 1.
Options ParseOptions(int argc, char** argv) {
  Options options;
  for (int index = 1; index < argc; ++index) {
    const std::string option = argv[index];
    if (index + 1 >= argc) Fail("option " + option + " needs a value");
    const std::string value = argv[++index];
    if (option == "--source")
      options.source = value;
    else if (option == "--families")
      options.families = value;
    else if (option == "--check")
      options.check = value;
    else if (option == "--write-budget")
      options.writeBudget = value;
    else if (option == "--keep")
      options.keep = value;
    else if (option == "--model-only")
      options.modelOnly = value == "1";
    else
      Fail("unknown option " + option +
           " (--source, --families, --check, --write-budget, --keep, --model-only)");
  }
  if (options.source.empty()) Fail("--source <project folder> is needed");
  return options;
}

// One line naming what the compiler side lacks; empty when nothing does. glslang and the Vulkan
// loader are linked in: only the driver is looked for when it runs.
std::string MissingPrerequisites() {
  // Only the RADV manifest is looked for; an empty result means no driver was found.
  if (RadvManifest().empty())
    return "gpu-cost: missing mesa-vulkan-drivers (RADV; tools/install-deps.sh installs it)";
  return {};
}

std::string ReadFile(const fs::path& path) {
  // Binary mode keeps the file's bytes as they are.
  std::ifstream file(path, std::ios::binary);
  if (!file) Fail("cannot read " + path.string());
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

// Every pass source: the effects' GLSL and the pipeline's and debris layer's fragment shaders.
std::vector<PassSource> PassSources(const fs::path& source) {
  std::vector<PassSource> passes;
  // Each of the three folders must exist under the source folder; otherwise the directory iterator
  // throws, and main prints the error.
  for (const char* folder : {"effects", "debris", "pipeline"}) {
    for (const auto& entry : fs::recursive_directory_iterator(source / folder)) {
      if (entry.path().extension() != ".glsl") continue;
      const std::string text = ReadFile(entry.path());
      // Files without a main are treated as includes, not passes.
      if (text.find("void main()") == std::string::npos) continue;
      const std::string stem = entry.path().stem().string();
      std::string name = stem;
      const auto known = kPassNames.find(stem);
      if (known != kPassNames.end()) {
        name = known->second;
      } else {
        // Names absent from kPassNames lose a trailing _fs and get spaces for underscores:
        // mask_blur_fs becomes mask blur.
        if (name.size() > 3 && name.compare(name.size() - 3, 3, "_fs") == 0)
          name.resize(name.size() - 3);
        for (char& c : name)
          if (c == '_') c = ' ';
      }
      passes.push_back({name, text});
    }
  }
  return passes;
}

std::vector<Scenario> ReportScenarios(const zc::host::PluginLibrary& plugin) {
  // The first two scenarios must stay first, because they carry the probes and are the model's
  // frames; --model-only keeps just them. Their 30 frames, with the last 10 probed, put the
  // statistics on frames 21 to 30.
  std::vector<Scenario> scenarios = {
      {"1920x1080, defaults", 1920, 1080, {{{}, 30}}, "band"},
      {"1920x1080, Material Auto, Debris 1",
       1920,
       1080,
       {{{"Material=Auto", "Debris=1"}, 30}},
       "pieces"},
      {"1920x1080, Studio 3D on", 1920, 1080, {{{"Studio_3D=1"}, 12}}, ""},
      {"3840x2160, Render Scale Auto", 3840, 2160, {{{"Render_Scale=Auto"}, 12}}, ""},
  };
  for (const zc::host::ParameterInfo& parameter : plugin.Parameters()) {
    if (parameter.name != "Material") continue;
    // One more scenario for each material option other than None and Auto, with debris on.
    for (const std::string& label : parameter.options) {
      if (label == "None" || label == "Auto") continue;
      scenarios.push_back({"1920x1080, Material " + label + ", Debris 1",
                           1920,
                           1080,
                           {{{"Material=" + label, "Debris=1"}, 12}},
                           ""});
    }
  }
  return scenarios;
}

// One small instance through every program the plugin builds: the variants over later frames,
// Studio 3D, and debris in each material.
Scenario CheckScenario(const zc::host::PluginLibrary& plugin) {
  // Twelve default frames let later variants link. Studio 3D then runs on for 2 frames and off for
  // 1, followed by 3 frames per material except None. The small size suffices because only the
  // linked texts are used.
  Scenario scenario{
      "every program", 320, 180, {{{}, 12}, {{"Studio_3D=1"}, 2}, {{"Studio_3D=0"}, 1}}, ""};
  for (const zc::host::ParameterInfo& parameter : plugin.Parameters())
    if (parameter.name == "Material")
      for (const std::string& label : parameter.options)
        if (label != "None") scenario.stretches.push_back({{"Material=" + label, "Debris=1"}, 3});
  return scenario;
}

// Replaces the first occurrence only. found turns false on a miss and is never set back to true,
// so callers start it at true and one flag gathers misses over several calls.
std::string Replaced(std::string text, const std::string& from, const std::string& to,
                     bool* found) {
  const size_t position = text.find(from);
  if (position == std::string::npos) {
    *found = false;
    return text;
  }
  text.replace(position, from.size(), to);
  return text;
}

std::string Literal(float value, bool integer) {
  char text[32];
  if (integer) {
    // Integer selectors are truncated toward zero.
    std::snprintf(text, sizeof text, "%d", static_cast<int>(value));
  } else {
    // %.9g keeps enough digits for any float. A result with no point or exponent gets ".0" so GLSL
    // reads a float: 3 becomes 3.0, while 0.5 stays 0.5.
    std::snprintf(text, sizeof text, "%.9g", static_cast<double>(value));
    if (!std::strpbrk(text, ".e")) std::strcat(text, ".0");
  }
  return text;
}

// The pass's selector uniforms of this draw, folded into constants.
std::string Folded(std::string text, const std::string& pass, const Draw& draw) {
  const auto selectors = kSelectors.find(pass);
  // Passes without selectors keep all their uniforms, as do selectors this draw never set.
  if (selectors == kSelectors.end()) return text;
  for (const std::string& name : selectors->second) {
    const auto value = draw.uniforms.find(name);
    if (value == draw.uniforms.end()) continue;
    // Both declarations are tried because the selector's type is not known here, and the absent
    // one leaves the text unchanged. With a value of 3, uniform float mShape; becomes const float
    // mShape = 3.0;.
    for (const char* type : {"float", "int"}) {
      bool found = true;
      const bool integer = std::string(type) == "int";
      text = Replaced(
          text, std::string("uniform ") + type + " " + name + ";",
          std::string("const ") + type + " " + name + " = " + Literal(value->second, integer) + ";",
          &found);
    }
  }
  return text;
}

std::vector<std::string> Families(const std::string& families) {
  std::istringstream words(families);
  std::vector<std::string> list;
  // Splits on whitespace: "navi21 polaris10" gives two families, and an empty string gives none.
  for (std::string family; words >> family;) list.push_back(family);
  return list;
}

// The texts the compiler sees, each once, with an id for it.
class CompileSet {
 public:
  std::string Add(const std::string& text) {
    // The id comes from the count before insertion, so ids run p0, p1 and on. A text seen before
    // keeps its first id.
    auto [entry, added] = ids.emplace(text, "p" + std::to_string(ids.size()));
    return entry->second;
  }

  // Figures by family and id; throws when the compiler gives none.
  std::map<std::string, std::map<std::string, Figures>> Compile(const Options& options,
                                                                const std::string& families) {
    std::map<std::string, std::string> texts;
    // Inverted to id and text, the form the compiler takes.
    for (const auto& [text, id] : ids) texts[id] = text;
    if (!options.keep.empty()) {
      fs::create_directories(options.keep);
      // Each text is written as its id plus .frag, so a printed id can be matched to its file.
      for (const auto& [id, text] : texts) std::ofstream(options.keep / (id + ".frag")) << text;
    }
    std::map<std::string, std::map<std::string, Figures>> figures;
    try {
      // Any compiler failure becomes one runtime_error with the gpu-cost prefix.
      figures = CompileForFamilies(texts, Families(families));
    } catch (const std::exception& fault) {
      Fail(std::string("gpu-cost: ") + fault.what());
    }
    // An empty result means no family produced figures.
    if (figures.empty()) Fail("gpu-cost: the compiler gave no figures for " + families);
    return figures;
  }

 private:
  std::map<std::string, std::string> ids;
};

// texts and names run in parallel, in link order; the two maps look them up by text.
struct Captured {
  std::vector<std::string> texts;
  std::vector<std::string> names;
  std::map<std::string, std::string> nameOf;  // by text
  std::map<std::string, std::string> passOf;  // by text
};

// Every program of a pass; a text of no pass is the host's own (zc-host's trivial program).
Captured NameCaptured(const std::vector<std::string>& linked,
                      const std::vector<PassSource>& passes) {
  Captured captured;
  for (const std::string& text : linked) {
    // Texts that match no pass are dropped here, so only pass programs are named, compiled and
    // budgeted.
    const std::string pass = PassOf(text, passes);
    if (pass.empty()) continue;
    captured.texts.push_back(text);
    captured.passOf[text] = pass;
  }
  captured.names = NamePrograms(captured.texts, passes, kVariantNames);
  for (size_t index = 0; index < captured.texts.size(); ++index)
    captured.nameOf[captured.texts[index]] = captured.names[index];
  return captured;
}

int RunCheck(const Options& options, const zc::host::PluginLibrary& plugin,
             const std::vector<PassSource>& passes) {
  // Only the texts linked during the run are used; its draws and statistics are discarded.
  RunScenario(plugin, CheckScenario(plugin));
  const Captured captured = NameCaptured(LinkedTexts(), passes);
  CompileSet set;
  std::vector<std::pair<std::string, std::string>> budgeted;  // id and name
  for (size_t index = 0; index < captured.texts.size(); ++index) {
    const std::string& text = captured.texts[index];
    budgeted.emplace_back(set.Add(text), captured.names[index]);
    // A program with a picture branch is also budgeted with that branch forced off, under its own
    // name.
    if (const auto side = NotTakenSide(text, captured.passOf.at(text), captured.names[index]))
      budgeted.emplace_back(set.Add(side->first), side->second);
  }
  // Only the budget family is compiled.
  auto figures = set.Compile(options, kBudgetFamily)[kBudgetFamily];
  std::map<std::string, Figures> programs;
  for (const auto& [id, name] : budgeted) {
    const auto found = figures.find(id);
    // Every budgeted text must compile, or the check stops.
    if (found == figures.end()) Fail("gpu-cost: " + name + " did not compile");
    programs[name] = found->second;
  }
  // With --write-budget, the figures become the new budget and nothing is compared.
  if (!options.writeBudget.empty()) {
    Budget budget(programs.begin(), programs.end());
    std::ofstream(options.writeBudget)
        << FormatBudget(budget,
                        "# ACO's navi21 figures of every program the plugin links, written by\n"
                        "# bench/gpu-cost --write-budget; the gpu-cost test keeps each within 5%.\n"
                        "# program | VGPRs | instructions | inverse throughput\n");
    std::printf("gpu-cost: wrote the budget of %zu programs to %s\n", programs.size(),
                options.writeBudget.c_str());
    return 0;
  }
  std::string error;
  const Budget budget = ParseBudget(ReadFile(options.check), &error);
  if (!error.empty()) Fail("gpu-cost: " + options.check.string() + ": " + error);
  // Each fault is one ready line naming a program outside the tolerance, spilling, or found on one
  // side only.
  const std::vector<std::string> faults = CompareWithBudget(budget, programs, kTolerance);
  for (const std::string& fault : faults) std::printf("gpu-cost: %s\n", fault.c_str());
  if (!faults.empty()) {
    std::printf(
        "gpu-cost: %zu programs outside the budget; a change that means it updates the "
        "budget (bench/gpu-cost --write-budget) in the same commit\n",
        faults.size());
    return 1;
  }
  std::printf("gpu-cost: %zu programs within %.0f%% of the budget on %s, none spilling\n",
              programs.size(), kTolerance * 100.0, kBudgetFamily);
  return 0;
}

// The texts whose figures a draw's cost per wave combines, with their weights.
struct Weighted {
  std::string text;
  // Share of blocks that pay this text's cost; the weights of one draw add up to 1.
  double weight;
  std::string label;  // what the text stands for, where there are several
};

struct DrawCost {
  std::vector<Weighted> parts;
  std::string note;  // how the picture weighs it
};

// Output longer than the buffer's 255 characters is cut short.
template <typename... Arguments>
std::string Format(const char* pattern, Arguments... arguments) {
  char text[256];
  std::snprintf(text, sizeof text, pattern, arguments...);
  return text;
}

DrawCost CostOf(const Draw& draw, const std::string& pass, const Statistics& statistics) {
  // Selectors are folded first, so the branch and loop patterns are sought in the code this draw
  // actually runs.
  const std::string folded = Folded(draw.text, pass, draw);
  for (const PictureBranch& branch : kBranches) {
    if (branch.pass != pass || !std::regex_search(folded, branch.condition)) continue;
    const auto share = statistics.find(branch.statistic);
    // Without the statistic, for example when no scenario probed it, the branch falls through to
    // the costs below.
    if (share == statistics.end()) break;
    // With band blocks at 0.25, the forced-taken text weighs 0.25 and the forced-not-taken text
    // 0.75.
    return {{{Forced(folded, branch, true), share->second, "taken"},
             {Forced(folded, branch, false), 1.0 - share->second, "not taken"}},
            Format("branch taken in %.1f%% of blocks", share->second * 100.0)};
  }
  // The composite is split only once the pieces statistics exist.
  if (pass == kCompositePass && statistics.count("pieces per block")) {
    bool found = true;
    std::string one = folded;
    for (const TextEdit& edit : kOnePiece) one = Replaced(one, edit.from, edit.to, &found);
    const std::string rejected = Replaced(one, kReachTest, "continue;", &found);
    const std::string drawn = Replaced(one, kReachTest, "", &found);
    const std::string none = Replaced(folded, kNoPieces.from, kNoPieces.to, &found);
    // found stays true only if all five replacements matched.
    if (found) {
      const double reaching = statistics.at("reaching pieces per block");
      // Rejected pieces are the listed ones that do not reach. Listed 0.6 and reaching 0.2 per
      // block give 0.4 rejected, 0.2 drawn, and 1 - 0.6 = 0.4 with no piece.
      const double passing = statistics.at("pieces per block") - reaching;
      return {{{none, 1.0 - reaching - passing, "no piece"},
               {drawn, reaching, "one piece drawn"},
               {rejected, passing, "one piece rejected"}},
              Format("%.2f pieces per block, %.2f reaching a pixel", reaching + passing, reaching)};
    }
    return {{{folded, 1.0, ""}},
            "its piece loop no longer matches the model: ACO's own loop weights"};
  }
  return {{{folded, 1.0, ""}}, ""};
}

struct PassLine {
  // Parts of the pass's last draw, kept for the per-part breakdown.
  std::vector<Weighted> parts;  // of its last draw
  std::string program;
  int draws = 0;
  // Summed over all the pass's draws.
  double blocks = 0;
  std::map<std::string, double> cycles;  // per family: cost per wave times blocks
  std::string note;
};

// figures is taken by non-const reference because operator[] on it may add an entry.
void PrintPrograms(const Captured& captured, const std::vector<std::string>& ids,
                   const std::string& copy,
                   std::map<std::string, std::map<std::string, Figures>>& figures,
                   const std::vector<std::string>& families) {
  std::printf(
      "\nEvery program linked (ACO; latency and inverse throughput in cycles per "
      "64-pixel wave, x = multiples of a texture copy's)\n");
  std::printf("%-58s %-9s %5s %5s %6s %8s %8s %7s\n", "program", "family", "VGPRs", "SGPRs",
              "instr", "latency", "invthr", "x copy");
  // The map sorts lines by program name; the index points into ids, which run parallel to
  // captured.names.
  std::map<std::string, size_t> order;
  for (size_t index = 0; index < captured.names.size(); ++index)
    order[captured.names[index]] = index;
  for (const auto& [name, index] : order)
    for (const std::string& family : families) {
      const auto found = figures[family].find(ids[index]);
      if (found == figures[family].end()) {
        std::printf("%-58s %-9s did not compile\n", name.c_str(), family.c_str());
        continue;
      }
      const Figures& f = found->second;
      // The x copy column divides a program's inverse throughput by the copy's on the same family.
      std::printf("%-58s %-9s %5.0f %5.0f %6.0f %8.0f %8.0f %7.1f%s\n", name.c_str(),
                  family.c_str(), f.vgprs, f.sgprs, f.instructions, f.latency, f.throughput,
                  f.throughput / figures[family][copy].throughput, f.spilled > 0 ? "  SPILLS" : "");
    }
}

int RunReport(const Options& options, const zc::host::PluginLibrary& plugin,
              const std::vector<PassSource>& passes) {
  const std::vector<std::string> families = Families(options.families);
  std::vector<Scenario> scenarios = ReportScenarios(plugin);
  // Keeping two scenarios still leaves both model frames.
  if (options.modelOnly) scenarios.resize(2);
  std::vector<ScenarioResult> results;
  Statistics statistics;
  for (size_t index = 0; index < scenarios.size(); ++index) {
    std::fprintf(stderr, "gpu-cost: frames %zu/%zu: %s\n", index + 1, scenarios.size(),
                 scenarios[index].name.c_str());
    results.push_back(RunScenario(plugin, scenarios[index]));
    // insert keeps the first value when two scenarios give a statistic of the same name.
    statistics.insert(results.back().statistics.begin(), results.back().statistics.end());
  }
  const Captured captured = NameCaptured(LinkedTexts(), passes);
  // Draws of texts outside every pass are dropped, so each remaining draw has a pass and a name.
  for (ScenarioResult& result : results)
    result.draws.erase(
        std::remove_if(result.draws.begin(), result.draws.end(),
                       [&captured](const Draw& draw) { return !captured.passOf.count(draw.text); }),
        result.draws.end());
  CompileSet set;
  std::vector<std::string> ids;
  // ids run parallel to captured.texts and captured.names.
  for (const std::string& text : captured.texts) ids.push_back(set.Add(text));
  // The model's frames: the first two scenarios.
  std::vector<std::vector<DrawCost>> costs(2);
  for (size_t model = 0; model < costs.size(); ++model)
    for (const Draw& draw : results[model].draws) {
      // The weighted part texts are added too, so one compile covers them.
      costs[model].push_back(CostOf(draw, captured.passOf.at(draw.text), statistics));
      for (const Weighted& part : costs[model].back().parts) set.Add(part.text);
    }
  // The unit: the texture copy zc_bench times on llvmpipe.
  const std::string copy = set.Add(kUnitCopyFS);
  auto figures = set.Compile(options, options.families);

  PrintPrograms(captured, ids, copy, figures, families);

  std::printf("\nWhat each frame draws (last of its frames; blocks = 8x8 pixel blocks)\n");
  for (size_t index = 0; index < scenarios.size(); ++index) {
    std::printf("%s\n", scenarios[index].name.c_str());
    std::map<std::string, PassLine> lines;
    std::vector<std::string> order;
    for (const Draw& draw : results[index].draws) {
      const std::string& program = captured.nameOf.at(draw.text);
      if (!lines.count(program)) order.push_back(program);
      PassLine& line = lines[program];
      ++line.draws;
      // Blocks round up per side: 1920x1080 gives 240 x 135 = 32400.
      line.blocks += ((draw.width + 7) / 8) * ((draw.height + 7) / 8);
    }
    for (const std::string& program : order)
      std::printf("  %-58s %2d draws %9.0f blocks\n", program.c_str(), lines[program].draws,
                  lines[program].blocks);
  }

  std::printf("\nPicture statistics of the demo figure at 1920x1080 (frames 21 to 30):\n");
  for (const auto& [name, value] : statistics) std::printf("  %-28s %.4f\n", name.c_str(), value);

  for (size_t model = 0; model < costs.size(); ++model) {
    std::printf("\nFrame model, %s: cost per wave x blocks, in cycles\n",
                scenarios[model].name.c_str());
    std::map<std::string, PassLine> lines;
    std::vector<std::string> order;
    const std::vector<Draw>& draws = results[model].draws;
    for (size_t index = 0; index < draws.size(); ++index) {
      const std::string& pass = captured.passOf.at(draws[index].text);
      if (!lines.count(pass)) order.push_back(pass);
      PassLine& line = lines[pass];
      // Each draw adds its weighted cost per wave times its blocks. Weights 0.25 and 0.75 on 400
      // and 100 cycles give 175 cycles per wave, times 32400 blocks.
      const double blocks = ((draws[index].width + 7) / 8) * ((draws[index].height + 7) / 8);
      line.program = captured.nameOf.at(draws[index].text);
      ++line.draws;
      line.blocks += blocks;
      line.note = costs[model][index].note;
      line.parts = costs[model][index].parts;
      for (const std::string& family : families) {
        double perWave = 0.0;
        // Every part text was added before compiling, so Add returns its existing id.
        for (const Weighted& part : costs[model][index].parts)
          perWave += part.weight * figures[family][set.Add(part.text)].throughput;
        line.cycles[family] += perWave * blocks;
      }
    }
    std::printf("  %-52s %5s %9s", "pass (program drawn)", "draws", "blocks");
    for (const std::string& family : families) std::printf(" %10s/wave", family.c_str());
    std::printf("\n");
    std::map<std::string, double> total;
    for (const std::string& pass : order) {
      const PassLine& line = lines[pass];
      std::printf("  %-52s %5d %9.0f", line.program.c_str(), line.draws, line.blocks);
      for (const std::string& family : families) {
        // Cycles per wave averaged over all of the pass's blocks.
        std::printf(" %15.1f", line.cycles.at(family) / line.blocks);
        total[family] += line.cycles.at(family);
      }
      std::printf("%s%s\n", line.note.empty() ? "" : "  ", line.note.c_str());
    }
    for (const std::string& pass : order) {
      // Only passes split into several weighted texts get a per-part breakdown.
      if (lines[pass].parts.size() < 2) continue;
      for (const std::string& family : families) {
        std::string parts;
        for (const Weighted& part : lines[pass].parts)
          parts += Format("%s%s %.0f", parts.empty() ? "" : ", ", part.label.c_str(),
                          figures[family][set.Add(part.text)].throughput);
        std::printf("  %s on %s, per wave: %s\n", pass.c_str(), family.c_str(), parts.c_str());
      }
    }
    std::printf("  frame estimate, in 1920x1080 copies:");
    // Total cycles over the cost of copying a full-HD frame: the copy's cycles per wave times
    // 32400 blocks.
    for (const std::string& family : families)
      std::printf("  %s %.1f", family.c_str(),
                  total[family] / (figures[family][copy].throughput * kReferenceBlocks));
    std::printf("\n");
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    const Options options = ParseOptions(argc, argv);
    const std::string missing = MissingPrerequisites();
    if (!missing.empty()) {
      std::fprintf(stderr, "%s\n", missing.c_str());
      return 1;
    }
    std::string error;
    // GL must be loaded before InstallGlTrace takes the driver's function pointers.
    auto context = zc::host::HeadlessContext::Create({}, &error);
    if (!context) Fail("gpu-cost: " + error);
    // Installed before the plugin is loaded, so every shader and program it makes passes through
    // the trace.
    InstallGlTrace();
    auto plugin =
        zc::host::PluginLibrary::FromEntryPoints(&ffgl::Dispatch, &ffgl::SetLogCallback, &error);
    if (!plugin) Fail("gpu-cost: " + error);
    const std::vector<PassSource> passes = PassSources(options.source);
    // Either budget option selects the check path; otherwise the report runs.
    if (!options.check.empty() || !options.writeBudget.empty())
      return RunCheck(options, *plugin, passes);
    return RunReport(options, *plugin, passes);
  } catch (const std::exception& fault) {
    std::fprintf(stderr, "%s\n", fault.what());
    return 1;
  }
}
