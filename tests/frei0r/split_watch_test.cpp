// The watch for a filter split over threads: MLT's workers each drawing every other frame on an
// instance of their own, taking turns at one instance out of order, or making it anew as each
// comes, told apart from the ways hosts rightly draw through several instances or go back in
// time.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <thread>
#include <vector>

#include "adapters/frei0r/SplitWatch.h"

namespace {

using zc::frei0r::SplitWatch;

constexpr double kStep = 1.0 / 30;

struct Frame {
  int instance;         // 0 or 1
  int thread;           // 0 or 1
  int number;           // the time in frames
  bool remade = false;  // the host destroyed the instance and made a new one at its address
};
using Frames = std::vector<Frame>;

struct Case {
  std::string what;
  unsigned secondHeight;  // the first instance draws 128x72
  Frames frames;
  int foundAt;  // the frame whose Saw says the split, -1 for none
};

// An instance's frames first to last on one thread.
Frames FramesOf(int instance, int thread, int first, int last) {
  Frames made;
  for (int number = first; number <= last; ++number) made.push_back({instance, thread, number});
  return made;
}

Frames Joined(std::initializer_list<Frames> parts) {
  Frames joined;
  for (const Frames& part : parts) joined.insert(joined.end(), part.begin(), part.end());
  return joined;
}

// Two workers taking frames as they come free, as melt's real_time=-2 hands them out, each with
// an instance of its own.
Frames TwoWorkers(int frames) {
  Frames made;
  const int order[] = {1, 0, 0, 1, 1, 0, 0, 1, 0, 1, 1, 0};
  for (int number = 0; number < frames; ++number) {
    const int worker = order[number % 12];
    made.push_back({worker, worker, number});
  }
  return made;
}

// Both instances given every frame, one after the other.
Frames BothEveryFrame(int frames, bool twoThreads) {
  Frames made;
  for (int number = 0; number < frames; ++number) {
    made.push_back({0, 0, number});
    made.push_back({1, twoThreads ? 1 : 0, number});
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
      {"a second filter's frame between two seeks of the first", 72,
       Frames{{0, 0, 0}, {1, 1, 60}, {0, 0, 150}, {1, 1, 61}, {0, 0, 30}, {0, 0, 210}}, -1},
      {"a preview dropping every other frame, a second filter a frame behind on the same thread",
       72, Frames{{1, 0, 1}, {0, 0, 2}, {1, 0, 3}, {0, 0, 4}, {1, 0, 5}, {0, 0, 6}}, -1},
      {"one instance, two workers taking turns at it out of order", 72,
       Frames{{0, 0, 0}, {0, 0, 2}, {0, 0, 3}, {0, 1, 1}, {0, 0, 4}, {0, 0, 6}, {0, 1, 5}}, 6},
      {"one instance on one thread, seeking back a little", 72,
       Frames{{0, 0, 0}, {0, 0, 5}, {0, 0, 2}, {0, 0, 3}, {0, 0, 1}}, -1},
      {"one instance, its host's thread restarted at two seeks back far apart", 72,
       Joined({FramesOf(0, 0, 0, 5), FramesOf(0, 1, 4, 40), FramesOf(0, 0, 39, 39)}), -1},
      {"one instance, its host's thread restarted at two seeks back by seconds", 72,
       Joined({FramesOf(0, 0, 100, 105), FramesOf(0, 1, 40, 45), FramesOf(0, 0, 0, 3)}), -1},
      {"melt's bands with two workers: the instance made anew as another worker comes", 72,
       Frames{{0, 0, 0},
              {0, 1, 0},
              {0, 0, 2},
              {0, 1, 2},
              {0, 0, 3},
              {0, 1, 3},
              {0, 0, 4},
              {0, 1, 4},
              {0, 0, 1, true},
              {0, 1, 1},
              {0, 0, 6},
              {0, 1, 6},
              {0, 0, 7},
              {0, 1, 7},
              {0, 0, 5, true},
              {0, 1, 5}},
       14},
      {"an instance made anew at two seeks back by seconds", 72,
       Joined({FramesOf(0, 0, 100, 105), Frames{{0, 0, 40, true}}, FramesOf(0, 0, 41, 45),
               Frames{{0, 0, 0, true}}, FramesOf(0, 0, 1, 3)}),
       -1},
      {"an instance made anew once, a frame back", 72,
       Joined({FramesOf(0, 0, 0, 5), Frames{{0, 0, 4, true}}, FramesOf(0, 0, 5, 20)}), -1},
      {"an instance made anew, a frame back from one of another size just gone", 36,
       Joined({FramesOf(1, 0, 0, 4), Frames{{1, 0, 10, true}, {0, 0, 3}, {0, 0, 2, true}}}), -1},
      {"a new instance's first frame long after one of its size went", 72,
       Joined({FramesOf(0, 0, 0, 5), Frames{{0, 0, 50, true}}, FramesOf(0, 0, 51, 90),
               Frames{{1, 0, 4}, {0, 0, 89, true}}}),
       -1},
      {"one frame between two of the other's, once", 72,
       Frames{{0, 0, 0}, {1, 1, 1}, {0, 0, 2}, {0, 0, 3}, {0, 0, 4}}, -1},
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
      if (frame.remade) {
        watch.Forget(&instances[frame.instance]);
        watch.Made(&instances[frame.instance], 128, frame.instance == 0 ? 72 : test.secondHeight);
      }
      if (!watch.Saw(&instances[frame.instance], frame.number * kStep, threads[frame.thread]))
        continue;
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
