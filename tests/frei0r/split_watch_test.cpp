// The watch for a filter split over threads: MLT's workers each drawing every other frame on an
// instance of their own, told apart from the ways hosts rightly draw through several instances.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "adapters/frei0r/SplitWatch.h"

namespace {

using zc::frei0r::SplitWatch;

struct Frame {
  int instance;  // 0 or 1
  int thread;    // 0 or 1
  double time;
};

struct Case {
  std::string what;
  unsigned secondHeight;  // the first instance draws 128x72
  std::vector<Frame> frames;
  int foundAt;  // the frame whose Saw says the split, -1 for none
};

constexpr double kStep = 1.0 / 30;

// Two workers taking frames as they come free, as melt's real_time=-2 hands them out.
std::vector<Frame> TwoWorkers(int frames) {
  std::vector<Frame> made;
  const int order[] = {1, 0, 0, 1, 1, 0, 0, 1, 0, 1, 1, 0};
  for (int frame = 0; frame < frames; ++frame) {
    const int worker = order[frame % 12];
    made.push_back({worker, worker, frame * kStep});
  }
  return made;
}

// Both instances given every frame, one after the other.
std::vector<Frame> BothEveryFrame(int frames, bool twoThreads) {
  std::vector<Frame> made;
  for (int frame = 0; frame < frames; ++frame) {
    made.push_back({0, 0, frame * kStep});
    made.push_back({1, twoThreads ? 1 : 0, frame * kStep});
  }
  return made;
}

TEST(SplitWatch, TellsWorkersSplittingOneFilterFromHostsDrawingEveryFrame) {
  std::thread::id threads[2] = {std::this_thread::get_id(), {}};
  std::thread([&] { threads[1] = std::this_thread::get_id(); }).join();

  const Case cases[] = {
      {"melt's two workers, each its own instance", 72, TwoWorkers(24), 5},
      {"two filters in one chain on one thread (ffmpeg)", 72, BothEveryFrame(12, false), -1},
      {"two elements on two threads, each given every frame (GStreamer, melt's bands)", 72,
       BothEveryFrame(12, true), -1},
      {"two workers, but frames of another size", 36, TwoWorkers(24), -1},
      {"a second filter's frame between two seeks of the first",
       72,
       {{0, 0, 0.0}, {1, 1, 2.0}, {0, 0, 5.0}, {1, 1, 2.0 + kStep}, {0, 0, 1.0}, {0, 0, 7.0}},
       -1},
      {"a preview dropping every other frame, a second filter a frame behind on the same thread",
       72,
       {{1, 0, 1 * kStep},
        {0, 0, 2 * kStep},
        {1, 0, 3 * kStep},
        {0, 0, 4 * kStep},
        {1, 0, 5 * kStep},
        {0, 0, 6 * kStep}},
       -1},
      {"one frame between two of the other's, once",
       72,
       {{0, 0, 0.0}, {1, 1, kStep}, {0, 0, 2 * kStep}, {0, 0, 3 * kStep}, {0, 0, 4 * kStep}},
       -1},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.what);
    SplitWatch watch;
    const int instances[2] = {0, 1};
    watch.Made(&instances[0], 128, 72);
    watch.Made(&instances[1], 128, test.secondHeight);
    int foundAt = -1;
    for (std::size_t index = 0; index < test.frames.size(); ++index) {
      const Frame& frame = test.frames[index];
      if (!watch.Saw(&instances[frame.instance], frame.time, threads[frame.thread])) continue;
      EXPECT_EQ(foundAt, -1) << "said again at frame " << index;
      if (foundAt == -1) foundAt = static_cast<int>(index);
    }
    EXPECT_EQ(foundAt, test.foundAt);
  }
}

// Once the host destroyed an instance, calls naming it (its address given to something else)
// count for nothing.
TEST(SplitWatch, ForgetsAnInstanceTheHostDestroyed) {
  std::thread::id other;
  std::thread([&] { other = std::this_thread::get_id(); }).join();
  const std::thread::id own = std::this_thread::get_id();
  SplitWatch watch;
  const int first = 0;
  const int second = 0;
  watch.Made(&first, 128, 72);
  watch.Made(&second, 128, 72);
  EXPECT_FALSE(watch.Saw(&second, 1 * kStep, other));
  EXPECT_FALSE(watch.Saw(&first, 0 * kStep, own));
  EXPECT_FALSE(watch.Saw(&first, 2 * kStep, own));  // the first interleaving
  watch.Forget(&second);
  EXPECT_FALSE(watch.Saw(&second, 3 * kStep, other));
  EXPECT_FALSE(watch.Saw(&first, 4 * kStep, own));
}

}  // namespace
