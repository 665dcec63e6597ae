/*
 * Tests how the settings folders are derived from four sources, taken in order: a Documents
 * folder, then the OneDrive, USERPROFILE and PUBLIC values. CandidateFolders is a pure function of
 * these sources and a separator, checked against a table of cases. SettingsFolders builds a
 * process-wide list from the environment and caches the Documents folder, so each of its tests
 * runs in a separate process through EXPECT_EXIT. PathExists and OpenForAppend are checked against
 * a scratch folder.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "diagnostics/SettingsFolders.h"

namespace zc::diagnostics {
namespace {

using Folders = std::vector<std::string>;

struct Case {
  const char* what;
  // The first source gets only "ZemFX" appended, while the other three get "Documents" and then
  // "ZemFX". An empty first source is dropped, but an empty later one still yields a folder.
  // Duplicates are kept, as the two identical entries in the first case show.
  FolderSources sources;
  char separator;
  Folders expected;
};

TEST(SettingsFolders, CandidatesFollowTheOrderAndTheSeparator) {
  // In the third case the empty Documents folder adds nothing, while the empty second source
  // becomes the bare "\Documents\ZemFX\".
  const Case cases[] = {
      {"every source, Windows rules",
       {"C:\\Users\\Zo\xC3\xAB\\Documents", "C:\\Users\\Zo\xC3\xAB\\OneDrive",
        "C:\\Users\\Zo\xC3\xAB", "C:\\Users\\Public"},
       '\\',
       {"C:\\Users\\Zo\xC3\xAB\\Documents\\ZemFX\\",
        "C:\\Users\\Zo\xC3\xAB\\OneDrive\\Documents\\ZemFX\\",
        "C:\\Users\\Zo\xC3\xAB\\Documents\\ZemFX\\", "C:\\Users\\Public\\Documents\\ZemFX\\"}},
      {"no Documents folder: the variables still count",
       {"", std::nullopt, "C:\\Users\\a", "C:\\Users\\Public"},
       '\\',
       {"C:\\Users\\a\\Documents\\ZemFX\\", "C:\\Users\\Public\\Documents\\ZemFX\\"}},
      {"a variable set to nothing still counts",
       {"", "", std::nullopt, std::nullopt},
       '\\',
       {"\\Documents\\ZemFX\\"}},
      {"nothing known", {}, '\\', {}},
      {"same rules with '/'",
       {"/home/a/Documents", std::nullopt, std::nullopt, "/srv/public"},
       '/',
       {"/home/a/Documents/ZemFX/", "/srv/public/Documents/ZemFX/"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CandidateFolders(c.sources, c.separator), c.expected) << c.what;
  }
}

// The process-wide list caches the Documents folder, so each check runs in a process of its own.
class SettingsFoldersProcess : public ::testing::Test {
 protected:
  // The threadsafe style re-runs the test binary for each EXPECT_EXIT, so the child starts with an
  // empty cache.
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }

  static void ClearSources() {
    // Removes every source so that only the variables a test sets can contribute.
    for (const char* name : {"HOME", "OneDrive", "USERPROFILE", "PUBLIC"}) unsetenv(name);
  }
  // Exit code 0 means a match. Otherwise the actual folders are printed to stderr and the code is
  // 1, while the tests use 2 for a failed intermediate check.
  static void ExitWith(const Folders& actual, const Folders& expected) {
    if (actual == expected) std::exit(0);
    for (const auto& folder : actual) std::cerr << "got " << folder << '\n';
    std::exit(1);
  }
};

TEST_F(SettingsFoldersProcess, DocumentsComeFromHomeAndAFullListIsKept) {
  // The first call builds a list of two entries, from HOME and PUBLIC. Setting OneDrive afterwards
  // changes nothing, because a non-empty list is kept.
  EXPECT_EXIT(
      {
        ClearSources();
        setenv("HOME", "/home/zoe", 1);
        setenv("PUBLIC", "/pub", 1);
        if (SettingsFolders().size() != 2) std::exit(2);
        setenv("OneDrive", "/cloud", 1);
        ExitWith(SettingsFolders(), {"/home/zoe/Documents/ZemFX/", "/pub/Documents/ZemFX/"});
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(SettingsFoldersProcess, AnEmptyListIsBuiltAgainWithoutAskingForDocumentsAgain) {
  // With no sources the list is empty and gets built again on the next call. USERPROFILE now
  // contributes, but HOME does not, because the Documents folder is not looked up again.
  EXPECT_EXIT(
      {
        ClearSources();
        if (!SettingsFolders().empty()) std::exit(2);
        setenv("HOME", "/home/zoe", 1);
        setenv("USERPROFILE", "/profile", 1);
        ExitWith(SettingsFolders(), {"/profile/Documents/ZemFX/"});
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(SettingsFolderFiles, AppendKeepsEarlierBytesAndExistenceSeesFilesAndFolders) {
  const auto folder = std::filesystem::path(::testing::TempDir()) / "zc_settings_files";
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  const std::string log = (folder / "perf.log").string();

  EXPECT_TRUE(PathExists(folder.string()));
  EXPECT_FALSE(PathExists(log));
  for (const char* line : {"one\n", "two\n"}) {
    std::FILE* file = OpenForAppend(log);
    ASSERT_NE(file, nullptr);
    std::fputs(line, file);
    std::fclose(file);
  }
  EXPECT_TRUE(PathExists(log));
  // Two appends of 4 bytes each come to 8, so the second open did not truncate the first line.
  EXPECT_EQ(std::filesystem::file_size(log), 8u);
  // OpenForAppend does not create missing parent folders.
  EXPECT_EQ(OpenForAppend((folder / "missing" / "perf.log").string()), nullptr);
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace zc::diagnostics
