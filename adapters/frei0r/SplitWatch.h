// Notices a host drawing one filter through several instances on several threads at once, each
// seeing only some of its frames. MLT's parallel processing (real_time below -1) does that: each
// worker thread gets an instance of its own, so each keeps its own motion, inertia and debris and
// the picture jumps between separate runs of the effect. Nothing the face can do makes such a
// split draw the frames of one run (the instances cannot tell which filter they belong to, and
// the frames may never come in order), so it says once what to do instead.
#pragma once

#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>

namespace zc::frei0r {

class SplitWatch {
 public:
  // A new instance and the size of its frames.
  void Made(const void* instance, unsigned width, unsigned height);
  // One frame of an instance at the host's time, drawn on the given thread. True once, at the
  // frame that makes the split plain: another live instance of the same size, drawn on another
  // thread, was given a time between this instance's last two, twice over.
  bool Saw(const void* instance, double time, std::thread::id thread);
  // The instance is gone.
  void Forget(const void* instance);

 private:
  struct Seen {
    unsigned width = 0;
    unsigned height = 0;
    std::thread::id thread;
    int times = 0;  // distinct times seen, up to 2
    double before = 0;
    double last = 0;
  };
  bool Between(const void* instance, const Seen& frames) const;

  std::mutex mutex;
  std::unordered_map<const void*, Seen> seen;
  int evidence = 0;
  bool found = false;
};

// The process's watch, for the frei0r entry points; a frame says the advice on standard error
// the first time it shows a split.
void WatchInstance(const void* instance, unsigned width, unsigned height);
void WatchFrame(const void* instance, double time);
void ForgetInstance(const void* instance);

// What the user should do about a split, as said.
std::string SplitAdvice();

}  // namespace zc::frei0r
