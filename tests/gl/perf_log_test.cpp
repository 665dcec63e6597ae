/*
 * Tests PerfLog against a fake system that supplies the clock, the settings folders, the
 * environment variable and counts of clock reads and probes. The fixture makes two settings
 * folders, and Frame sets the fake clock to the frame's start. Between FrameStart and FrameEnd,
 * Frame clears a 256×256 target as GPU work and adds 4 ms of CPU time. The tests cover which
 * folder receives perf.log, when the first line appears and its exact format, and stopping by
 * marker removal. They also cover a line lost to a missing folder, the remaking of released GPU
 * queries, and what the log costs while off.
 */
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "diagnostics/PerfLog.h"
#include "pipeline/RenderTarget.h"
#include "plugin/ffgl/ScopedBindings.h"
#include "tests/support/FakePerfLogSystem.h"
#include "tests/support/GlTest.h"

namespace zc::test {
namespace {

using diagnostics::PerfLog;
using diagnostics::PerfSwitch;

// Frames every 1/8 s (exact in binary), each taking 4 ms of CPU time on the fake clock.
constexpr double kStart = 100.0;
// Eight frames a second; the exact binary step keeps index × kFrameStep free of rounding, so frame
// times land on whole seconds.
constexpr double kFrameStep = 0.125;
// Every frame's CPU time is exactly 4 ms, which is why lines show cpu 4.00 with max 4.00.
constexpr double kFrameCpu = 0.004;

// Each written line ends in a newline, so this counts complete log lines.
int CountLines(const std::string& text) {
  int lines = 0;
  for (char c : text) lines += c == '\n';
  return lines;
}

class PerfLogTest : public GlTest {
 protected:
  void SetUp() override {
    GlTest::SetUp();
    ASSERT_FALSE(root.path.empty());
    for (const char* name : {"first", "second"}) {
      std::filesystem::create_directory(root.path / name);
      // Folders are kept with a trailing slash because Log appends "perf.log" directly.
      system.folders.push_back((root.path / name).string() + "/");
    }
    ASSERT_TRUE(work.Initialise(256, 256, GL_RGBA8));
  }

  void TearDown() override {
    log.Release();
    work.Release();
    GlTest::TearDown();
  }

  // One frame starting at kStart + index × kFrameStep, with some GPU work between its ends.
  void Frame(int index) {
    // The clock is set absolutely, so calls that skip frame indices jump the time forward rather
    // than drift.
    system.now = kStart + index * kFrameStep;
    log.FrameStart();
    {
      // The scoped binding sends the clear to the work target and restores the previous
      // framebuffer afterwards.
      ffglex::ScopedFBOBinding bind(work.GetGLID());
      glClear(GL_COLOR_BUFFER_BIT);
    }
    system.now += kFrameCpu;
    log.FrameEnd(640, 360, 1.0f);
    // Waits until the frame's GPU work has completed before the next frame begins.
    glFinish();
  }

  void Frames(int first, int last) {
    for (int index = first; index <= last; ++index) Frame(index);
  }

  std::string Log(int folder) const { return ReadFile(system.folders[folder] + "perf.log"); }

