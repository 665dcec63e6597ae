/*
 * Tests PerfSwitch, which decides whether performance logging is on and which folder it goes to,
 * and WritePerfLine, which formats one log line. The fixture makes three subfolders in a temporary
 * root and lists them, in order, in the fake system's folders. Mark and Unmark create or delete a
 * "perf_on" file in one of those folders. Each Refresh takes a clock time in seconds and the fake
 * system, which reports the variable flag and counts folder probes. Written sends a line through a
 * temporary file so that its exact bytes can be compared.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "diagnostics/PerfLog.h"
#include "tests/support/FakePerfLogSystem.h"

namespace zc::diagnostics {
namespace {

using test::FakePerfLogSystem;
using test::TemporaryFolder;
using test::Touch;

class PerfSwitchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Stops the fixture before any folder is made if the temporary root has no path.
    ASSERT_FALSE(root.path.empty());
    for (const char* name : {"first", "second", "third"}) {
      std::filesystem::create_directory(root.path / name);
      // The trailing "/" lets Mark and Unmark append the marker name directly, and it is part of
      // what Folder() must return.
      system.folders.push_back((root.path / name).string() + "/");
    }
  }

  void Mark(int folder) { Touch(system.folders[folder] + "perf_on"); }
  // std::filesystem::remove returns false for a file that is absent, so unmarking an unmarked
  // folder is harmless.
  void Unmark(int folder) { std::filesystem::remove(system.folders[folder] + "perf_on"); }

  TemporaryFolder root;
  FakePerfLogSystem system;
  // Shared by the refreshes within one test, so the time of the last look carries over between
  // calls.
  PerfSwitch perfSwitch;
};

TEST_F(PerfSwitchTest, TheVariableOrTheFirstMarkedFolderDecides) {
  struct Case {
    const char* what;
    bool variable;
    std::vector<int> marked;
    bool enabled;
    // An index into system.folders; -1 makes the expected Folder() an empty string.
    int folder;  // -1: no folder
  };
  // The variable alone picks folder 0, a marker anywhere overrides that choice, and with markers
  // in folders 2 and 1 the scan in list order stops at 1.
  const Case cases[] = {
      {"nothing", false, {}, false, -1},
      {"variable alone: the first folder", true, {}, true, 0},
      {"a marker in the second folder", false, {1}, true, 1},
      {"the marker wins over the variable's folder", true, {1}, true, 1},
      {"the first marked folder in order", false, {2, 1}, true, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The folders outlive each loop pass, so markers left by the previous case are removed first.
    for (int folder = 0; folder < 3; ++folder) Unmark(folder);
    for (int folder : c.marked) Mark(folder);
    system.variable = c.variable;
    // A new switch for each case, so no earlier look's schedule suppresses this Refresh.
    PerfSwitch fresh;
    fresh.Refresh(100.0, system);
    EXPECT_EQ(fresh.Enabled(), c.enabled);
    EXPECT_EQ(fresh.Folder(), c.folder < 0 ? std::string() : system.folders[c.folder]);
  }
}

TEST_F(PerfSwitchTest, AFolderNamedLikeTheMarkerCountsToo) {
  // A directory named like the marker is enough to enable logging.
  std::filesystem::create_directory(system.folders[2] + "perf_on");
  perfSwitch.Refresh(100.0, system);
  EXPECT_TRUE(perfSwitch.Enabled());
  EXPECT_EQ(perfSwitch.Folder(), system.folders[2]);
}

TEST_F(PerfSwitchTest, VariableAloneWithoutFoldersLogsWithoutAFolder) {
  system.folders.clear();
  system.variable = true;
  perfSwitch.Refresh(100.0, system);
  EXPECT_TRUE(perfSwitch.Enabled());
  EXPECT_EQ(perfSwitch.Folder(), "");
}

// At 100 all three folders are probed and none is marked. At 102.999 it is still under 3 s, so
// there are no probes and the new marker is unseen. At 103.0 it looks again, probing folder 0 and
// then the marked folder 1, which makes 5 probes. Unmarking at 105 is seen only at the look at
// 106.
TEST_F(PerfSwitchTest, LooksAgainOnlyEveryThreeSecondsWithOneProbePerFolder) {
  perfSwitch.Refresh(100.0, system);
  EXPECT_FALSE(perfSwitch.Enabled());
  EXPECT_EQ(system.probes, 3);
  Mark(1);
  perfSwitch.Refresh(102.999, system);
  EXPECT_FALSE(perfSwitch.Enabled()) << "looked again before 3 s";
  EXPECT_EQ(system.probes, 3);
  perfSwitch.Refresh(103.0, system);
  EXPECT_TRUE(perfSwitch.Enabled());
  EXPECT_EQ(system.probes, 5) << "stops at the marked folder";
  Unmark(1);
  perfSwitch.Refresh(105.0, system);
  EXPECT_TRUE(perfSwitch.Enabled());
  perfSwitch.Refresh(106.0, system);
  EXPECT_FALSE(perfSwitch.Enabled());
}

// The look at 100 schedules the next one for 103. At 93.5 that is 9.5 s ahead, which is within 10
// s, so it waits and misses the variable. At 92.9 it is 10.1 s ahead, so it looks at once and
// schedules 95.9.
TEST_F(PerfSwitchTest, AClockThatWentBackMoreThanTenSecondsLooksAgainAtOnce) {
  perfSwitch.Refresh(100.0, system);  // next look at 103
  system.variable = true;
  perfSwitch.Refresh(93.5, system);  // 9.5 s ahead: still trusted
  EXPECT_FALSE(perfSwitch.Enabled());
  perfSwitch.Refresh(92.9, system);  // 10.1 s ahead: stale
  EXPECT_TRUE(perfSwitch.Enabled());
  system.variable = false;
  perfSwitch.Refresh(95.8, system);  // the look at 92.9 set the next one to 95.9
  EXPECT_TRUE(perfSwitch.Enabled());
  perfSwitch.Refresh(96.0, system);
  EXPECT_FALSE(perfSwitch.Enabled());
}

std::string Written(const PerfLine& line) {
  std::FILE* file = std::tmpfile();
  // A fixed message instead of a crash, so a missing temporary file shows up as a mismatch.
  if (!file) return "no temporary file";
  WritePerfLine(file, line);
  // Rewinds so the bytes just written can be read back from the start.
  std::rewind(file);
  std::string text;
  for (int c = std::fgetc(file); c != EOF; c = std::fgetc(file)) text += static_cast<char>(c);
  std::fclose(file);
  return text;
}

TEST(PerfLineTest, ByteForByte) {
  // 300 frames in 5 s gives 60.0 fps. 750 / 300 samples gives a GPU average of 2.50 ms, and 450 /
  // 300 frames gives a CPU average of 1.50 ms. The name is padded to a fixed width and the size is
  // right-aligned.
  PerfLine full;
  full.stamp = "2024-03-05 07:08:09";
  full.name = "Zem Corva";
  full.width = 1920;
  full.height = 1080;
  full.scale = 1.0;
  full.frames = 300;
  full.seconds = 5.0;
  full.gpuSum = 750.0;
  full.gpuMax = 4.25;
  full.gpuSamples = 300;
  full.cpuSum = 450.0;
  full.cpuMax = 3.1;
  EXPECT_EQ(Written(full),
            "2024-03-05 07:08:09  Zem Corva         "
            " 1920x1080  scale 100%   60.0 fps  gpu   2.50 ms (max   4.25)  cpu  1.50 ms (max  "
            "3.10)\n");

  // The name is cut to 16 characters and scale 0.75 prints as " 75%". Zero frames and seconds give
  // 0.0 fps and a CPU average of 0.00, and having no GPU samples prints -1.00.
  PerfLine empty;
  empty.stamp = "1999-12-31 23:59:59";
  empty.name = "A Very Long Effect Name";
  empty.width = 640;
  empty.height = 48;
  empty.scale = 0.75;
  empty.seconds = 0.0;
  EXPECT_EQ(Written(empty),
            "1999-12-31 23:59:59  A Very Long Effe"
            "    640x48    scale  75%    0.0 fps  gpu  -1.00 ms (max   0.00)  cpu  0.00 ms (max  "
            "0.00)\n");

  // One frame over the 1 ms floor gives 1000.0 fps. 5000 / 1 frame gives a CPU average of 5000.00,
  // which is wider than its field and pushes the rest of the line right.
  PerfLine slow = full;
  slow.frames = 1;
  slow.seconds = 0.0005;  // counted as 1 ms
  slow.gpuSamples = 0;
  slow.gpuMax = 0.0;
  slow.cpuSum = 5000.0;
  slow.cpuMax = 5000.0;
  EXPECT_EQ(Written(slow),
            "2024-03-05 07:08:09  Zem Corva         "
            " 1920x1080  scale 100%  1000.0 fps  gpu  -1.00 ms (max   0.00)  cpu 5000.00 ms (max "
            "5000.00)\n");
}

}  // namespace
}  // namespace zc::diagnostics
