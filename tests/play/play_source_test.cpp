/*
 * Tests PlaySource with each kind of input: a folder of PNG pictures shown at a given rate, a clip
 * looping at its own rate, the demo figure drawn at the asked size, and a camera read through
 * ffmpeg. At returns the picture for a time in seconds at an output size. A missing camera is
 * reported by ClipReader and makes Open throw.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>

#include "host/media/ClipPipes.h"
#include "host/media/DemoFigure.h"
#include "host/media/ImageFiles.h"
#include "host/media/PendingFile.h"
#include "host/play/PlaySource.h"

namespace zc::host {
namespace {

// Returns an empty folder under the test temp directory, clearing whatever an earlier run left
// there.
std::filesystem::path Folder(const std::string& name) {
  const std::filesystem::path folder = std::filesystem::path(::testing::TempDir()) / name;
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  return folder;
}

// Every fourth byte is alpha and is set to 255; the red, green and blue bytes all take the level.
Image Grey(int level) {
  Image picture(8, 4);
  for (std::size_t i = 0; i < picture.rgba.size(); ++i)
    picture.rgba[i] = static_cast<std::uint8_t>(i % 4 == 3 ? 255 : level);
  return picture;
}

TEST(PlaySource, ASequenceShowsFpsPicturesASecondAndLoops) {
  const std::filesystem::path folder = Folder("play_sequence");
  std::string error;
  for (int frame = 0; frame < 3; ++frame)
    ASSERT_TRUE(WritePng(Grey(40 * (frame + 1)),
                         folder / ("take_" + std::to_string(frame) + ".png"), &error))
        << error;
  const std::unique_ptr<PlaySource> source =
      PlaySource::Open(PlayInput::kSequence, folder.string(), 10.0, 640, 360);
  EXPECT_EQ(source->NaturalSize(), std::make_pair(8, 4));
  // At 10 pictures a second the three loop every 0.3 s: 0.29 shows the third (120), 0.31 wraps to
  // the first, and 0.45 lands 0.15 into the loop on the second. The times need not rise.
  const struct {
    double time;
    int level;
  } shown[] = {{0.0, 40}, {0.15, 80}, {0.29, 120}, {0.31, 40}, {0.45, 80}, {0.05, 40}};
  for (const auto& expected : shown)
    EXPECT_EQ(source->At(expected.time, 640, 360).rgba[0], expected.level) << expected.time;
}

TEST(PlaySource, AClipLoopsAtItsOwnRate) {
  const std::filesystem::path clip = Folder("play_clip") / "three.mp4";
  std::string error;
  std::unique_ptr<ClipWriter> writer = ClipWriter::Open(clip.string(), 16, 8, 10.0, &error);
  ASSERT_TRUE(writer) << error;
  for (int level : {30, 130, 230}) {
    Image frame(16, 8);
    for (std::size_t i = 0; i < frame.rgba.size(); ++i)
      frame.rgba[i] = static_cast<std::uint8_t>(i % 4 == 3 ? 255 : level);
    ASSERT_TRUE(writer->Write(frame, &error)) << error;
  }
  const std::unique_ptr<PendingFile> finished = writer->Finish(&error);
  ASSERT_TRUE(finished && finished->Commit(&error)) << error;

  const std::unique_ptr<PlaySource> source =
      PlaySource::Open(PlayInput::kClip, clip.string(), 99.0, 640, 360);
  EXPECT_EQ(source->NaturalSize(), std::make_pair(16, 8));
  // The rate of 99 does not govern a clip. At its own 10 frames a second, 0.32 shows the first
  // frame again and 0.55, which is 0.25 into the loop, shows the third. Levels are compared within
  // 8 because the encoded video does not keep them exactly.
  const struct {
    double time;
    int level;
  } shown[] = {{0.0, 30}, {0.25, 230}, {0.32, 30}, {0.11, 130}, {0.55, 230}};
  for (const auto& expected : shown)
    EXPECT_NEAR(source->At(expected.time, 640, 360).rgba[4 * 20], expected.level, 8)
        << expected.time;
}

TEST(PlaySource, TheDemoFigureTakesTheOutputSizeAndIsTheSameMadeAhead) {
  const std::unique_ptr<PlaySource> source = PlaySource::Open(PlayInput::kDemo, "", 30.0, 64, 36);
  EXPECT_FALSE(source->NaturalSize());
  const struct {
    double prepared;  // negative: nothing prepared
    double time;
    int width;
  } frames[] = {{-1.0, 1.0, 48}, {1.5, 1.5, 48}, {2.0, 2.5, 48}, {3.0, 3.0, 40}, {3.5, 3.5, 40}};
  // Each frame must equal the figure drawn afresh, whether a picture was prepared for that time,
  // for another time (2.0 before 2.5), or at another width (48 before 40).
  for (const auto& frame : frames) {
    if (frame.prepared >= 0.0) source->Prepare(frame.prepared, 48, 20);
    const Image& picture = source->At(frame.time, frame.width, 20);
    const Image expected = DemoFigure(frame.width, 20, frame.time);
    EXPECT_EQ(picture.width, frame.width);
    EXPECT_TRUE(picture.rgba == expected.rgba) << "at " << frame.time;
  }
}

TEST(PlaySource, ACameraIsReadThroughFfmpegWithV4l2AndAMissingOneIsNamed) {
  EXPECT_EQ(CameraCommand("/dev/video0", 640, 360),
            "ffmpeg -v error -nostdin -f v4l2 -i '/dev/video0' -vf scale=640:360 -f rawvideo "
            "-pix_fmt rgba -");
  std::string error;
  EXPECT_FALSE(ClipReader::OpenCamera("/dev/video97", 640, 360, &error));
  EXPECT_EQ(error, "no camera at /dev/video97: there is no video device of that name");
  // A file that is not a device is no camera either.
  const std::filesystem::path file = Folder("play_camera") / "video0";
  ASSERT_TRUE(WritePng(Grey(1), file, &error));
  // A PNG named like a device is refused as well; only the failure is checked here, not its
  // message.
  EXPECT_FALSE(ClipReader::OpenCamera(file.string(), 640, 360, &error));
  try {
    PlaySource::Open(PlayInput::kCamera, "/dev/video97", 30.0, 640, 360);
    ADD_FAILURE() << "opened a camera that is not there";
  } catch (const std::runtime_error& refused) {
    EXPECT_STREQ(refused.what(),
                 "no camera at /dev/video97: there is no video device of that name");
  }
}

}  // namespace
}  // namespace zc::host
