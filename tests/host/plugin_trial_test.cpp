/*
 * Checks Verdict, which turns the way a plugin's trial child process ended into a sentence for the
 * user. The child prints a "zc-plugin-trial stage:" line as it enters each stage and a
 * "zc-plugin-trial done" line at the end. Each case pairs such output and an Ending with the
 * verdict expected for it. An empty verdict means the trial passed, or that no process could be
 * started at all.
 */
#include <gtest/gtest.h>

#include <string>

#include "host/core/PluginTrial.h"

namespace zc::host::trial {
namespace {

using Way = Ending::Way;

// What the child wrote before it ended this way.
std::string Said(const std::string& stages, bool done) {
  // Builds the child's output by splitting `stages` on commas. For "a,b", find gives 1, so "a" is
  // taken and `at` moves to 2. The next find gives npos, so substr takes the rest and `at` jumps
  // to the end. An empty `stages` writes no stage line, so Said("", true) is the done line alone.
  std::string said;
  for (std::size_t at = 0; at < stages.size();) {
    const std::size_t end = stages.find(',', at);
    said += "zc-plugin-trial stage: " + stages.substr(at, end - at) + "\n";
    at = end == std::string::npos ? stages.size() : end + 1;
  }
  return said + (done ? "zc-plugin-trial done\n" : "");
}

// The cases show how a verdict is chosen. The last stage line names the stage. A crash with no
// stage line counts as "loading". An exit without "done", even with status 0, is a failure, and so
// is a nonzero status after "done". CRLF line ends read as LF ones.
TEST(PluginTrialTest, TheVerdictNamesTheStageAndHowTheChildEnded) {
  const std::string all = "loading,reading its information,creating an instance,drawing a frame";
  const struct {
    const char* what;
    Ending ending;
    std::string verdict;
  } cases[] = {
      {"got through", {Said(all, true), Way::kExited, 0, ""}, ""},
      {"the plugin's own lines around the child's",
       {"hello\n" + Said("loading", false) + "plugin says hi\n" + Said("", true), Way::kExited, 0,
        ""},
       ""},
      {"crashed before a word",
       {"", Way::kCrashed, 0, "segmentation fault"},
       "the plugin crashed while loading: segmentation fault"},
      {"crashed drawing",
       {Said(all, false), Way::kCrashed, 0, "segmentation fault"},
       "the plugin crashed while drawing a frame: segmentation fault"},
      {"aborted making an instance",
       {Said("loading,reading its information,creating an instance", false), Way::kCrashed, 0,
        "aborted"},
       "the plugin crashed while creating an instance: aborted"},
      {"the plugin ended the process",
       {Said("loading", false), Way::kExited, 3, ""},
       "the plugin ended the trial process while loading (exit status 3)"},
      {"status 0 before the end",
       {Said("loading", false), Way::kExited, 0, ""},
       "the plugin ended the trial process while loading (exit status 0)"},
      {"done, then a failing status",
       {Said(all, true), Way::kExited, 1, ""},
       "the plugin ended the trial process while drawing a frame (exit status 1)"},
      {"a Windows child's lines",
       {"zc-plugin-trial stage: loading\r\nzc-plugin-trial stage: drawing a frame\r\n",
        Way::kCrashed, 0, "access violation"},
       "the plugin crashed while drawing a frame: access violation"},
      {"a Windows child that got through",
       {"zc-plugin-trial stage: loading\r\nzc-plugin-trial done\r\n", Way::kExited, 0, ""},
       ""},
      {"Ctrl-C",
       {Said("loading", false), Way::kStopped, 0, "interrupt"},
       "the trial of the plugin was stopped while loading: interrupt"},
      {"hanging while drawing",
       {Said(all, false), Way::kTimedOut, 0, ""},
       "the plugin did not finish drawing a frame within 20 s"},
      {"no process: loaded untried",
       {"", Way::kNotStarted, 0, "no process: Resource temporarily unavailable"},
       ""},
  };
  // The streamed `what` labels a failure with its case.
  for (const auto& test : cases) EXPECT_EQ(Verdict(test.ending), test.verdict) << test.what;
}

}  // namespace
}  // namespace zc::host::trial
