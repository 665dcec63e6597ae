// Soak: one process, thousands of frames through plugMain while everything a host can change
// keeps changing, as a long show on stage does.
#include <malloc.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host/core/CountingNew.h"
#include "host/core/GlObjects.h"
#include "tests/plugin/PluginFixture.h"

// AddressSanitizer keeps its own heap; its count replaces the C library's when it is there.
extern "C" std::size_t __sanitizer_get_current_allocated_bytes() __attribute__((weak));

namespace zc::test {
namespace {

// Blocks the C library serves from their own mappings count as well as those from its arenas:
// which of the two a block lands in changes as the library's mapping threshold adapts.
std::size_t HeapInUse() {
  if (__sanitizer_get_current_allocated_bytes) return __sanitizer_get_current_allocated_bytes();
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

constexpr int kFrames = 3000;
constexpr int kInputWidth = 96;
constexpr int kInputHeight = 54;

// Every state of the show repeats every 400 frames: sizes and the visiting instance every 200,
// Material every 400, the drawing instance every 4. Frame f and frame f + 2000 are the same
// point of the show, so the last 400 frames of the first thousand are measured and compared
// with the last 400 of the last thousand.
constexpr int kCycle = 400;
constexpr int kMeasuredFrom = 1000 - kCycle;
constexpr int kComparedFrom = kFrames - kCycle;
struct Size {
  int width;
  int height;
};
// The analysis fields are 480 wide at any size and their height follows the aspect ratio, so
// wide strips keep the soak to minutes; one picture-shaped size is among them.
constexpr Size kSizes[] = {{160, 90}, {160, 16}, {128, 8}, {160, 10}, {96, 8}};
constexpr float kMaterials[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 0, 1, 5, 9};

Size SizeAt(int frame, int offset) {
  return kSizes[(frame / 40 + offset) % 5];
}

class Soak : public PluginGlTest {
 protected:
  // Sets the cycling parameters; false when the plugin refuses one.
  bool SetShowParameters(host::PluginInstance& instance, int frame) {
    return instance.SetParameter(index.at("Material"), kMaterials[(frame / 25) % 16]) &&
           instance.SetParameter(index.at("Render_Scale"), static_cast<float>((frame / 25) % 4)) &&
           instance.SetParameter(index.at("Scope"), static_cast<float>((frame / 50) % 2)) &&
           instance.SetParameter(index.at("Mask_Source"), static_cast<float>((frame / 100) % 2));
  }

  void DrawFrame(host::PluginInstance& instance, int frame, const host::Image& input) {
    SCOPED_TRACE(::testing::Message() << "frame " << frame);
    ASSERT_TRUE(SetShowParameters(instance, frame));
    ASSERT_TRUE(instance.SetTime(frame / 30.0));
    ASSERT_TRUE(instance.Process(input));
    ExpectNoGlErrors();
    for (const std::string& change : instance.StateChanges())
      ADD_FAILURE() << "host state changed: " << change;
    EXPECT_TRUE(IsValidPremultiplied(instance.ReadOutput(), 0.0));
  }

  std::map<std::string, FFUInt32> index;
};

// What the process holds after a frame, once the GL has finished it.
struct Usage {
  std::int64_t newBytes;
  std::size_t heap;
};

Usage UsageNow() {
  glFinish();
  return {host::LiveNewBytes(), HeapInUse()};
}

// Frames go round the live instances, one instance a frame: two stay all along and follow
// viewport changes every 40 frames, a third comes for 100 frames of every 200, draws every
// fourth frame and goes again while the others keep drawing. Material, Render_Scale, Scope and
// Mask_Source cycle through all their values.
TEST_F(Soak, ThousandsOfFramesLeaveNoErrorNoObjectAndNoGrowth) {
  for (const host::ParameterInfo& parameter : plugin->Parameters())
    index[parameter.name] = parameter.index;
  const auto before = host::LiveGlObjects();
  std::vector<Usage> first;
  std::vector<Usage> last;
  // Reserved now, so that the records themselves weigh the same in both stretches.
  first.reserve(kCycle);
  last.reserve(kCycle);
  {
    std::unique_ptr<host::PluginInstance> steady[2];
    std::unique_ptr<host::PluginInstance> visitor;
    for (int i = 0; i < 2; ++i) {
      steady[i] = Instantiate({SizeAt(0, i).width, SizeAt(0, i).height});
      ASSERT_TRUE(steady[i]);
    }
    for (int frame = 0; frame < kFrames; ++frame) {
      if (frame % 40 == 0) {
        for (int i = 0; i < 2; ++i)
          ASSERT_TRUE(steady[i]->Resize(SizeAt(frame, i).width, SizeAt(frame, i).height));
      }
      if (frame % 200 == 50) {
        visitor = Instantiate({SizeAt(frame, 2).width, SizeAt(frame, 2).height});
        ASSERT_TRUE(visitor);
      }
      host::PluginInstance& drawing = visitor && frame % 4 == 3 ? *visitor : *steady[frame % 2];
      DrawFrame(drawing, frame, host::DemoFigure(kInputWidth, kInputHeight, frame / 30.0));
      if (frame % 200 == 149) {
        ASSERT_TRUE(visitor->Deinstantiate());
        visitor.reset();
      }
      if (HasFailure()) return;
      if (frame >= kMeasuredFrom && frame < 1000) first.push_back(UsageNow());
      if (frame >= kComparedFrom) last.push_back(UsageNow());
    }
    for (auto& instance : steady) ASSERT_TRUE(instance->Deinstantiate());
  }
  EXPECT_EQ(host::LiveGlObjects(), before) << "GL objects outlive the last instance";
  // C++ allocations, the plugin's, the test host's and the GL driver's compiler's, are made the
  // same way at the same point of the show: they must come to the same byte.
  for (int i = 0; i < kCycle; ++i) {
    if (last[i].newBytes == first[i].newBytes) continue;
    ADD_FAILURE() << "after frame " << kComparedFrom + i << " operator new holds "
                  << last[i].newBytes - first[i].newBytes << " bytes more than 2000 frames before";
    break;
  }
  // The heap as a whole is compared at its lowest over the cycle. Frame by frame it differs by
  // up to a few megabytes between the stretches: the GL driver frees the storage of a replaced
  // texture only when a later frame stops using it, so around a resize it holds more or fewer
  // old targets. At the lowest point that settles to within about 32 KB, up or down, over runs
  // and cycles. 96 KB is three times that, and a leak of 64 bytes a frame, 160 KB in the C
  // library's blocks, still stands clear of it.
  constexpr std::size_t kSlack = 96 * 1024;
  const auto lowest = [](const std::vector<Usage>& stretch) {
    return std::min_element(stretch.begin(), stretch.end(),
                            [](const Usage& a, const Usage& b) { return a.heap < b.heap; })
        ->heap;
  };
  const std::size_t firstFloor = lowest(first);
  const std::size_t lastFloor = lowest(last);
  RecordProperty("heap_floor_first", std::to_string(firstFloor));
  RecordProperty("heap_floor_last", std::to_string(lastFloor));
  EXPECT_LE(lastFloor, firstFloor + kSlack)
      << "the heap's floor grew by " << lastFloor - firstFloor << " bytes in 2000 frames";
}

}  // namespace
}  // namespace zc::test
