// The editors' files in the build tree, read back as the editors read them, against what the
// built plugin says of its parameters: every parameter present, named by its index, with its
// display name, purpose, default, range or labels; and each file as the generator makes it now.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>

#include "adapters/editors/EditorFiles.h"
#include "adapters/frei0r/Frei0rParameters.h"
#include "host/core/PluginLibrary.h"
#include "plugin/EffectWords.h"
#include "tests/editors/XmlTree.h"

namespace {

using zc::host::ParameterInfo;

// Reads the file as raw bytes, with no newline translation, so it can be compared byte for byte
// with the generator's strings. A file that cannot be opened reads as an empty string.
std::string Read(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

const std::string kKdenlive = ZC_EDITOR_FILES_DIR "/kdenlive/frei0r_zem_corva.xml";
const std::string kShotcutMeta = ZC_EDITOR_FILES_DIR "/shotcut/zem_corva/meta.qml";
const std::string kShotcutUi = ZC_EDITOR_FILES_DIR "/shotcut/zem_corva/ui.qml";

class EditorFiles : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::string error;
    // release() moves ownership into the static raw pointer, which TearDownTestSuite deletes. On
    // failure, the error text that Load filled in is printed with the assertion.
    library = zc::host::PluginLibrary::Load(ZC_PLUGIN_PATH, &error).release();
    ASSERT_NE(library, nullptr) << error;
    parameters = new std::vector<ParameterInfo>(library->Parameters());
    ASSERT_FALSE(parameters->empty());
  }
  static void TearDownTestSuite() {
    // Deleting a null pointer does nothing, so teardown also holds after a failed load.
    delete parameters;
    delete library;
  }
  static zc::host::PluginLibrary* library;
  static std::vector<ParameterInfo>* parameters;
};
zc::host::PluginLibrary* EditorFiles::library = nullptr;
std::vector<ParameterInfo>* EditorFiles::parameters = nullptr;

// A number as a person reads it: 1 and 40, not 1.0000000.
std::string Shortest(float value) {
  std::ostringstream text;
  // With the default float format, the precision counts significant digits and trailing zeros are
  // dropped: 0.1f widens to 0.100000001490116, which eight digits print as 0.1.
  text.precision(8);
  text << static_cast<double>(value);
  return text.str();
}

// Attribute throws when the attribute is missing, and std::stod throws on text that is not a
// number, so either ends the test with an exception.
double Number(const zc::test::XmlElement& element, const char* attribute) {
  return std::stod(element.Attribute(attribute));
}

std::string Joined(const std::vector<std::string>& items, const std::string& separator) {
  std::string joined;
  // The separator goes only before the items after the first: {"a", "b"} with ";" gives a;b, and
  // an empty list gives an empty string.
  for (std::size_t i = 0; i < items.size(); ++i) joined += (i ? separator : "") + items[i];
  return joined;
}

// Compares the files on disk with what the generator returns now, so files left from an older
// build, or a change to any parameter, fail here.
TEST_F(EditorFiles, TheBuiltFilesAreWhatTheGeneratorMakesOfThePlugin) {
  EXPECT_EQ(Read(kKdenlive), zc::editors::KdenliveDescription(*parameters));
  EXPECT_EQ(Read(kShotcutMeta), zc::editors::ShotcutMeta(*parameters));
  EXPECT_EQ(Read(kShotcutUi), zc::editors::ShotcutUi(*parameters));
}

TEST_F(EditorFiles, KdenliveDescriptionCarriesEveryParameterAsThePluginDescribesIt) {
  const auto effect = zc::test::ParseXml(Read(kKdenlive));
  ASSERT_EQ(effect->name, "effect");
  EXPECT_EQ(effect->Attribute("tag"), "frei0r.zem_corva");
  EXPECT_EQ(effect->Attribute("id"), "frei0r.zem_corva");
  EXPECT_EQ(effect->Child("name").text, "Zem Corva");
  const std::string description = effect->Child("description").text;
  EXPECT_NE(description.find(zc::words::Summary()), std::string::npos) << description;
  EXPECT_NE(description.find(zc::words::KeyFirstNote()), std::string::npos) << description;
  EXPECT_NE(description.find("Parallel processing off"), std::string::npos) << description;

  const auto described = effect->Children("parameter");
  // Sizes are checked first so (*parameters)[i] stays in range. Elements are paired with
  // parameters by position, so the file must keep the plugin's order.
  ASSERT_EQ(described.size(), parameters->size());
  for (std::size_t i = 0; i < described.size(); ++i) {
    const zc::test::XmlElement& xml = *described[i];
    const ParameterInfo& parameter = (*parameters)[i];
    SCOPED_TRACE(parameter.displayName);
    // MLT looks a frei0r property up by its index first.
    EXPECT_EQ(xml.Attribute("name"), std::to_string(parameter.index));
    EXPECT_EQ(xml.Child("name").text, parameter.displayName);
    // rfind from position 0 matches only at the start, so this checks that the comment begins with
    // the purpose. The next line catches an empty purpose, which every string begins with.
    EXPECT_EQ(xml.Child("comment").text.rfind(zc::words::Purpose(parameter.name), 0), 0u)
        << xml.Child("comment").text;
    EXPECT_FALSE(xml.Child("comment").text.empty());
    if (zc::frei0r::IsOption(parameter)) {
      EXPECT_EQ(xml.Attribute("type"), "list");
      // Options Auto and Full become Auto;Full for paramlist and Auto,Full for what is shown. The
      // default is the option's label, not a number.
      EXPECT_EQ(xml.Attribute("paramlist"), Joined(parameter.options, ";"));
      EXPECT_EQ(xml.Attribute("paramlistdisplay"), Joined(parameter.options, ","));
      EXPECT_EQ(xml.Attribute("default"),
                zc::frei0r::OptionLabel(parameter, parameter.defaultValue));
      continue;
    }
    // Kdenlive shows MLT's value times the factor, between min and max, and shifts no
    // keyframeable value: the plugin's own range where it starts at 0, else a percentage of it
    // whose ends the comment gives. MLT holds frei0r's 0..1.
    EXPECT_EQ(xml.Attribute("type"), "animated");
    EXPECT_FALSE(xml.Has("offset"));
    const double factor = Number(xml, "factor");
    const double nominal = Number(xml, "default");
    EXPECT_EQ(Number(xml, "min"), 0.0);
    EXPECT_NEAR(nominal, zc::frei0r::NominalValue(parameter, parameter.defaultValue), 1e-6);
    if (parameter.min == 0.0f) {
      EXPECT_NEAR(Number(xml, "max"), parameter.max, 1e-6);
      // For a range of 0..4 with default 2: nominal 0.5, max and factor 4, and 0.5 × 4 gives 2
      // back. The product's rounding gets the wider tolerance.
      EXPECT_NEAR(factor, parameter.max, 1e-6);
      EXPECT_NEAR(nominal * factor, parameter.defaultValue, 1e-5);
    } else {
      EXPECT_EQ(Number(xml, "max"), 100.0);
      EXPECT_EQ(factor, 100.0);
      EXPECT_EQ(xml.Attribute("suffix"), "%");
      const std::string ends =
          "0% is " + Shortest(parameter.min) + ", 100% is " + Shortest(parameter.max);
      EXPECT_NE(xml.Child("comment").text.find(ends), std::string::npos)
          << xml.Child("comment").text;
    }
  }
}

