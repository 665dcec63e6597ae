/*
 * Checks the budget and figures helpers from Figures.h against hand-made data. CompareWithBudget
 * is held to a 5% tolerance above and below for each figure, and it must report programs found on
 * only one side. The text FormatBudget writes must read back through ParseBudget. FiguresOf must
 * pick the driver's statistics by name, and NamePrograms must name captured texts after their pass
 * and what sets their variant apart.
 */
#include "bench/gpu_cost/Figures.h"

#include <gtest/gtest.h>

namespace zc::gpucost {
namespace {

// Sets only the four figures the budget compares; the other fields keep their defaults, and
// spilled defaults to none.
Figures Make(double vgprs, double instructions, double throughput, double spilled = 0) {
  Figures figures;
  figures.vgprs = vgprs;
  figures.instructions = instructions;
  figures.throughput = throughput;
  figures.spilled = spilled;
  return figures;
}

TEST(GpuCostBudget, HoldsEveryFigureWithinTheToleranceBothWays) {
  const Budget budget = {{"arc effect", Make(56, 1291, 2139)}};
  const struct {
    const char* what;
    Figures actual;
    const char* fault;  // empty: within the budget
  } cases[] = {
      {"equal", Make(56, 1291, 2139), ""},
      {"4% dearer", Make(56, 1342, 2224), ""},
      {"throughput 6% dearer", Make(56, 1291, 2268), "inverse throughput 2268 is 6.0% above"},
      {"instructions 6% fewer", Make(56, 1213, 2139), "instructions 1213 is 6.0% below"},
      {"one more register block", Make(64, 1291, 2139), "VGPRs 64 is 14.3% above"},
      {"spilling", Make(56, 1291, 2139, 4), "spills 4 registers"},
  };
  for (const auto& test : cases) {
    // Each case runs alone at 0.05, so only one figure is off. 1342/1291 and 2224/2139 are both
    // about 1.040, inside the tolerance. 2268/2139 is 1.060 and 1213/1291 is 0.940, outside above
    // and below. 64/56 is 1.143.
    const auto faults = CompareWithBudget(budget, {{"arc effect", test.actual}}, 0.05);
    if (std::string(test.fault).empty()) {
      EXPECT_TRUE(faults.empty()) << test.what;
    } else {
      ASSERT_EQ(faults.size(), 1u) << test.what;
      // Only a substring of the fault must match, so the wording around the figure may change.
      EXPECT_NE(faults[0].find(test.fault), std::string::npos) << test.what << ": " << faults[0];
    }
  }
}

TEST(GpuCostBudget, NamesProgramsMissingFromEitherSide) {
  const Budget budget = {{"physics", Make(48, 540, 866)}};
  const auto faults = CompareWithBudget(budget, {{"mask blur", Make(32, 301, 382)}}, 0.05);
  ASSERT_EQ(faults.size(), 2u);
  // The linked program with no budget entry is reported before the budgeted one that no longer
  // links.
  EXPECT_EQ(faults[0], "mask blur: not in the budget");
  EXPECT_EQ(faults[1], "physics: in the budget but no longer linked");
}

TEST(GpuCostBudget, ReadsWhatItWritesAndRefusesMalformedLines) {
  const Budget budget = {{"debris composite (mShape=3)", Make(64, 1323, 10956)},
                         {"mask blur", Make(32, 301, 382)}};
  std::string error;
  const Budget read = ParseBudget(FormatBudget(budget, "# header\n"), &error);
  EXPECT_TRUE(error.empty());
  ASSERT_EQ(read.size(), 2u);
  EXPECT_EQ(read.at("debris composite (mShape=3)").throughput, 10956);
  EXPECT_EQ(read.at("mask blur").vgprs, 32);

  // One line with three fields instead of four fails the whole parse with an empty budget, and the
  // line count includes the comment line.
  EXPECT_TRUE(ParseBudget("# only\nphysics | 48 | 540\n", &error).empty());
  EXPECT_EQ(error, "budget line 2 is not \"name | VGPRs | instructions | inverse throughput\"");
}

TEST(GpuCostFigures, TakesTheDriversStatisticsByName) {
  const auto figures = FiguresOf({{"VGPRs", 64},
                                  {"SGPRs", 106},
                                  {"Spilled SGPRs", 2},
                                  {"Spilled VGPRs", 3},
                                  {"Instructions", 900},
                                  {"Latency", 5000},
                                  {"Inverse Throughput", 1500},
                                  {"Code size", 4096}});
  ASSERT_TRUE(figures);
  EXPECT_EQ(figures->vgprs, 64);
  EXPECT_EQ(figures->sgprs, 106);
  EXPECT_EQ(figures->instructions, 900);
  EXPECT_EQ(figures->latency, 5000);
  EXPECT_EQ(figures->throughput, 1500);
  // The spill figure is the sum of spilled SGPRs and VGPRs: 2 + 3.
  EXPECT_EQ(figures->spilled, 5);
  // Without the throughput and the other statistics, no Figures come back.
  EXPECT_FALSE(FiguresOf({{"VGPRs", 64}, {"Instructions", 900}}));
}

TEST(GpuCostNames, NamesEachProgramByItsPassAndWhatSetsItsVariantApart) {
  const std::vector<PassSource> passes = {
      {"glow", "uniform float strength;\nvoid main() { fragColor = glowAt(uv) * strength; }\n"},
      {"mask blur", "uniform vec2 dir;\nvoid main() { fragColor = blurAlong(dir, uv); }\n"},
  };
  const std::string glowBody = "void main() { fragColor = glowAt(uv) * strength; }\n";
  const std::vector<std::string> texts = {
      "#define FAST 0\nuniform float strength;\n" + glowBody,
      "#define FAST 1\nuniform float strength;\n" + glowBody,
      "#define FAST 0\nconst float strength = 0.5;\n" + glowBody,
      "#version 410 core\nuniform vec2 dir;\nvoid main() { fragColor = blurAlong(dir, uv); }\n",
      "void main() { fragColor = vec4(1.0); }\n",
  };
  // FAST=1 is named through the map, and the third text is named by the constant that sets it
  // apart. The fourth only adds a version line and keeps the bare pass name, and the fifth matches
  // no pass.
  const auto names = NamePrograms(texts, passes, {{"FAST=1", "fast variant"}});
  // The first two have as few settings and are as long: the first is the general one.
  EXPECT_EQ(names, (std::vector<std::string>{"glow", "glow (fast variant)", "glow (strength=0.5)",
                                             "mask blur", "unnamed program"}));
}

}  // namespace
}  // namespace zc::gpucost
