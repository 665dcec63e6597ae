#include "host/core/PluginTrial.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>

#include "host/core/HeadlessGL.h"
#include "host/core/PluginInstance.h"
#include "host/core/PluginLibrary.h"

namespace zc::host {

namespace {

std::atomic<bool> serving{false};

// The child's lines on its standard output, which the plugin may share: each starts with this.
constexpr char kStageLine[] = "zc-plugin-trial stage: ";
constexpr char kDoneLine[] = "zc-plugin-trial done";
// Small, so that the trial costs little; large enough for every pass of an effect to run.
constexpr int kTrialSide = 16;

void Announce(const char* text) {
  std::fputs(text, stdout);
  std::fflush(stdout);
}

void Stage(const char* name) {
  Announce(kStageLine);
  Announce(name);
  Announce("\n");
}

// A subject for an effect to find: an opaque white square in the middle, transparent around it.
Image TrialPicture() {
  Image picture(kTrialSide, kTrialSide);
  for (int y = kTrialSide / 4; y < kTrialSide * 3 / 4; ++y)
    for (int x = kTrialSide / 4; x < kTrialSide * 3 / 4; ++x)
      std::fill(picture.Pixel(x, y), picture.Pixel(x, y) + 4, std::uint8_t{255});
  return picture;
}

// The stages that need a GL context; a refusal ends them, and the parent's own load says why.
void DrawAFrame(const PluginLibrary& library) {
  Stage("creating an instance");
  std::string error;
  std::unique_ptr<PluginInstance> instance =
      PluginInstance::Create(library, {kTrialSide, kTrialSide}, &error);
  if (!instance) return;
  Stage("drawing a frame");
  if (instance->SetTime(0.0)) instance->Process(TrialPicture());
  Stage("releasing its instance");
  instance.reset();
}

// The last stage the child announced: "loading" when it announced none.
std::string LastStage(const std::string& said) {
  std::string stage = "loading";
  for (std::size_t at = said.find(kStageLine); at != std::string::npos;
       at = said.find(kStageLine, at + 1)) {
    const std::size_t from = at + std::strlen(kStageLine);
    // Up to the line's end, which a Windows child's standard output writes as "\r\n".
    stage = said.substr(from, said.find_first_of("\r\n", from) - from);
  }
  return stage;
}

}  // namespace

std::optional<int> ServePluginTrials(int argc, const char* const* argv) {
  if (argc == 3 && std::strcmp(argv[1], trial::kArgument) == 0)
    return trial::TryInThisProcess(argv[2]);
  serving = true;
  return std::nullopt;
}

std::string PluginTrialProblem(const std::string& path) {
  return serving ? trial::Verdict(trial::RunChild(path)) : "";
}

namespace trial {

int TryInThisProcess(const std::string& path) {
  // Made once the plugin is loaded, and kept until it is unloaded, as a host keeps its own.
  std::unique_ptr<HeadlessContext> context;
  EndCrashesAtOnce();
  Stage("loading");
  std::string error;
  std::unique_ptr<PluginLibrary> library = PluginLibrary::Load(path, &error);
  if (library) {
    Stage("reading its information");
    library->Info();
    library->Parameters();
    // Without a context the trial still got through what needs none.
    context = HeadlessContext::Create({}, &error);
    if (context) DrawAFrame(*library);
    Stage("unloading");
    library.reset();
  }
  Announce(kDoneLine);
  Announce("\n");
  return 0;
}

std::string Verdict(const Ending& ending) {
  const std::string stage = LastStage(ending.said);
  switch (ending.way) {
    case Ending::Way::kExited:
      if (ending.status == 0 && ending.said.find(kDoneLine) != std::string::npos) return "";
      return "the plugin ended the trial process while " + stage + " (exit status " +
             std::to_string(ending.status) + ")";
    case Ending::Way::kCrashed:
      return "the plugin crashed while " + stage + ": " + ending.how;
    case Ending::Way::kStopped:
      return "the trial of the plugin was stopped while " + stage + ": " + ending.how;
    case Ending::Way::kTimedOut:
      return "the plugin did not finish " + stage + " within " + std::to_string(kSeconds) + " s";
    case Ending::Way::kNotStarted:
      // A system that cannot start the child (no /proc, a process limit) still loads plugins.
      return "";
  }
  return "";
}

}  // namespace trial

}  // namespace zc::host
