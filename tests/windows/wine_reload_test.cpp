// One Windows process that loads the plugin DLL again and again, as hosts do when they scan
// their plugin folders and when they open and close projects: scans, rounds of drawing on one WGL
// context, and hosts that destroy their context before they release the instances or unload.
// Run under Wine by run.sh with the DLL's path; prints one PASS or FAIL line per check.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "host/core/GlObjects.h"
#include "host/core/HeadlessGL.h"
#include "host/core/PluginInstance.h"
#include "host/core/PluginLibrary.h"
#include "host/media/DemoFigure.h"

namespace zc::host {
namespace {

constexpr int kScanCycles = 20;
constexpr int kDrawCycles = 5;
constexpr int kFrames = 4;

int failures = 0;

void Check(bool ok, const std::string& what) {
  std::printf("%s: %s\n", ok ? "PASS" : "FAIL", what.c_str());
  std::fflush(stdout);
  if (!ok) ++failures;
}

// Problems met over the cycles of one check: the first few are told, the check fails on any.
class Problems {
 public:
  void Add(int cycle, const std::string& what) {
    if (list.size() < 4) list.push_back("cycle " + std::to_string(cycle) + ": " + what);
    ++count;
  }
  void Report(const std::string& what) const {
    std::string told;
    for (const std::string& problem : list) told += "\n    " + problem;
    if (count > static_cast<int>(list.size()))
      told += "\n    and " + std::to_string(count - static_cast<int>(list.size())) + " more";
    Check(count == 0, what + told);
  }

