// Notices a host handing one filter's frames to several threads at once. MLT's parallel
// processing (real_time below -1) does that: each worker thread gets an instance of its own, so
// each keeps its own motion, inertia and debris and the picture jumps between separate runs of
// the effect; a filter on MLT's not_thread_safe list keeps one instance, but the workers take
// turns at it in no fixed order, and every frame given out of order starts the effect's state
// again; a filter cut into bands (its threads property) is made anew whenever another worker
// comes to it. Nothing the face can do makes any of these draw the frames of one run (the
// instances cannot tell which filter they belong to, and MLT holds its lock while the one
// instance draws), so it says once what to do instead.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace zc::frei0r {

class SplitWatch {
 public:
  // A new instance and the size of its frames.
  void Made(const void* instance, unsigned width, unsigned height);
  // One frame of an instance at the host's time, drawn on the given thread. True once, at the
  // frame that makes the split plain: a frame out of turn twice within 30 frames. Out of turn
  // is a frame of another live instance of the same size, drawn on another thread, between this
  // instance's last two; this instance going back a little on another thread than its last; or
  // its first frame going back a little from the last of one of its size just gone.
  bool Saw(const void* instance, double time, std::thread::id thread);
  // The instance is gone.
  void Forget(const void* instance);

 private:
  struct Seen {
    unsigned width = 0;
    unsigned height = 0;
    std::thread::id thread;
    int times = 0;  // times seen, up to 2
    double before = 0;
    double last = 0;
  };
  struct Gone {
    unsigned width = 0;
    unsigned height = 0;
    double last = 0;
    std::uint64_t frame = 0;  // the count of frames when it went
  };
  bool Between(const void* instance, const Seen& its) const;
  bool BackFromGone(const Seen& its, double time) const;

  std::mutex mutex;
  std::unordered_map<const void*, Seen> seen;
  std::vector<Gone> gone;  // the instances that went within the last 30 frames
  std::uint64_t frames = 0;
  std::uint64_t evidenceFrame = 0;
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
