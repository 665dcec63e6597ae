#include "adapters/frei0r/RenderThread.h"

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

#include "adapters/frei0r/Effect.h"
#include "host/core/HeadlessGL.h"
#include "plugin/ffgl/GL.h"
#include "plugin/ffgl/Immortal.h"

namespace zc::frei0r {

namespace {

// ZEM_CORVA_GL_DEBUG=1: a debug context, every GL error it reports said on standard error.
bool DebugWanted() {
  const char* wanted = std::getenv("ZEM_CORVA_GL_DEBUG");
  return wanted && std::strcmp(wanted, "1") == 0;
}

// At exit: nothing kept is let go from then on.
void AtExit();

// How long an instance let go is kept for the next one.
constexpr std::chrono::seconds kKeptFor(5);

class RenderThread {
 public:
  bool Run(const std::function<void()>& work, std::string* why) {
    std::string reason;
    std::packaged_task<bool()> task([&] {
      if (!Ready(&reason)) return false;
      work();
      SayErrors();
      return true;
    });
    std::future<bool> done = task.get_future();
    {
      std::lock_guard<std::mutex> lock(mutex);
      if (!started) {
        std::thread([this] { Serve(); }).detach();
        started = true;
      }
      jobs.push_back(std::move(task));
    }
    wake.notify_one();
    const bool ran = done.get();
    if (!ran && why) *why = reason;
    return ran;
  }

  void MarkExiting() {
    std::lock_guard<std::mutex> lock(mutex);
    exiting = true;
  }

  // On the render thread; the instance kept before goes now.
  void Keep(std::unique_ptr<host::HostedInstance> instance) {
    kept = std::move(instance);
    keptUntil = std::chrono::steady_clock::now() + kKeptFor;
  }

 private:
  // Never returns: the thread idles with the context current until the process ends.
  void Serve() {
    for (;;) {
      std::packaged_task<bool()> job;
      {
        std::unique_lock<std::mutex> lock(mutex);
        const auto pending = [this] { return !jobs.empty(); };
        if (!kept) {
          wake.wait(lock, pending);
        } else if (!wake.wait_until(lock, keptUntil, pending)) {
          // Under the lock, so that an exit waits for it; once exiting, EGL may be gone.
          if (exiting)
            static_cast<void>(kept.release());
          else
            kept.reset();
          continue;
        }
        job = std::move(jobs.front());
        jobs.pop_front();
      }
      job();
    }
  }

  // The context, made now if there is none and the pause after the last failure is over.
  bool Ready(std::string* why) {
    if (context) return true;
    const host::StartRetry::Clock::time_point now = StartNow();
    if (retry.Due(now)) {
      host::HeadlessContext::Options options;
      options.debug = DebugWanted();
      options.preferHardware = true;
      std::string reason;
      context = host::HeadlessContext::Create(options, &reason);
      if (context) {
        retry.Succeeded();
        SayRenderer();
        // Registered after EGL's own exit handlers, so it runs before them.
        std::atexit(&AtExit);
        return true;
      }
      failure = "no OpenGL 4.1 context through EGL (" + reason + ")";
      retry.Failed(now);
    }
    *why = failure;
    return false;
  }

  static void SayRenderer() {
    const auto* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    SayOnce(std::string("zem_corva: drawing with ") +
            (renderer ? renderer : "an unnamed renderer"));
  }

  void SayErrors() {
    for (const std::string& error : context->TakeErrors()) SayOnce("zem_corva: GL error: " + error);
  }

  std::mutex mutex;
  std::condition_variable wake;
  // Under the mutex.
  std::deque<std::packaged_task<bool()>> jobs;
  bool started = false;
  bool exiting = false;
  // The render thread's alone.
  std::unique_ptr<host::HeadlessContext> context;
  host::StartRetry retry;
  std::string failure;
  std::unique_ptr<host::HostedInstance> kept;
  std::chrono::steady_clock::time_point keptUntil;
};

// Never destroyed: its thread may still be waiting for work while the process's statics go.
ffglex::Immortal<RenderThread> renderThread;

void AtExit() {
  renderThread.Get().MarkExiting();
}

}  // namespace

bool RunOnRenderThread(const std::function<void()>& work, std::string* why) {
  return renderThread.Get().Run(work, why);
}

void KeepForNext(std::unique_ptr<host::HostedInstance> instance) {
  renderThread.Get().Keep(std::move(instance));
}

StartSeams& Seams() {
  static ffglex::Immortal<StartSeams> seams;
  return seams.Get();
}

host::StartRetry::Clock::time_point StartNow() {
  const auto& now = Seams().now;
  return now ? now() : host::StartRetry::Clock::now();
}

}  // namespace zc::frei0r
