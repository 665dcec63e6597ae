#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>

#include "host/core/PluginTrial.h"

extern char** environ;

namespace zc::host::trial {

namespace {

// Both ends of a pipe, closed however the trial ends.
class Pipe {
 public:
  Pipe() {
    if (pipe(ends) != 0) ends[0] = ends[1] = -1;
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

std::string ReadAll(int from) {
  std::string said;
  char buffer[4096];
  for (;;) {
    const ssize_t got = read(from, buffer, sizeof buffer);
    if (got > 0)
      said.append(buffer, static_cast<std::size_t>(got));
    else if (got == 0 || errno != EINTR)
      return said;
  }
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

void EndCrashesAtOnce() {}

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
  Ending ending;
  ending.said = ReadAll(output.ReadEnd());
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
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
