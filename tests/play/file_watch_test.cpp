/*
 * Checks that FileWatch reports a change only after the file has stayed unchanged for the given
 * quiet time, and once per change, and that a file removed and then written again also counts as a
 * change that settles.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "host/play/FileWatch.h"

namespace zc::host {
namespace {

void Write(const std::filesystem::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

TEST(FileWatch, SaysOnceWhenAChangedFileHasStoppedChanging) {
  const std::filesystem::path path =
      std::filesystem::path(::testing::TempDir()) / "file_watch_test.so";
  Write(path, "first");
  FileWatch watch(path, 0.5);
  EXPECT_FALSE(watch.Settled(0.0)) << "nothing changed yet";

  Write(path, "second, longer");
  EXPECT_FALSE(watch.Settled(1.0));
  EXPECT_FALSE(watch.Settled(1.4)) << "not yet settled";
  Write(path, "third, longer again");
  // The write is seen at 1.6, so with the 0.5-second wait it settles after 2.1: 2.0 is too early
  // and 2.2 reports it.
  EXPECT_FALSE(watch.Settled(1.6)) << "changed again: the wait starts over";
  EXPECT_FALSE(watch.Settled(2.0));
  EXPECT_TRUE(watch.Settled(2.2));
  EXPECT_FALSE(watch.Settled(5.0)) << "once per change";

  // A file that is gone, as while a build replaces it, is waited for.
  std::filesystem::remove(path);
  EXPECT_FALSE(watch.Settled(6.0));
  EXPECT_FALSE(watch.Settled(7.0));
  Write(path, "fourth");
  EXPECT_FALSE(watch.Settled(8.0));
  EXPECT_TRUE(watch.Settled(8.5));
  std::filesystem::remove(path);
}

}  // namespace
}  // namespace zc::host