 private:
  std::vector<std::string> list;
  int count = 0;
};

// The module is gone from the process once its last reference is freed.
bool Unloaded(const std::string& path) {
  const std::string file = path.substr(path.find_last_of("\\/") + 1);
  return GetModuleHandleA(file.c_str()) == nullptr;
}

// Everything a scan reads, one line per record, so two scans compare line by line.
std::vector<std::string> ScanLines(const PluginInfo& info,
                                   const std::vector<ParameterInfo>& parameters) {
  std::vector<std::string> lines;
  std::ostringstream record;
  record << info.uniqueId << " \"" << info.name << "\" api " << info.apiMajor << '.'
         << info.apiMinor << " version " << info.pluginMajor << '.' << info.pluginMinor << " type "
         << info.type << " \"" << info.description << "\" \"" << info.about << "\" inputs "
         << info.minInputs << '-' << info.maxInputs;
  lines.push_back(record.str());
  for (const ParameterInfo& parameter : parameters) {
    std::ostringstream line;
    line << parameter.index << " " << parameter.name << " \"" << parameter.displayName << "\" type "
         << parameter.type << " default " << parameter.defaultValue << " \""
         << parameter.defaultText << "\" range " << parameter.hasRange << ' ' << parameter.min
         << ' ' << parameter.max;
    for (std::size_t i = 0; i < parameter.options.size(); ++i)
      line << " | " << parameter.optionValues[i] << " \"" << parameter.options[i] << '"';
    lines.push_back(line.str());
  }
  return lines;
}

// A scan that reads nothing would compare equal with itself every time.
std::string ScanShortcoming(const std::vector<std::string>& lines,
                            const std::vector<ParameterInfo>& parameters) {
  if (parameters.empty()) return "no parameters";
  for (const ParameterInfo& parameter : parameters) {
    if (parameter.name.empty() || parameter.displayName.empty())
      return "parameter " + std::to_string(parameter.index) + " has no name";
    if (parameter.type == ffparam::kOption &&
        parameter.options.size() != static_cast<std::size_t>(parameter.max - parameter.min + 1))
      return parameter.name + " has " + std::to_string(parameter.options.size()) +
             " labels for its range";
  }
  return lines.empty() ? "nothing read" : "";
}

// Load, initialise, read the information record and every parameter, deinitialise, unload.
void ScanCycles(const std::string& path) {
  Problems problems;
  std::vector<std::string> first;
  for (int cycle = 1; cycle <= kScanCycles; ++cycle) {
    std::string error;
    auto library = PluginLibrary::Load(path, &error);
    if (!library) {
      problems.Add(cycle, error);
      continue;
    }
    const std::optional<PluginInfo> info = library->Info();
    if (!info) problems.Add(cycle, "the information record was refused");
    const std::vector<ParameterInfo> parameters = library->Parameters();
    const std::vector<std::string> lines = ScanLines(info.value_or(PluginInfo{}), parameters);
    if (!library->Deinitialise()) problems.Add(cycle, "deinitialising was refused");
    library.reset();
    if (!Unloaded(path)) problems.Add(cycle, "the DLL stayed loaded");
    if (cycle == 1) {
      first = lines;
      const std::string shortcoming = ScanShortcoming(lines, parameters);
      if (!shortcoming.empty()) problems.Add(cycle, shortcoming);
      continue;
    }
    if (lines.size() != first.size()) {
      problems.Add(cycle, std::to_string(lines.size() - 1) + " parameters, the first scan read " +
                              std::to_string(first.size() - 1));
      continue;
    }
    for (std::size_t i = 0; i < lines.size(); ++i)
      if (lines[i] != first[i])
        problems.Add(cycle, "read [" + lines[i] + "], first [" + first[i] + "]");
  }
  problems.Report(std::to_string(kScanCycles) +
                  " cycles of load, initialise, scan, deinitialise and unload read the same "
                  "information and parameters, and the DLL leaves the process each time");
}

// The two instances of a round: the effect as it loads, and one with the relief and debris on,
// smaller, so that both the effect's and the debris programs and targets of two sizes are made.
struct Look {
  int width;
  int height;
  std::vector<std::pair<const char*, float>> parameters;
};
const Look kLooks[2] = {{160, 90, {}},
                        {128, 72, {{"Studio_3D", 1.0f}, {"Material", 9.0f}, {"Debris", 1.0f}}}};

using Pair = std::vector<std::unique_ptr<PluginInstance>>;
using Pictures = std::vector<Image>;

// Both instances, or none with the reason in error.
Pair CreatePair(const PluginLibrary& library, std::string* error) {
  Pair pair;
  for (const Look& look : kLooks) {
    auto instance = PluginInstance::Create(library, {look.width, look.height}, error);
    if (!instance) return {};
    for (const auto& [name, value] : look.parameters) {
      if (instance->SetParameter(name, value)) continue;
      *error = std::string("the plugin refused ") + name;
      return {};
    }
    pair.push_back(std::move(instance));
  }
  return pair;
}

// Frames drawn in turn by both instances, the moving figure at 30 frames a second; empty with
// the reason in error when a frame is refused or leaves the host's bindings changed.
Pictures DrawFrames(const Pair& pair, std::string* error) {
  Pictures pictures;
  for (int frame = 0; frame < kFrames; ++frame) {
    const double time = frame / 30.0;
    for (const auto& instance : pair) {
      const Image input = DemoFigure(instance->Width(), instance->Height(), time);
      if (!instance->SetTime(time) || !instance->Process(input)) {
        *error = "frame " + std::to_string(frame) + " was refused";
        return {};
      }
      if (!instance->StateChanges().empty()) {
        *error = "frame " + std::to_string(frame) + " changed " + instance->StateChanges()[0];
        return {};
      }
      pictures.push_back(instance->ReadOutput());
    }
  }
  return pictures;
}

bool SamePictures(const Pictures& a, const Pictures& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i].width != b[i].width || a[i].height != b[i].height || a[i].rgba != b[i].rgba)
      return false;
  return true;
}

