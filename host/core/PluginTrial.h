// A plugin file tried in a child process before this process loads it. No check of its headers
// can tell whether a damaged or hostile library crashes: its code runs as it loads. So, as careful
// hosts do, a child of this program loads it, reads its information, makes an instance and draws
// one small frame; only a file the child got through is loaded here.
#pragma once

#include <optional>
#include <string>

namespace zc::host {

// In the main of a program that can try plugins for itself. When the command line is a trial's,
// runs the trial and gives the status to exit with. Otherwise gives nothing, and from then on
// PluginLibrary::Load tries every file in a child of this program before loading it; a process
// that never calls this (a test suite) loads in place.
std::optional<int> ServePluginTrials(int argc, const char* const* argv);

// Tries the file in a child process: "the plugin crashed while loading: segmentation fault" when
// the child died, saying at which stage and how, or when it did not finish within
// trial::kSeconds. Empty when the child got through, when the plugin refused something cleanly
// (loading it here says so in the usual words), when the system could not start the child (the
// file is then loaded untried, as before trials), or when this process serves no trials.
std::string PluginTrialProblem(const std::string& path);

// What the trial's child and its parent share, apart from the system's way of starting a process.
namespace trial {

// The argument that starts a trial: <program> --zc-plugin-trial <plugin file>.
inline constexpr const char* kArgument = "--zc-plugin-trial";
// How long a trial may take before its child is ended: a sound plugin takes well under a second
// (a few under Wine or the sanitizers), a hanging one would hold the caller, a live show's window
// among them, for good.
inline constexpr int kSeconds = 20;

// How a child ended, as its parent saw it.
struct Ending {
  // kStopped: from outside (Ctrl-C, a kill); kTimedOut: ended by its parent after kSeconds;
  // kNotStarted: the system could not start it.
  enum class Way { kExited, kCrashed, kStopped, kTimedOut, kNotStarted };
  std::string said;  // everything the child wrote on its standard output
  Way way = Way::kExited;
  int status = 0;   // kExited: the exit status
  std::string how;  // otherwise: "segmentation fault", "access violation", the system's reason
};

// Runs this program as a trial's child for the file; the system's part (POSIX or Windows).
Ending RunChild(const std::string& path);

// In the child, before the plugin is loaded: a crash ends the process at once, with no dialog
// or debugger waiting for a click (Windows); a POSIX process ends so already.
void EndCrashesAtOnce();

// The stages in the child: loads the file, reads its information, and where a headless context can
// be made, creates a 16x16 instance, draws one frame and releases everything. Announces each stage
// on standard output before it starts. Returns 0 when it got through, or the plugin refused
// something cleanly.
int TryInThisProcess(const std::string& path);

// The one line for the parent: empty when the child got through.
std::string Verdict(const Ending& ending);

}  // namespace trial

}  // namespace zc::host
