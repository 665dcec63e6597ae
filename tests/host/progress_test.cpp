/*
 * Checks Progress's text against a fake clock. ReadableFigure rounds a figure for reading. A log
 * gets a plain line every five seconds of work. A terminal gets one bar, redrawn in place with a
 * carriage return.
 */
#include "host/media/Progress.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace zc::host {
namespace {

TEST(ProgressTest, FiguresAreRoundedAsPeopleReadThem) {
  // Figures under ten keep two significant digits and drop trailing zeros: 9.96 rounds to "10".
  // From ten up they are whole: 11.3371 gives "11" and 240.4 gives "240".
  const std::pair<double, const char*> cases[] = {{0.6333, "0.63"}, {1.3, "1.3"},  {4.0, "4"},
                                                  {0.04, "0.04"},   {0.0, "0"},    {9.96, "10"},
                                                  {11.3371, "11"},  {240.4, "240"}};
  for (const auto& [value, text] : cases) EXPECT_EQ(ReadableFigure(value), text) << value;
}

// Frame i of 100 is done at i/4 seconds.
std::string Shown(bool terminal, int total, double secondsPerFrame) {
  // The clock starts at 100 s, and each frame moves it to 100 + frame * secondsPerFrame before
  // Advance, so the rate Progress measures is 1 / secondsPerFrame.
  double now = 100.0;
  std::ostringstream out;
  {
    // The inner scope destroys Progress before out.str() is read, so anything it writes when it
    // ends is in the text compared.
    Progress progress(total, terminal, out, [&now] { return now; });
    for (int frame = 1; frame <= total; ++frame) {
      now = 100.0 + frame * secondsPerFrame;
      progress.Advance();
    }
  }
  return out.str();
}

TEST(ProgressTest, ALogGetsALineEveryFiveSecondsAndNoBar) {
  // At 0.25 s a frame, frame 20 comes at 5 s: 80 frames left at 4 fps is 20 s, shown "0:20". Frame
  // 100 at 25 s gets no line of its own.
  EXPECT_EQ(Shown(false, 100, 0.25),
            "[ 20%] 20/100 frames  4 fps  0:20 left\n"
            "[ 40%] 40/100 frames  4 fps  0:15 left\n"
            "[ 60%] 60/100 frames  4 fps  0:10 left\n"
            "[ 80%] 80/100 frames  4 fps  0:05 left\n");
  EXPECT_EQ(Shown(false, 10, 0.25), "") << "work done within five seconds says nothing";
}

// At 0.06 s a frame the rate is 16.7, shown 17. Frame 2 at 0.12 s is within 0.1 s of the draw at
// 0.06 s, so it is skipped. A 1/3 share of the 30-cell bar fills 10 cells.
TEST(ProgressTest, ATerminalGetsABarRedrawnInPlace) {
  // Redrawn at most ten times a second, and always for the last frame.
  EXPECT_EQ(Shown(true, 3, 0.06),
            "\r[##########--------------------] 1/3 frames  17 fps  0:00 left "
            "\r[##############################] 3/3 frames  17 fps  0:00 left \n");
}

}  // namespace
}  // namespace zc::host