// Every picture has some light in it: an effect that drew nothing would repeat itself too.
bool AllDrawn(const Pictures& pictures) {
  for (const Image& picture : pictures) {
    bool lit = false;
    for (std::size_t i = 0; i < picture.rgba.size() && !lit; i += 4)
      lit = picture.rgba[i] + picture.rgba[i + 1] + picture.rgba[i + 2] > 0;
    if (!lit) return false;
  }
  return !pictures.empty();
}

// "3 textures, 1 program" more or fewer than expected, for the objects that differ.
std::string ObjectDifference(const GlObjectNames& expected, const GlObjectNames& found) {
  std::string text;
  for (const auto& [kind, names] : found) {
    const auto known = expected.find(kind);
    const std::size_t before = known == expected.end() ? 0 : known->second.size();
    if (known != expected.end() && known->second == names) continue;
    text += (text.empty() ? "" : ", ") + kind + " " + std::to_string(before) + " -> " +
            std::to_string(names.size());
  }
  return text;
}

std::unique_ptr<HeadlessContext> MakeContext() {
  std::string error;
  auto context = HeadlessContext::Create({4, 1, true}, &error);
  Check(context != nullptr, "a 4.1 core debug context" + (error.empty() ? "" : ": " + error));
  return context;
}

// Objects of the host's own that live through every cycle, as a host's do; their names are the
// first ones, which a plugin that deletes names not its own would hit.
class HostObjects {
 public:
  HostObjects() {
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glBindTexture(GL_TEXTURE_2D, 0);
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glGenBuffers(1, &buffer);
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glGenVertexArrays(1, &vertexArray);
    glBindVertexArray(vertexArray);
    glBindVertexArray(0);
  }
  ~HostObjects() {
    glDeleteVertexArrays(1, &vertexArray);
    glDeleteBuffers(1, &buffer);
    glDeleteFramebuffers(1, &framebuffer);
    glDeleteTextures(1, &texture);
  }
  HostObjects(const HostObjects&) = delete;
  HostObjects& operator=(const HostObjects&) = delete;

 private:
  GLuint texture = 0;
  GLuint framebuffer = 0;
  GLuint buffer = 0;
  GLuint vertexArray = 0;
};

// Load, two instances on the host's context, frames, release, unload: each round draws what the
// first drew and leaves the context with exactly the host's own objects.
Pictures DrawCycles(const std::string& path, HeadlessContext& context) {
  Problems problems;
  Pictures first;
  const HostObjects hostsOwn;
  const GlObjectNames hostObjects = LiveGlObjects();
  for (int cycle = 1; cycle <= kDrawCycles; ++cycle) {
    std::string error;
    auto library = PluginLibrary::Load(path, &error);
    if (!library) {
      problems.Add(cycle, error);
      continue;
    }
    Pair pair = CreatePair(*library, &error);
    const Pictures pictures = pair.empty() ? Pictures{} : DrawFrames(pair, &error);
    if (!error.empty()) problems.Add(cycle, error);
    for (const auto& instance : pair)
      if (!instance->Deinstantiate()) problems.Add(cycle, "an instance refused to go");
    pair.clear();
    library.reset();
    if (!Unloaded(path)) problems.Add(cycle, "the DLL stayed loaded");
    for (const std::string& errorSeen : context.TakeErrors()) problems.Add(cycle, errorSeen);
    const GlObjectNames left = LiveGlObjects();
    if (left != hostObjects)
      problems.Add(cycle, "GL objects left: " + ObjectDifference(hostObjects, left));
    if (cycle == 1) {
      first = pictures;
      if (!AllDrawn(first)) problems.Add(cycle, "a picture is black");
    } else if (!SamePictures(pictures, first)) {
      problems.Add(cycle, "the pictures differ from the first cycle's");
    }
  }
  problems.Report(std::to_string(kDrawCycles) +
                  " cycles of load, two instances drawing, release and unload on one context "
                  "draw the first cycle's pictures and leave only the host's objects");
  return first;
}

// A library with two instances that have drawn on a context of their own; the context is gone
// when this returns, the instances not yet released.
struct Orphans {
  std::unique_ptr<PluginLibrary> library;
  Pair pair;
};

