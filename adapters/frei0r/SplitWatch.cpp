#include "adapters/frei0r/SplitWatch.h"

#include "adapters/frei0r/Effect.h"
#include "plugin/ffgl/Immortal.h"

namespace zc::frei0r {

namespace {

// Frames further apart than this are a seek or a stall, not a worker's share of a run.
constexpr double kLongestStep = 1.0;
// Interleaved frames seen this often are no coincidence of two filters' clips.
constexpr int kEvidenceNeeded = 2;

}  // namespace

void SplitWatch::Made(const void* instance, unsigned width, unsigned height) {
  std::lock_guard<std::mutex> lock(mutex);
  Seen& frames = seen[instance];
  frames = Seen();
  frames.width = width;
  frames.height = height;
}

bool SplitWatch::Saw(const void* instance, double time, std::thread::id thread) {
  std::lock_guard<std::mutex> lock(mutex);
  auto known = seen.find(instance);
  if (found || known == seen.end()) return false;
  Seen& frames = known->second;
  frames.thread = thread;
  frames.before = frames.last;
  frames.last = time;
  if (frames.times < 2) ++frames.times;
  if (frames.times < 2 || !Between(instance, frames)) return false;
  found = ++evidence >= kEvidenceNeeded;
  return found;
}

bool SplitWatch::Between(const void* instance, const Seen& frames) const {
  const double step = frames.last - frames.before;
  if (step <= 0 || step > kLongestStep) return false;
  for (const auto& [other, its] : seen) {
    if (other == instance || its.times == 0 || its.thread == frames.thread) continue;
    if (its.width != frames.width || its.height != frames.height) continue;
    if (its.last > frames.before && its.last < frames.last) return true;
  }
  return false;
}

void SplitWatch::Forget(const void* instance) {
  std::lock_guard<std::mutex> lock(mutex);
  seen.erase(instance);
}

std::string SplitAdvice() {
  return "zem_corva: this filter is drawn on several threads at once (MLT's parallel processing, "
         "real_time=-2 or lower), each thread's instance seeing only some of the frames, so the "
         "motion, inertia and debris jump between separate runs of the effect; for the effect's "
         "own frames turn off \"Parallel processing\" in the export (Shotcut, Kdenlive) or render "
         "with real_time=-1 (melt)";
}

namespace {

SplitWatch& TheWatch() {
  static ffglex::Immortal<SplitWatch> watch;
  return watch.Get();
}

}  // namespace

void WatchInstance(const void* instance, unsigned width, unsigned height) {
  TheWatch().Made(instance, width, height);
}

void WatchFrame(const void* instance, double time) {
  if (TheWatch().Saw(instance, time, std::this_thread::get_id())) SayOnce(SplitAdvice());
}

void ForgetInstance(const void* instance) {
  TheWatch().Forget(instance);
}

}  // namespace zc::frei0r