// One entry of ui.qml's parameter list, as the generator writes it: a JSON object on one line.
struct ShotcutEntry {
  std::string property, label, tip, options, min, max, defaultValue;
};

std::vector<ShotcutEntry> ShotcutEntries(const std::string& qml) {
  // Each match is one entry, either the option form (options, then a quoted default) or the number
  // form (min, max, default, decimals). Keys, their order and their spacing must be exactly as
  // written, or the entry is missed and the count check fails. The regex is static, so it is
  // compiled once.
  static const std::regex kEntry(
      R"re(\{"property": "([0-9]+)", "label": "([^"]*)", "tip": "([^"]*)", (?:"options": \[([^\]]*)\], "default": "([^"]*)"|"min": ([-0-9.e]+), "max": ([-0-9.e]+), "default": ([-0-9.e]+), "decimals": [0-9]+)\})re");
  std::vector<ShotcutEntry> entries;
  for (std::sregex_iterator match(qml.begin(), qml.end(), kEntry), end; match != end; ++match) {
    const auto& m = *match;
    // Group 4 matches only in the option form, so it chooses group 5 or group 8 as the default.
    // Unmatched groups convert to empty strings, leaving min and max empty for options.
    entries.push_back({m[1], m[2], m[3], m[4], m[6], m[7], m[4].matched ? m[5] : m[8]});
  }
  return entries;
}

TEST_F(EditorFiles, ShotcutFolderCarriesEveryParameterAsThePluginDescribesIt) {
  const std::string meta = Read(kShotcutMeta);
  EXPECT_NE(meta.find("name: \"Zem Corva\""), std::string::npos) << meta;
  EXPECT_NE(meta.find("mlt_service: \"frei0r.zem_corva\""), std::string::npos) << meta;
  EXPECT_NE(meta.find("qml: \"ui.qml\""), std::string::npos) << meta;

  const std::string ui = Read(kShotcutUi);
  // In a JavaScript string, quotes are escaped.
  const std::string note =
      std::regex_replace(std::string(zc::words::KeyFirstNote()), std::regex("\""), "\\\"");
  EXPECT_NE(ui.find(note), std::string::npos) << note;
  EXPECT_NE(ui.find("Parallel processing off"), std::string::npos);
  const auto entries = ShotcutEntries(ui);
  ASSERT_EQ(entries.size(), parameters->size());
  std::vector<std::string> keyframed;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const ShotcutEntry& entry = entries[i];
    const ParameterInfo& parameter = (*parameters)[i];
    SCOPED_TRACE(parameter.displayName);
    EXPECT_EQ(entry.property, std::to_string(parameter.index));
    EXPECT_EQ(entry.label, parameter.displayName);
    EXPECT_EQ(entry.tip, zc::words::Purpose(parameter.name));
    if (zc::frei0r::IsOption(parameter)) {
      EXPECT_EQ(entry.options, "\"" + Joined(parameter.options, "\", \"") + "\"");
      EXPECT_EQ(entry.defaultValue, zc::frei0r::OptionLabel(parameter, parameter.defaultValue));
    } else {
      // Collects the property indices of numbers, in order and quoted: numbers at indices 0 and 2
      // give "0", "2" for the simpleProperties line checked after the loop.
      keyframed.push_back("\"" + entry.property + "\"");
      // The values went through text, so they are compared within four float ULPs rather than
      // exactly.
      EXPECT_FLOAT_EQ(std::stof(entry.min), parameter.min);
      EXPECT_FLOAT_EQ(std::stof(entry.max), parameter.max);
      EXPECT_FLOAT_EQ(std::stof(entry.defaultValue), parameter.defaultValue);
    }
  }
  // Every number, and only numbers, in Shotcut's keyframes panel.
  EXPECT_NE(meta.find("simpleProperties: [" + Joined(keyframed, ", ") + "]"), std::string::npos)
      << meta;
}

}  // namespace