Orphans DrawThenDestroyContext(const std::string& path, const std::string& label) {
  Orphans orphans;
  auto context = MakeContext();
  std::string error;
  if (context) orphans.library = PluginLibrary::Load(path, &error);
  if (orphans.library) orphans.pair = CreatePair(*orphans.library, &error);
  if (!orphans.pair.empty()) DrawFrames(orphans.pair, &error);
  Check(error.empty() && !orphans.pair.empty(),
        label + ": two instances drew" + (error.empty() ? "" : ": " + error));
  return orphans;
}

// The host destroys its context, then releases the instances with no context current, or never
// releases them, and unloads: the plugin has nothing to delete its objects on.
void DestroyContextFirst(const std::string& path, bool release) {
  const std::string label = release ? "context destroyed, then released with no context current"
                                    : "context destroyed, then unloaded with the instances live";
  Orphans orphans = DrawThenDestroyContext(path, label);
  if (!orphans.library) return;
  for (const auto& instance : orphans.pair) {
    if (release)
      instance->Deinstantiate();
    else
      instance->Abandon();
  }
  orphans.library.reset();
  orphans.pair.clear();
  Check(Unloaded(path), label + ": the DLL unloads and the process goes on");
}

// The host replaces its context and releases the old instances with the new one current: their
// names now belong to the new context's objects, which must stay as they are.
void ReleaseOnAnotherContext(const std::string& path, const Pictures& expected) {
  const std::string label = "context replaced, old instances released on the new one";
  Orphans orphans = DrawThenDestroyContext(path, label);
  if (!orphans.library) return;
  auto context = MakeContext();
  if (!context) return;
  const GlObjectNames hostObjects = LiveGlObjects();
  std::string error;
  Pair fresh = CreatePair(*orphans.library, &error);
  Check(!fresh.empty(), label + ": two new instances" + (error.empty() ? "" : ": " + error));
  if (fresh.empty()) return;
  const GlObjectNames withFresh = LiveGlObjects();
  for (const auto& instance : orphans.pair) instance->Deinstantiate();
  orphans.pair.clear();
  const GlObjectNames afterRelease = LiveGlObjects();
  Check(afterRelease == withFresh,
        label + ": the new context's objects stay as they were" +
            (afterRelease == withFresh ? "" : ": " + ObjectDifference(withFresh, afterRelease)));
  const Pictures pictures = DrawFrames(fresh, &error);
  Check(error.empty() && SamePictures(pictures, expected),
        label + ": the new instances draw the first cycle's pictures" +
            (error.empty() ? "" : ": " + error));
  for (const auto& instance : fresh) instance->Deinstantiate();
  fresh.clear();
  orphans.library.reset();
  const std::vector<std::string> errorsSeen = context->TakeErrors();
  Check(errorsSeen.empty(),
        label + ": no GL error" + (errorsSeen.empty() ? "" : ": " + errorsSeen[0]));
  const GlObjectNames left = LiveGlObjects();
  Check(left == hostObjects,
        label + ": unloaded, the new context holds only the host's objects" +
            (left == hostObjects ? "" : ": " + ObjectDifference(hostObjects, left)));
}

}  // namespace
}  // namespace zc::host

int main(int argc, char** argv) {
  using namespace zc::host;
  if (argc != 2) {
    std::fprintf(stderr, "usage: zc_windows_reload_test <path of Zem_Corva.dll>\n");
    return EXIT_FAILURE;
  }
  const std::string path = argv[1];
  ScanCycles(path);
  Pictures first;
  if (auto context = MakeContext()) first = DrawCycles(path, *context);
  DestroyContextFirst(path, true);
  DestroyContextFirst(path, false);
  if (!first.empty()) ReleaseOnAnotherContext(path, first);
  return failures == 0 ? EXIT_SUCCESS : EXIT_FAILURE;
}
