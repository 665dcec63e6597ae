// What the filter knows of its callers without running one: which library is which, the time
// each gives, and where each one's rows start. The callers themselves run in the program tests.
#include "adapters/frei0r/Caller.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "adapters/frei0r/CallerClock.h"
#include "adapters/frei0r/CallerFrames.h"
#include "adapters/frei0r/RowLayout.h"

namespace zc::frei0r {
namespace {

// Packs a version as one number, with major in the bits from 16, minor from 8 and micro below:
// 8.44.100 gives 524288 + 11264 + 100 = 535652. Minor and micro must stay below 256 to keep their
// fields apart.
constexpr unsigned Avfilter(unsigned major, unsigned minor, unsigned micro) {
  return major << 16 | minor << 8 | micro;
}

// As the cases show, the kind comes from the library file's own name. A versioned libavfilter
// counts as ffmpeg, but a name that appears only in a directory (/opt/libavfilter.so.8/plugin.so),
// libavcodec, the ffmpeg program and an empty path do not.
TEST(Frei0rCaller, TellsTheHostsApartByTheirLibrarysName) {
  const struct {
    const char* path;
    CallerKind kind;
  } cases[] = {
      {"/lib/x86_64-linux-gnu/libavfilter.so.8", CallerKind::Ffmpeg},
      {"libavfilter.so.10.4.100", CallerKind::Ffmpeg},
      {"/usr/lib/x86_64-linux-gnu/mlt-7/libmltfrei0r.so", CallerKind::Mlt},
      {"/usr/lib/x86_64-linux-gnu/libmlt++.so.7", CallerKind::Mlt},
      {"/lib/x86_64-linux-gnu/gstreamer-1.0/libgstfrei0r.so", CallerKind::GStreamer},
      {"/usr/bin/ffmpeg", CallerKind::Unknown},
      {"/usr/lib/libavcodec.so.59", CallerKind::Unknown},
      {"/opt/libavfilter.so.8/plugin.so", CallerKind::Unknown},
      {"", CallerKind::Unknown},
  };
  for (const auto& entry : cases) EXPECT_EQ(KindOfLibrary(entry.path), entry.kind) << entry.path;
}

// An address names the library it lies in, here none of the hosts'. ffmpeg's own libavfilter and
// its version are found in the ffmpeg program test: its rows are read only for a known version.
TEST(Frei0rCaller, FindsTheLibraryOfAnAddress) {
  // A function of this test program: its library is the test binary, which is none of the hosts,
  // so the kind is Unknown and the version is 0.
  const Caller test = CallerAt(reinterpret_cast<const void*>(&Avfilter));
  EXPECT_EQ(test.kind, CallerKind::Unknown);
  EXPECT_EQ(test.avfilterVersion, 0u);
  EXPECT_NE(test.library.find("zc_frei0r_tests"), std::string::npos) << test.library;
  const Caller c = CallerAt(reinterpret_cast<const void*>(&dladdr));
  EXPECT_NE(c.library.find("libc.so"), std::string::npos) << c.library;
  EXPECT_EQ(c.kind, CallerKind::Unknown);
  EXPECT_EQ(CallerAt(nullptr).library, "");
  // VersionText splits the packed number back: 535652 reads as 8.44.100.
  EXPECT_EQ(VersionText(Avfilter(8, 44, 100)), "8.44.100");
}

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();
// What ffmpeg 5.1 passes for a frame it copied: no timestamp, in milliseconds at 1/30 s a tick.
constexpr double kNoTimestamp = -3.07446e20;

// Each case runs a fresh clock frame by frame. Time returns seconds, dividing by 1000 for a
// milliseconds clock (33.4 gives 0.0334). Counting tells whether that frame's time was counted
// rather than taken from the caller.
TEST(Frei0rCallerClock, GivesSecondsAndCountsFramesWhereTheTimeIsRefused) {
  // Traced from the cases: a refused time adds the last good step, so after 1.04 and 1.08 a NaN
  // gives 1.12. A step back or a stall is taken as sent but not as the pace. A step from a counted
  // time is no pace, so after 0.2 (counted) and 5 a NaN adds 0.1. With no pace yet, the step is
  // 1/25 s.
  const struct {
    const char* name;
    bool milliseconds;
    std::vector<double> sent;
    std::vector<double> given;
    std::vector<bool> counted;
  } cases[] = {
      {"ffmpeg's milliseconds in seconds from the first frame",
       true,
       {0, 33.4, 66.8, 100.2},
       {0, 0.0334, 0.0668, 0.1002},
       {false, false, false, false}},
      {"another caller's time as given",
       false,
       {0, 33.4, 0.5},
       {0, 33.4, 0.5},
       {false, false, false}},
      {"no usable time at all: 1/25 s a frame from 0",
       true,
       {kNoTimestamp, kNoTimestamp, kNoTimestamp},
       {0, 0.04, 0.08},
       {true, true, true}},
      {"refused after good times: on at the last good step",
       true,
       {1000, 1040, 1080, kNaN, kInfinity, -kInfinity},
       {1, 1.04, 1.08, 1.12, 1.16, 1.2},
       {false, false, false, true, true, true}},
      {"good times again: the caller's",
       false,
       {2, 2.5, kNoTimestamp, 7},
       {2, 2.5, 3, 7},
       {false, false, true, false}},
      {"a step back or a stall keeps the pace before it",
       false,
       {0, 0.5, 0.2, 0.2, kNaN},
       {0, 0.5, 0.2, 0.2, 0.7},
       {false, false, false, false, true}},
      {"a step from a counted time is no pace",
       false,
       {0, 0.1, kNaN, 5, kNaN},
       {0, 0.1, 0.2, 5, 5.1},
       {false, false, true, false, true}},
      {"the largest time either way is usable, a little beyond is not",
       false,
       {1e13, -1e13, 1.0001e13},
       {1e13, -1e13, -1e13 + 0.04},
       {false, false, true}},
  };
  for (const auto& entry : cases) {
    CallerClock clock(entry.milliseconds);
    for (std::size_t frame = 0; frame < entry.sent.size(); ++frame) {
      // The tolerance grows with the expected time, so large times are compared relatively.
      EXPECT_NEAR(clock.Time(entry.sent[frame]), entry.given[frame],
                  1e-9 * std::fmax(1.0, std::fabs(entry.given[frame])))
          << entry.name << ", frame " << frame;
      EXPECT_EQ(clock.Counting(), entry.counted[frame]) << entry.name << ", frame " << frame;
    }
  }
}

// Traced from the cases: other hosts get rows exactly the width wide. ffmpeg 5.1 rounds the width
// up to 16 pixels (1366 to 1376, 1 to 16) and is known. The other ffmpeg versions here also round
// to 16, but are known only at widths that are multiples of 64 (1280, 1920), not at 720 or 1000.
TEST(Frei0rRowLayout, KnowsFfmpegsPaddedRowsWhereItHasSeenThem) {
  const struct {
    const char* name;
    CallerKind kind;
    unsigned version;
    unsigned width;
    std::size_t stride;
    bool known;
  } cases[] = {
      {"MLT", CallerKind::Mlt, 0, 1366, 1366, true},
      {"GStreamer", CallerKind::GStreamer, 0, 854, 854, true},
      {"an unknown host", CallerKind::Unknown, 0, 1000, 1000, true},
      {"ffmpeg 5.1, 1366", CallerKind::Ffmpeg, Avfilter(8, 44, 100), 1366, 1376, true},
      {"ffmpeg 5.1, 1080", CallerKind::Ffmpeg, Avfilter(8, 44, 100), 1080, 1088, true},
      {"ffmpeg 5.1, 720", CallerKind::Ffmpeg, Avfilter(8, 44, 100), 720, 720, true},
      {"ffmpeg 5.1, 1", CallerKind::Ffmpeg, Avfilter(8, 44, 100), 1, 16, true},
      {"ffmpeg 5.0, 1000", CallerKind::Ffmpeg, Avfilter(8, 24, 100), 1000, 1008, false},
      {"ffmpeg 6.1, 854", CallerKind::Ffmpeg, Avfilter(9, 12, 100), 854, 864, false},
      {"ffmpeg 6.1, 720", CallerKind::Ffmpeg, Avfilter(9, 12, 100), 720, 720, false},
      {"ffmpeg 6.1, 1280", CallerKind::Ffmpeg, Avfilter(9, 12, 100), 1280, 1280, true},
      {"ffmpeg 4.4, 1920", CallerKind::Ffmpeg, Avfilter(7, 110, 100), 1920, 1920, true},
      {"an ffmpeg that gave no version", CallerKind::Ffmpeg, 0, 1000, 1008, false},
  };
  for (const auto& entry : cases) {
    Caller caller;
    caller.kind = entry.kind;
    caller.avfilterVersion = entry.version;
    const RowLayout layout = RowsOf(caller, entry.width);
    EXPECT_EQ(layout.stride, entry.stride) << entry.name;
    EXPECT_EQ(layout.known, entry.known) << entry.name;
  }
}

// Three pixels a row in rows of five: packing takes the pixels, unpacking leaves the padding.
TEST(Frei0rRowLayout, PacksAndUnpacksPaddedRows) {
  // PackRows takes the source, stride, width, height and destination, while UnpackRows takes the
  // source, width, height, stride and destination. The 7s left after unpacking show that the
  // padding is untouched.
  const std::vector<std::uint32_t> padded = {1, 2, 3, 90, 91, 4, 5, 6, 92, 93};
  std::vector<std::uint32_t> packed(6);
  PackRows(padded.data(), 5, 3, 2, packed.data());
  EXPECT_EQ(packed, (std::vector<std::uint32_t>{1, 2, 3, 4, 5, 6}));
  std::vector<std::uint32_t> rows(10, 7);
  UnpackRows(packed.data(), 3, 2, 5, rows.data());
  EXPECT_EQ(rows, (std::vector<std::uint32_t>{1, 2, 3, 7, 7, 4, 5, 6, 7, 7}));
}

Caller Ffmpeg(unsigned version) {
  Caller caller;
  caller.kind = CallerKind::Ffmpeg;
  caller.avfilterVersion = version;
  return caller;
}

// ffmpeg 5.1 at 3x2: rows of 16 pixels in and out. The effect gets the pixels one row after
// another, its output goes into the rows and the padding stays as it was.
TEST(Frei0rCallerFrames, ReadsAndWritesFfmpeg51sPaddedRows) {
  // At width 3, ffmpeg 5.1's stride is 16, so each frame holds 2 × 16 = 32 pixels, with the
  // padding marked 99 on input and 7 on output. The calls go Meet, Input, Output, Deliver.
  CallerFrames frames(3, 2);
  frames.Meet(Ffmpeg(Avfilter(8, 44, 100)));
  ASSERT_TRUE(frames.RowsKnown());
  std::vector<std::uint32_t> in(32, 99);
  for (std::uint32_t x = 0; x < 3; ++x) {
    in[x] = x + 1;
    in[16 + x] = x + 4;
  }
  const std::uint32_t* packed = frames.Input(in.data());
  EXPECT_EQ(std::vector<std::uint32_t>(packed, packed + 6),
            (std::vector<std::uint32_t>{1, 2, 3, 4, 5, 6}));
  std::vector<std::uint32_t> out(32, 7);
  std::uint32_t* drawn = frames.Output(out.data());
  for (std::uint32_t i = 0; i < 6; ++i) drawn[i] = 10 + i;
  frames.Deliver(out.data());
  std::vector<std::uint32_t> expected(32, 7);
  for (std::uint32_t x = 0; x < 3; ++x) {
    expected[x] = 10 + x;
    expected[16 + x] = 13 + x;
  }
  EXPECT_EQ(out, expected);
  // This clock counts milliseconds, so 500 gives 0.5 s.
  EXPECT_DOUBLE_EQ(frames.Time(500.0), 0.5);
}

// An ffmpeg not seen here, at a width whose padding it cannot know: the input's rows come back
// unchanged, and standard error says once what to do.
TEST(Frei0rCallerFrames, PassesAnUnseenFfmpegsPaddedRowsThroughAndSaysHowToPad) {
  // Standard error is captured across both instances, so finding the line once shows it is said
  // once for the process, not once per instance.
  testing::internal::CaptureStderr();
  for (int instance = 0; instance < 2; ++instance) {
    CallerFrames frames(1366, 2);
    // libavfilter 9.12.100 at width 1366 is not known, and the guessed stride is 1376, the width
    // rounded up to 16.
    frames.Meet(Ffmpeg(Avfilter(9, 12, 100)));
    EXPECT_FALSE(frames.RowsKnown());
    std::vector<std::uint32_t> in(1376 * 2);
    for (std::size_t i = 0; i < in.size(); ++i) in[i] = static_cast<std::uint32_t>(i);
    std::vector<std::uint32_t> out(in.size(), 0);
    frames.PassThrough(in.data(), out.data());
    // Only the first 1366 pixels of each 1376-pixel row are compared; the padding is not checked.
    for (std::size_t y = 0; y < 2; ++y)
      EXPECT_TRUE(
          std::equal(in.begin() + y * 1376, in.begin() + y * 1376 + 1366, out.begin() + y * 1376))
          << "row " << y;
  }
  const std::string said = testing::internal::GetCapturedStderr();
  const std::string line =
      "zem_corva: ffmpeg (libavfilter 9.12.100) may pad the rows of frames 1366 pixels wide";
  const std::size_t first = said.find(line);
  ASSERT_NE(first, std::string::npos) << said;
  EXPECT_EQ(said.find(line, first + 1), std::string::npos) << "said twice:\n" << said;
  // The advice pads to a multiple of 64 and crops back: a width of 1366 becomes ceil(1366/64) × 64
  // = 22 × 64 = 1408 before the filter.
  EXPECT_NE(said.find("pad=ceil(iw/64)*64:ih:color=black@0,frei0r=zem_corva:...,crop=1366:2:0:0"),
            std::string::npos)
      << said;
}

}  // namespace
}  // namespace zc::frei0r
