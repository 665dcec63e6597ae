/*
 * Catches SIGINT and SIGTERM into one atomic number that long work polls through StopIfInterrupted
 * or InterruptSignal, and EndIfInterrupted later ends the process by that same signal.
 * EndSoonAfterInterrupt starts a detached watchdog that waits on the same atomic, allows a grace
 * period, then kills the registered child process groups, removes the registered paths, prints its
 * line and ends the process. The Keep and Forget functions share one mutex-guarded registry with
 * the watchdog, so they may be called from any thread.
 */
#include "host/media/Interrupt.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <iostream>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#ifndef _WIN32
#include <signal.h>
#endif

namespace zc::host {

namespace {

// Lock-free, so that the handler may set it and the watchdog's thread read it.
std::atomic<int> caught{0};
// The build fails on a platform where this atomic would need a lock, since a signal handler could
// not take one.
static_assert(std::atomic<int>::is_always_lock_free);

extern "C" void Catch(int signal) {
  // The handler only stores the number, and a later signal replaces an earlier one.
  caught = signal;
}

// The watchdog notices a signal within 50 ms, and kGrace then gives the work one second to end by
// itself.
constexpr auto kLook = std::chrono::milliseconds(50);
constexpr auto kGrace = std::chrono::seconds(1);

// Never destroyed: the watchdog may still look at it while the process ends.
struct Pending {
  std::mutex lock;
  std::vector<std::filesystem::path> paths;
  std::vector<long> groups;
};
Pending& Kept() {
  static Pending* const kept = new Pending;
  return *kept;
}

template <typename Item>
void Forget(std::vector<Item>& items, const Item& item) {
  items.erase(std::remove(items.begin(), items.end(), item), items.end());
}

void Watch(const std::string& line) {
  while (!caught) std::this_thread::sleep_for(kLook);
  std::this_thread::sleep_for(kGrace);
  {
    Pending& kept = Kept();
    const std::lock_guard<std::mutex> held(kept.lock);
#ifndef _WIN32
    // A negative pid sends SIGKILL to every process in the group led by that pid, so a child and
    // whatever it started end together.
    for (long group : kept.groups) kill(static_cast<pid_t>(-group), SIGKILL);
#endif
    for (const std::filesystem::path& path : kept.paths) {
      std::error_code ignored;
      std::filesystem::remove_all(path, ignored);
    }
  }
  std::cerr << line << std::endl;
  // The loop above only ends once caught is nonzero, so this call always raises the signal.
  EndIfInterrupted();
}

}  // namespace

void CatchInterrupts() {
#ifdef _WIN32
  std::signal(SIGINT, Catch);
  std::signal(SIGTERM, Catch);
#else
  struct sigaction action = {};
  action.sa_handler = Catch;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART
  for (int signal : {SIGINT, SIGTERM}) {
    // A signal ignored from the start (nohup, a background job) stays ignored.
    struct sigaction before = {};
    // A null new action only reads the current one; the signal is skipped only when that read
    // succeeds and shows SIG_IGN.
    if (sigaction(signal, nullptr, &before) == 0 && before.sa_handler == SIG_IGN) continue;
    sigaction(signal, &action, nullptr);
  }
#endif
}

int InterruptSignal() {
  return caught;
}

void StopIfInterrupted() {
  if (caught) throw Interruption();
}

void EndSoonAfterInterrupt(const std::string& line) {
  // std::thread copies line, so the caller's string may go away; the detached thread is never
  // joined.
  std::thread(Watch, line).detach();
}

void KeepPendingPath(const std::filesystem::path& path) {
  const std::lock_guard<std::mutex> held(Kept().lock);
  Kept().paths.push_back(path);
}

void ForgetPendingPath(const std::filesystem::path& path) {
  const std::lock_guard<std::mutex> held(Kept().lock);
  Forget(Kept().paths, path);
}

void KeepChildGroup(long group) {
  const std::lock_guard<std::mutex> held(Kept().lock);
  Kept().groups.push_back(group);
}

void ForgetChildGroup(long group) {
  const std::lock_guard<std::mutex> held(Kept().lock);
  Forget(Kept().groups, group);
}

void EndIfInterrupted() {
  const int signal = caught;
  if (!signal) return;
  // The default action is restored first, because raising the signal while Catch is installed
  // would only set caught again and return.
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

}  // namespace zc::host
