/*
 * Keeps one record per live instance and a short list of recently destroyed ones, all under one
 * mutex, and counts every frame of every instance. Made registers an instance, Saw updates its
 * record and tests three out-of-turn patterns, and Forget moves a destroyed instance to the gone
 * list. When two out-of-turn frames fall within 30 frames of each other, found latches: Saw
 * returns true that once and false from then on.
 */
#include "adapters/frei0r/SplitWatch.h"

#include <algorithm>

#include "adapters/frei0r/Effect.h"
#include "plugin/ffgl/Immortal.h"

namespace zc::frei0r {

namespace {

// Frames further apart than this are a seek or a stall, not a worker's share of a run.
constexpr double kLongestStep = 1.0;
// Frames out of turn seen this often, this close together (the frames of every instance
// counted), are no coincidence of two filters' clips or of a host that restarted its thread at a
// seek.
constexpr int kEvidenceNeeded = 2;
// Measured in frames of all instances counted together, not frames of one instance.
constexpr std::uint64_t kEvidenceWithin = 30;

}  // namespace

void SplitWatch::Made(const void* instance, unsigned width, unsigned height) {
  std::lock_guard<std::mutex> lock(mutex);
  // An address that belonged to a destroyed instance starts over with a fresh record.
  Seen& its = seen[instance];
  its = Seen();
  its.width = width;
  its.height = height;
}

bool SplitWatch::Saw(const void* instance, double time, std::thread::id thread) {
  std::lock_guard<std::mutex> lock(mutex);
  ++frames;
  auto known = seen.find(instance);
  // The frame is counted before this test, so windows measure all traffic, even frames of unknown
  // instances and frames after the split was found.
  if (found || known == seen.end()) return false;
  Seen& its = known->second;
  // Last time 2.00 on thread A, now 1.96 on thread B: 0.04 back, within a second, so out of turn;
  // a jump back of 5 seconds counts as a seek instead.
  const bool backOnAnother =
      its.times > 0 && thread != its.thread && time < its.last && its.last - time <= kLongestStep;
  // Only an instance's first frame can come back from one just gone.
  const bool backFromGone = its.times == 0 && BackFromGone(its, time);
  its.thread = thread;
  its.before = its.last;
  its.last = time;
  // Capped at 2 because only two states matter: seen once, or seen enough that before holds a real
  // earlier time for Between.
  if (its.times < 2) ++its.times;
  if (!backOnAnother && !backFromGone && !(its.times == 2 && Between(instance, its))) return false;
  // Evidence at frame 10 and again at frame 35 is 25 apart, within 30, so evidence reaches 2 and
  // found latches; at frame 50 instead the count restarts at 0 and becomes 1.
  if (frames - evidenceFrame > kEvidenceWithin) evidence = 0;
  evidenceFrame = frames;
  found = ++evidence >= kEvidenceNeeded;
  return found;
}

bool SplitWatch::Between(const void* instance, const Seen& its) const {
  const double step = its.last - its.before;
  // A repeated or backward step, or a gap over a second, is not a run, so nothing can lie between.
  if (step <= 0 || step > kLongestStep) return false;
  for (const auto& [other, theirs] : seen) {
    if (other == instance || theirs.times == 0 || theirs.thread == its.thread) continue;
    if (theirs.width != its.width || theirs.height != its.height) continue;
    // Strictly between: this instance drew 1.00 then 1.08 while another of the same size, on
    // another thread, last drew 1.04.
    if (theirs.last > its.before && theirs.last < its.last) return true;
  }
  return false;
}

bool SplitWatch::BackFromGone(const Seen& its, double time) const {
  for (const Gone& went : gone) {
    if (went.width != its.width || went.height != its.height) continue;
    // Entries older than 30 frames are skipped here because the list is pruned only when an
    // instance is forgotten.
    if (frames - went.frame > kEvidenceWithin) continue;
    if (time < went.last && went.last - time <= kLongestStep) return true;
  }
  return false;
}

void SplitWatch::Forget(const void* instance) {
  std::lock_guard<std::mutex> lock(mutex);
  auto known = seen.find(instance);
  if (known == seen.end()) return;
  const Seen& its = known->second;
  gone.erase(
      std::remove_if(gone.begin(), gone.end(),
                     [&](const Gone& went) { return frames - went.frame > kEvidenceWithin; }),
      gone.end());
  // Only an instance that drew a frame leaves a record, and none is kept once the split was found.
  if (its.times > 0 && !found) gone.push_back({its.width, its.height, its.last, frames});
  seen.erase(known);
}

std::string SplitAdvice() {
  return "zem_corva: this filter's frames are handed to several threads at once (MLT's parallel "
         "processing, real_time=-2 or lower), so they reach the effect split between instances or "
         "out of order and the motion, inertia and debris jump between separate runs of the "
         "effect; for the effect's own frames turn off \"Parallel processing\" in the export "
         "(Shotcut, Kdenlive) or render with real_time=-1 (melt)";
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
  // Saw is true at most once per process, so this path prints the advice at most once.
  if (TheWatch().Saw(instance, time, std::this_thread::get_id())) SayOnce(SplitAdvice());
}

void ForgetInstance(const void* instance) {
  TheWatch().Forget(instance);
}

}  // namespace zc::frei0r
