// What a host learns of the plugin before any instance exists, with no GL context current.
#include <cstring>
#include <vector>

#include "plugin/ffgl/Platform.h"
#include "tests/plugin/PluginFixture.h"

namespace zc::test {
namespace {

using host::MixedUInt;
using host::PointerOf;

// Runs with no GL context current, as a host scanning plugins would, and checks each field of the
// info record read through the fixture.
TEST(PluginInfo, RecordAsHostsReadIt) {
  ASSERT_EQ(ffglex::CurrentContextHandle(), nullptr);
  const auto plugin = LoadPluginUnderTest();
  ASSERT_TRUE(plugin);
  const std::optional<host::PluginInfo> info = plugin->Info();
  ASSERT_TRUE(info);
  // The identifier and name are compared as strings, so padding bytes in the raw record cannot
  // affect them; the raw record is checked separately below.
  EXPECT_EQ(info->uniqueId, "ZC27");
  EXPECT_EQ(info->name, "Zem Corva");
  EXPECT_EQ(info->apiMajor, 2u);
  EXPECT_EQ(info->apiMinor, 1u);
  EXPECT_EQ(info->pluginMajor, 1u);
  EXPECT_EQ(info->pluginMinor, 0u);
  EXPECT_EQ(info->type, fftype::kEffect);
  EXPECT_EQ(info->description, "");
  EXPECT_EQ(info->about, "");
  EXPECT_EQ(info->minInputs, 1u);
  EXPECT_EQ(info->maxInputs, 1u);

  // Hosts copy the name field whole: the bytes after the name are zero.
  const auto* record =
      static_cast<const FFPluginInfo*>(PointerOf(plugin->Call(ffcode::kGetInfo, MixedUInt(0))));
  ASSERT_NE(record, nullptr);
  // The padding length is the name field's size less the name's nine characters. It covers the
  // terminator and every byte after it.
  const std::vector<char> padding(sizeof record->PluginName - std::strlen("Zem Corva"), '\0');
  EXPECT_EQ(
      std::memcmp(record->PluginName + std::strlen("Zem Corva"), padding.data(), padding.size()),
      0);
  // The extended info must exist yet carry no extended data: a size of 0 and a null block.
  const auto* extended = static_cast<const FFPluginExtendedInfo*>(
      PointerOf(plugin->Call(ffcode::kGetExtendedInfo, MixedUInt(0))));
  ASSERT_NE(extended, nullptr);
  EXPECT_EQ(extended->FreeFrameExtendedDataSize, 0u);
  EXPECT_EQ(extended->FreeFrameExtendedDataBlock, nullptr);
}

// One row of the expected parameter table. Option rows carry zeros for min and max because those
// are never compared for them.
struct ExpectedParameter {
  const char* name;
  const char* displayName;
  FFUInt32 type;
  float defaultValue;
  float min;  // standard parameters only
  float max;
  std::vector<std::string> options;
};

const std::vector<ExpectedParameter>& ExpectedParameters() {
  // Rows are compared by position, so a row's place in this table must equal the plugin's index
  // for that parameter. Option defaults are option indices; for example, Scope's 1 is "Person".
  static const std::vector<ExpectedParameter> table = {
      {"Intensity", "Intensity", ffparam::kStandard, 1.8f, 0.0f, 4.0f, {}},
      {"Reach", "Reach", ffparam::kStandard, 0.5f, 0.0f, 1.0f, {}},
      {"Flicker", "Flicker", ffparam::kStandard, 14.0f, 1.0f, 40.0f, {}},
      {"Hue", "Hue", ffparam::kStandard, 0.6f, 0.0f, 1.0f, {}},
      {"Thickness", "Thickness", ffparam::kStandard, 0.5f, 0.0f, 1.0f, {}},
      {"Motion_Boost", "Motion Boost", ffparam::kStandard, 0.7f, 0.0f, 1.0f, {}},
      {"Motion_Sens", "Motion Sens", ffparam::kStandard, 0.6f, 0.0f, 1.0f, {}},
      {"Motion_Decay", "Motion Decay", ffparam::kStandard, 0.92f, 0.0f, 0.99f, {}},
      {"Volume_3D", "Volume 3D", ffparam::kStandard, 0.0f, 0.0f, 1.0f, {}},
      {"Mix", "Mix", ffparam::kStandard, 1.0f, 0.0f, 1.0f, {}},
      {"Studio_3D", "Studio 3D", ffparam::kStandard, 0.0f, 0.0f, 1.0f, {}},
      {"Debris", "Debris", ffparam::kStandard, 0.35f, 0.0f, 1.0f, {}},
      {"Collide", "Collide", ffparam::kStandard, 1.0f, 0.0f, 1.0f, {}},
      {"Ground", "Ground", ffparam::kStandard, 1.0f, 0.0f, 1.0f, {}},
      {"Material",
       "Material",
       ffparam::kOption,
       0.0f,
       0.0f,
       0.0f,
       {"None", "Auto", "Fragment", "Solid", "Leaf Paper", "Water", "Viscous", "Gas Fire", "Light",
        "Corvas", "Sand Dust", "Digital"}},
      {"Edge_Smooth", "Edge Smooth", ffparam::kStandard, 0.8f, 0.0f, 1.0f, {}},
      {"Inertia", "Inertia", ffparam::kStandard, 1.0f, 0.0f, 2.0f, {}},
      {"Scope", "Scope", ffparam::kOption, 1.0f, 0.0f, 0.0f, {"Full Frame", "Person"}},
      {"Mask_Source",
       "Mask Source",
       ffparam::kOption,
       0.0f,
       0.0f,
       0.0f,
       {"Alpha (ZemAlpha)", "Luma Key"}},
      {"Luma_Key", "Luma Key", ffparam::kStandard, 0.12f, 0.0f, 1.0f, {}},
      {"Render_Scale",
       "Render Scale",
       ffparam::kOption,
       0.0f,
       0.0f,
       0.0f,
       {"Auto", "Full", "75%", "50%"}},
  };
  return table;
}

TEST(PluginParameters, MatchTheTableBeforeAnyInstanceAndWithoutGl) {
  ASSERT_EQ(ffglex::CurrentContextHandle(), nullptr);
  const auto plugin = LoadPluginUnderTest();
  ASSERT_TRUE(plugin);
  const std::vector<host::ParameterInfo> parameters = plugin->Parameters();
  const std::vector<ExpectedParameter>& expected = ExpectedParameters();
  // The sizes must match before the indexed loop, or it would read past the shorter vector.
  ASSERT_EQ(parameters.size(), expected.size());
  for (size_t index = 0; index < expected.size(); ++index) {
    const ExpectedParameter& want = expected[index];
    const host::ParameterInfo& got = parameters[index];
    SCOPED_TRACE(want.name);
    EXPECT_EQ(got.name, want.name);
    EXPECT_EQ(got.displayName, want.displayName);
    EXPECT_EQ(got.type, want.type);
    EXPECT_FLOAT_EQ(got.defaultValue, want.defaultValue);
    EXPECT_EQ(got.options, want.options);
    // Option parameters stop here. A standard one must also report a range equal to the table's.
    if (want.type != ffparam::kStandard) continue;
    EXPECT_TRUE(got.hasRange);
    EXPECT_FLOAT_EQ(got.min, want.min);
    EXPECT_FLOAT_EQ(got.max, want.max);
  }
}

}  // namespace
}  // namespace zc::test