  TemporaryFolder root;
  FakePerfLogSystem system;
  PerfSwitch perfSwitch;
  PerfLog log{system, perfSwitch};
  RenderTarget work;
};

TEST_F(PerfLogTest, GoesToTheFirstFolderOnTheVariableAloneAndToAMarkedFolderOtherwise) {
  struct Case {
    const char* what;
    bool variable;
    int marked;  // -1: none
    int folder;
  };
  const Case cases[] = {
      {"variable alone", true, -1, 0},
      {"marker in the second folder", false, 1, 1},
      {"marker and variable", true, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const std::string& folder : system.folders) std::filesystem::remove(folder + "perf.log");
    if (c.marked >= 0) Touch(system.folders[c.marked] + "perf_on");
    system.variable = c.variable;
    PerfSwitch fresh;
    PerfLog instance(system, fresh);
    // Frames 0 to 40 span exactly 100 s to 105 s, and FrameEnd adds no CPU time here, so exactly
    // one line falls due.
    for (int index = 0; index <= 40; ++index) {
      system.now = kStart + index * kFrameStep;
      instance.FrameStart();
      instance.FrameEnd(640, 360, 1.0f);
    }
    instance.Release();
    EXPECT_EQ(CountLines(Log(c.folder)), 1);
    EXPECT_EQ(Log(1 - c.folder), "");
    if (c.marked >= 0) std::filesystem::remove(system.folders[c.marked] + "perf_on");
  }
}

TEST_F(PerfLogTest, FirstLineAtTheFirstFrameEndFiveSecondsAfterSwitchingOn) {
  Frames(0, 15);
  // Frames 0 to 15 run with the variable unset.
  system.variable = true;  // seen at the look at 103 s (frame 24)
  Frames(16, 63);
  EXPECT_TRUE(log.On());
  EXPECT_EQ(Log(0), "") << "a line before 5 s had passed";
  // Frame 64 starts at 108.0 and ends at 108.004, 5.004 s after frame 24 at 103.0. The 41 frames
  // give 41 / 5.004 ≈ 8.19, shown as 8.2 fps.
  Frame(64);  // ends at 108.004
  const std::string line = Log(0);
  ASSERT_EQ(CountLines(line), 1);
  // Frames 24 to 64 in 5.004 s; every frame's CPU time is 4 ms.
  const std::regex shape(
      "2024-03-05 07:08:09  Zem Corva           640x360   scale 100%    8\\.2 fps  gpu +"
      "([0-9]+\\.[0-9]{2}) ms \\(max +([0-9]+\\.[0-9]{2})\\)  cpu  4\\.00 ms \\(max  4\\.00\\)\n");
  std::smatch match;
  ASSERT_TRUE(std::regex_match(line, match, shape)) << line;
  // The maximum GPU time can never be below the average.
  EXPECT_GE(std::stod(match[2]), std::stod(match[1]));
}

TEST_F(PerfLogTest, WithNoSettingsFolderTheVariableWritesToTheCurrentDirectory) {
  const std::filesystem::path cwd = root.path / "cwd";
  std::filesystem::create_directory(cwd);
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(cwd);
  system.folders.clear();
  system.variable = true;
  Frames(0, 56);  // seven seconds
  std::filesystem::current_path(before);
  // With no settings folder the log reports an empty folder and writes to the current directory.
  EXPECT_EQ(log.Folder(), "");
  const std::string line = ReadFile(cwd / "perf.log");
  EXPECT_EQ(CountLines(line), 1) << line;
  // rfind with position 0 checks only that the line begins with this prefix.
  EXPECT_EQ(line.rfind("2024-03-05 07:08:09  Zem Corva           640x360   scale 100%", 0), 0u)
      << line;
}

// A single frame spans 5 s with no GPU work between its ends. That gives gpu -1.00, cpu 5000 ms,
// 1/5 = 0.2 fps, and scale 0.5 shown as 50%.
TEST_F(PerfLogTest, APeriodWithoutGpuSamplesWritesMinusOne) {
  system.variable = true;
  system.now = kStart;
  log.FrameStart();
  system.now = kStart + 5.0;
  log.FrameEnd(1920, 1080, 0.5f);
  EXPECT_EQ(Log(0),
            "2024-03-05 07:08:09  Zem Corva          1920x1080  scale  50%    0.2 fps  gpu  -1.00 "
            "ms (max   0.00)  cpu 5000.00 ms (max 5000.00)\n");
}

TEST_F(PerfLogTest, RemovingTheMarkerStopsItWithoutAClosingLine) {
  // A marker alone, without the variable, switches the log on.
  Touch(system.folders[0] + "perf_on");
  Frames(0, 7);
  EXPECT_TRUE(log.On());
  std::filesystem::remove(system.folders[0] + "perf_on");
  // Frames 8 to 56 cover six seconds; once the marker is gone the log turns off, and even frames
  // to 120 write nothing.
  Frames(8, 8 + 6 * 8);  // six more seconds
  EXPECT_FALSE(log.On());
  Frames(57, 120);
  EXPECT_EQ(Log(0), "");
}

TEST_F(PerfLogTest, AnUnopenableFolderLosesTheLineAndMeasuringGoesOn) {
  system.folders[0] = (root.path / "missing").string() + "/";
  system.variable = true;
  // Frames 0 to 40 reach 105 s, when the first line is due while the folder does not exist.
  Frames(0, 40);  // the line due at 105 s is lost
  EXPECT_TRUE(log.On());
  std::filesystem::create_directory(root.path / "missing");
  Frames(41, 79);
  // The lost line still started a new period, so the next line is due only at 110 s.
  EXPECT_EQ(Log(0), "") << "the lost line did not start a new period";
  // Frame 80 starts at 110.0 and ends at 110.004; its line shows 8.0 fps.
  Frames(80, 81);  // 5 s after the lost line
  EXPECT_NE(Log(0).find("    8.0 fps"), std::string::npos) << Log(0);
  EXPECT_EQ(CountLines(Log(0)), 1);
}

TEST_F(PerfLogTest, ReleasedQueriesAreMadeAgainAndStillMeasure) {
  system.variable = true;
  Frames(0, 10);
  EXPECT_TRUE(log.QueriesMade());
  log.Release();
  // A second Release must do nothing and raise no GL error.
  log.Release();
  EXPECT_FALSE(log.QueriesMade());
  ExpectNoGlErrors();
  Frames(11, 40);
  EXPECT_TRUE(log.QueriesMade());
  // Remade queries measure again, so the line shows a real GPU time rather than -1.00.
  EXPECT_EQ(Log(0).find("gpu  -1.00"), std::string::npos) << Log(0);
  EXPECT_EQ(CountLines(Log(0)), 1);
}

TEST_F(PerfLogTest, OffCostsOneClockReadPerFrame) {
  Frames(0, 7);  // one look at the switch, at the first frame
  EXPECT_FALSE(log.On());
  // Eight frames read the clock eight times while the log stays off.
  EXPECT_EQ(system.clockReads, 8);
  EXPECT_EQ(system.probes, 2);
  EXPECT_FALSE(log.QueriesMade());
}

}  // namespace
}  // namespace zc::test
