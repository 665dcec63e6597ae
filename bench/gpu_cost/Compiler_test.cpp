/*
 * Tests the path from GL-style fragment text to SPIR-V and then to per-family figures. The tests
 * cover the interface read from a fragment, how descriptors get their bindings, the generated
 * vertex stage that matches it, and the refusal of bad input. They then compile one text for
 * several families in a single process and compare the results with a single-family run.
 * GlFragmentToSpirv, ReadInterface, MatchingVertexText and NullDevice are called directly, as
 * Compiler.cpp chains them.
 */
#include "bench/gpu_cost/Compiler.h"

#include <gtest/gtest.h>

#include <set>
#include <stdexcept>
#include <tuple>

#include "bench/gpu_cost/GlslToSpirv.h"
#include "bench/gpu_cost/NullDevice.h"
#include "bench/gpu_cost/SpirvInterface.h"

namespace zc::gpucost {
namespace {

// Written as the plugin writes for GL: loose uniforms, samplers without bindings, no locations.
const char* const kGlStyle = R"(#version 410 core
uniform sampler2D first;
uniform sampler2D second;
uniform float gain;
uniform int mode;
in vec2 uv;
in vec3 normal;
flat in int piece;
out vec4 color;
void main() {
  color = texture(first, uv) * gain + texture(second, normal.xy) * float(piece + mode);
}
)";

// A sampler read only under a constant-false branch: glslang maps it as dead, the code names it.
const char* const kDeadBranch = R"(#version 410 core
uniform sampler2D first;
uniform sampler2D unused;
uniform float gain;
in vec2 uv;
out vec4 color;
void main() {
  color = texture(first, uv) * gain;
  if (false) color += texture(unused, uv);
}
)";

// The smallest program: one sampler and one varying, expected to compile on every family.
const char* const kCopy = R"(#version 410 core
uniform sampler2D source;
in vec2 uv;
out vec4 fragColor;
void main() { fragColor = texture(source, uv); }
)";

int CountOf(const std::vector<Descriptor>& descriptors, VkDescriptorType type) {
  int count = 0;
  for (const Descriptor& descriptor : descriptors) count += descriptor.type == type ? 1 : 0;
  return count;
}

// Also expects every descriptor in set 0. A result as large as the descriptor list means no two
// descriptors share a binding.
std::set<uint32_t> Bindings(const std::vector<Descriptor>& descriptors) {
  std::set<uint32_t> bindings;
  for (const Descriptor& descriptor : descriptors) {
    EXPECT_EQ(descriptor.set, 0u);
    bindings.insert(descriptor.binding);
  }
  return bindings;
}

Varying Make(uint32_t location, Scalar scalar, uint32_t components, bool flat) {
  Varying varying;
  varying.location = location;
  varying.scalar = scalar;
  varying.components = components;
  varying.flat = flat;
  return varying;
}

TEST(GpuCostSpirv, ReadsWhatAGlStyleFragmentTakesAndGives) {
  Spirv spirv = GlFragmentToSpirv(kGlStyle);
  const StageInterface interface = ReadInterface(spirv);
  // Three descriptors: the loose uniforms gain and mode are gathered into one uniform buffer, plus
  // the two samplers.
  ASSERT_EQ(interface.descriptors.size(), 3u);
  EXPECT_EQ(CountOf(interface.descriptors, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER), 1);
  EXPECT_EQ(CountOf(interface.descriptors, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER), 2);
  EXPECT_EQ(Bindings(interface.descriptors).size(), 3u);

  ASSERT_EQ(interface.inputs.size(), 3u);
  std::set<uint32_t> locations;
  for (const Varying& input : interface.inputs) locations.insert(input.location);
  EXPECT_EQ(locations.size(), 3u);
  // Locations come from the value read, since the GL text gives none; only scalar type, width and
  // flat are pinned here.
  EXPECT_EQ(interface.inputs[0], Make(interface.inputs[0].location, Scalar::kFloat, 2, false));
  EXPECT_EQ(interface.inputs[1], Make(interface.inputs[1].location, Scalar::kFloat, 3, false));
  EXPECT_EQ(interface.inputs[2], Make(interface.inputs[2].location, Scalar::kInt, 1, true));
  ASSERT_EQ(interface.outputs.size(), 1u);
  // The single output, color, is expected at location 0 as four floats.
  EXPECT_EQ(interface.outputs[0], Make(0, Scalar::kFloat, 4, false));
}

