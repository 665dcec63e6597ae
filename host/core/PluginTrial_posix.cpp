#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "host/core/PluginTrial.h"

extern char** environ;

namespace zc::host::trial {

namespace {

// Both ends of a pipe, closed however the trial ends.
class Pipe {
 public:
  Pipe() {
    // Not inherited by any other process this one starts meanwhile, which would hold it open.
    if (pipe2(ends, O_CLOEXEC) != 0) ends[0] = ends[1] = -1;
  }
  ~Pipe() {
    CloseWriteEnd();
    if (ends[0] >= 0) close(ends[0]);
  }
  Pipe(const Pipe&) = delete;
  Pipe& operator=(const Pipe&) = delete;
  bool Open() const { return ends[0] >= 0; }
  int ReadEnd() const { return ends[0]; }
  int WriteEnd() const { return ends[1]; }
  void CloseWriteEnd() {
    if (ends[1] >= 0) close(ends[1]);
    ends[1] = -1;
  }

 private:
  int ends[2];
};

using Clock = std::chrono::steady_clock;

int MillisecondsLeft(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return static_cast<int>(std::max<long long>(left.count(), 0));
}

// What the child writes until it closes its end; false when the deadline came first.
bool ReadUntil(int from, Clock::time_point deadline, std::string* said) {
  char buffer[4096];
  for (;;) {
    pollfd wanted{from, POLLIN, 0};
    const int ready = poll(&wanted, 1, MillisecondsLeft(deadline));
    if (ready == 0) return false;
    if (ready < 0 && errno == EINTR) continue;
    const ssize_t got = ready < 0 ? 0 : read(from, buffer, sizeof buffer);
    if (got > 0)
      said->append(buffer, static_cast<std::size_t>(got));
    else if (got == 0 || errno != EINTR)
      return true;
  }
}

// The child's status once it ends; false, the child killed and reaped, when the deadline came
// first.
bool WaitUntil(pid_t child, Clock::time_point deadline, int* status) {
  for (;;) {
    const pid_t ended = waitpid(child, status, WNOHANG);
    if (ended == child) return true;
    if (ended < 0 && errno != EINTR) return true;
    if (MillisecondsLeft(deadline) == 0) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  kill(child, SIGKILL);
  while (waitpid(child, status, 0) < 0 && errno == EINTR) {
  }
  return false;
}

// "segmentation fault": the system's name of the signal, as a phrase.
std::string SignalName(int number) {
  std::string name = strsignal(number);
  if (!name.empty()) name[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(name[0])));
  return name;
}

bool FromOutside(int number) {
  return number == SIGINT || number == SIGTERM || number == SIGKILL || number == SIGHUP;
}

Ending NotStarted(const char* what, int error) {
  Ending ending;
  ending.way = Ending::Way::kNotStarted;
  ending.how = std::string(what) + ": " + std::strerror(error);
  return ending;
}

}  // namespace

void EndCrashesAtOnce() {
  // A crash the trial is there to catch leaves no core file in the user's folder.
  const rlimit none{0, 0};
  setrlimit(RLIMIT_CORE, &none);
}

Ending RunChild(const std::string& path) {
  Pipe output;
  if (!output.Open()) return NotStarted("no pipe", errno);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, output.WriteEnd(), STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, output.ReadEnd());
  // This very program, even when its file was replaced since it started.
  const char* self = "/proc/self/exe";
  const char* const argv[] = {"zc-host", kArgument, path.c_str(), nullptr};
  pid_t child = 0;
  const int started =
      posix_spawn(&child, self, &actions, nullptr, const_cast<char* const*>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (started != 0) return NotStarted("no process", started);
  output.CloseWriteEnd();
  const Clock::time_point deadline = Clock::now() + std::chrono::seconds(kSeconds);
  Ending ending;
  int status = 0;
  const bool finished = ReadUntil(output.ReadEnd(), deadline, &ending.said);
  if (!WaitUntil(child, finished ? deadline : Clock::now(), &status) || !finished) {
    ending.way = Ending::Way::kTimedOut;
    return ending;
  }
  if (WIFSIGNALED(status)) {
    const int number = WTERMSIG(status);
    ending.way = FromOutside(number) ? Ending::Way::kStopped : Ending::Way::kCrashed;
    ending.how = SignalName(number);
  } else {
    ending.status = WEXITSTATUS(status);
  }
  return ending;
}

}  // namespace zc::host::trial
