/*
 * Tests ParseScript and ScriptPlayer. A script of lines, each with a time and a Name=value
 * assignment checked against two parameters, becomes changes sorted by time. The player hands out
 * each change once its time has come. Lines that cannot be used are refused with a runtime_error
 * naming the line.
 */
#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <stdexcept>

#include "host/play/PlayScript.h"

namespace zc::host {
namespace {

// Intensity is a standard parameter ranging up to 4, and Material is an option whose choices None
// and Corvas are worth 0 and 1.
std::vector<ParameterInfo> Parameters() {
  ParameterInfo intensity;
  intensity.index = 0;
  intensity.name = "Intensity";
  intensity.type = ffparam::kStandard;
  intensity.hasRange = true;
  intensity.max = 4.0f;
  ParameterInfo material;
  material.index = 1;
  material.name = "Material";
  material.type = ffparam::kOption;
  material.options = {"None", "Corvas"};
  material.optionValues = {0.0f, 1.0f};
  return {intensity, material};
}

std::vector<ScriptChange> Parse(const std::string& text) {
  std::istringstream stream(text);
  return ParseScript(stream, Parameters());
}

TEST(PlayScript, ReadsTimedChangesInTimeOrderSkippingBlanksAndComments) {
  const std::vector<ScriptChange> changes =
      Parse("# a show\n2.0 Material=Corvas\n\n  0.5   Intensity=3\r\n2 Intensity=0\n");
  ASSERT_EQ(changes.size(), 3u);
  EXPECT_EQ(changes[0].time, 0.5);
  EXPECT_EQ(changes[0].assignment, "Intensity=3");
  // The other two changes are both at 2 seconds and keep the order they had in the script.
  EXPECT_EQ(changes[1].assignment, "Material=Corvas");
  EXPECT_EQ(changes[2].assignment, "Intensity=0");

  ScriptPlayer player(changes);
  EXPECT_TRUE(player.Due(0.4).empty());
  // Due gives every change up to the time asked, including those exactly at 2.0, and a later call
  // does not give them again.
  EXPECT_EQ(player.Due(2.0).size(), 3u);
  EXPECT_TRUE(player.Due(9.0).empty());
}

TEST(PlayScript, RefusesALineItCannotUseNamingIt) {
  const struct {
    const char* text;
    const char* why;
  } cases[] = {
      {"1.0 Intensity=1\nMaterial=Corvas\n", "line 2: needs a time"},
      {"1.0\n", "line 1: needs a time"},
      {"-1 Intensity=1\n", "line 1: the time must be 0 seconds or later"},
      {"1.0 Brightness=1\n", "line 1: .*Brightness"},
      {"1.0 Material=Sand\n", "line 1: .*Sand"},
  };
  for (const auto& fault : cases) {
    try {
      Parse(fault.text);
      ADD_FAILURE() << "accepted: " << fault.text;
    } catch (const std::runtime_error& refused) {
      EXPECT_TRUE(std::regex_search(refused.what(), std::regex(fault.why)))
          << fault.text << " gave: " << refused.what();
    }
  }
}

}  // namespace
}  // namespace zc::host