TEST(GpuCostSpirv, GivesADescriptorOnABindingAlreadyTakenAFreeOne) {
  Spirv spirv = GlFragmentToSpirv(kDeadBranch);
  const StageInterface interface = ReadInterface(spirv);
  ASSERT_EQ(interface.descriptors.size(), 3u);
  // Three distinct bindings, even though one sampler is only read under the dead branch.
  EXPECT_EQ(Bindings(interface.descriptors).size(), 3u);
  // The module itself now says so: read again, nothing moves.
  const StageInterface again = ReadInterface(spirv);
  ASSERT_EQ(again.descriptors.size(), 3u);
  for (size_t index = 0; index < again.descriptors.size(); ++index)
    EXPECT_EQ(again.descriptors[index].binding, interface.descriptors[index].binding);
}

TEST(GpuCostSpirv, TheVertexStageWritesEveryInputOfTheFragmentStage) {
  for (const char* text : {kGlStyle, kCopy}) {
    Spirv fragment = GlFragmentToSpirv(text);
    const StageInterface interface = ReadInterface(fragment);
    Spirv vertex = VulkanVertexToSpirv(MatchingVertexText(interface));
    // The generated vertex stage's outputs must equal the fragment inputs field for field.
    EXPECT_EQ(ReadInterface(vertex).outputs, interface.inputs) << text;
  }
  // An input with count 2 is an array varying, which MatchingVertexText refuses with a
  // runtime_error.
  StageInterface arrayed;
  arrayed.inputs.push_back(Make(0, Scalar::kFloat, 4, false));
  arrayed.inputs.back().count = 2;
  EXPECT_THROW(MatchingVertexText(arrayed), std::runtime_error);
}

TEST(GpuCostSpirv, RefusesWhatIsNotSpirvOrNotGlsl) {
  // Six arbitrary words that do not form a module.
  Spirv words = {1, 2, 3, 4, 5, 6};
  EXPECT_THROW(ReadInterface(words), std::runtime_error);
  // An undeclared identifier makes compilation fail, which must surface as runtime_error.
  EXPECT_THROW(GlFragmentToSpirv("#version 410 core\nvoid main() { undeclared = 1.0; }\n"),
               std::runtime_error);
}

// Compares the five figures; spilled is left out.
auto Tuple(const Figures& figures) {
  return std::make_tuple(figures.vgprs, figures.sgprs, figures.instructions, figures.latency,
                         figures.throughput);
}

// RADV takes its family when an instance is made: each family's device in turn in one process
// gets its own compiler, and a family compiled after another gives what it gives alone.
TEST(GpuCostCompiler, CompilesForEachFamilyInTurnInOneProcess) {
  // "broken" fails translation, so it must be missing from every family while "copy" is present.
  const std::map<std::string, std::string> texts = {
      {"copy", kCopy}, {"broken", "#version 410 core\nvoid main() { undeclared = 1.0; }\n"}};
  const auto alone = CompileForFamilies(texts, {"navi21"});
  const auto inTurn = CompileForFamilies(texts, {"polaris10", "navi21", "gfx1100"});
  ASSERT_EQ(inTurn.size(), 3u);
  for (const auto& [family, programs] : inTurn) {
    EXPECT_EQ(programs.count("broken"), 0u) << family;
    ASSERT_EQ(programs.count("copy"), 1u) << family;
    EXPECT_GT(programs.at("copy").throughput, 0) << family;
    EXPECT_GT(programs.at("copy").instructions, 0) << family;
    EXPECT_GT(programs.at("copy").vgprs, 0) << family;
  }
  const auto navi21 = Tuple(alone.at("navi21").at("copy"));
  // navi21 compiled after polaris10 must match navi21 compiled alone, so no state carries over
  // from an earlier family.
  EXPECT_EQ(Tuple(inTurn.at("navi21").at("copy")), navi21);
  // Different families must give different figures, which shows each device compiles for its own
  // family.
  EXPECT_NE(Tuple(inTurn.at("polaris10").at("copy")), navi21);
  EXPECT_NE(Tuple(inTurn.at("gfx1100").at("copy")), navi21);
  EXPECT_NE(Tuple(inTurn.at("gfx1100").at("copy")), Tuple(inTurn.at("polaris10").at("copy")));
}

TEST(GpuCostCompiler, RefusesAFamilyRadvDoesNotKnow) {
  // The constructor throws for an unknown family, the same exception CompileForFamilies lets
  // through.
  EXPECT_THROW(NullDevice("gfx0"), std::runtime_error);
}

}  // namespace
}  // namespace zc::gpucost
