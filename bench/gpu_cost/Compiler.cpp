/*
 * Turns fragment texts into compiler figures for each GPU family in two phases. Translate makes
 * each text SPIR-V once, reads its interface and builds a vertex stage from it, keeping only the
 * texts where all three steps succeed. CompileForFamilies then builds every kept pair on one
 * NullDevice per family and files the figures by family and then by id. A failure for a single
 * text prints one line to stderr and drops that text. A NullDevice constructor that throws is not
 * caught, so the exception reaches the caller.
 */
#include "bench/gpu_cost/Compiler.h"

#include <cstdio>
#include <stdexcept>

#include "bench/gpu_cost/GlslToSpirv.h"
#include "bench/gpu_cost/NullDevice.h"
#include "bench/gpu_cost/SpirvInterface.h"

namespace zc::gpucost {

namespace {

struct Stages {
  Spirv vertex;
  Spirv fragment;
  StageInterface interface;
};

// Skips leading spaces and newlines and keeps text up to the next newline; with no newline, npos
// minus start keeps the rest. Example: "\n  error: x\nmore" gives "error: x".
std::string FirstLine(const std::string& text) {
  const size_t start = text.find_first_not_of(" \n");
  if (start == std::string::npos) return {};
  return text.substr(start, text.find('\n', start) - start);
}

std::map<std::string, Stages> Translate(const std::map<std::string, std::string>& texts) {
  std::map<std::string, Stages> translated;
  for (const auto& [id, text] : texts) {
    try {
      Stages stages;
      stages.fragment = GlFragmentToSpirv(text);
      stages.interface = ReadInterface(stages.fragment);
      // The vertex text is generated from the interface read off the fragment, so its outputs line
      // up with the fragment's inputs.
      stages.vertex = VulkanVertexToSpirv(MatchingVertexText(stages.interface));
      // The text is stored only after all three steps succeed, so a text that fails part way is
      // never kept.
      translated.emplace(id, std::move(stages));
    } catch (const std::exception& fault) {
      std::fprintf(stderr, "gpu-cost: %s does not translate for Vulkan: %s\n", id.c_str(),
                   FirstLine(fault.what()).c_str());
    }
  }
  return translated;
}

}  // namespace

std::map<std::string, std::map<std::string, Figures>> CompileForFamilies(
    const std::map<std::string, std::string>& texts, const std::vector<std::string>& families) {
  const std::map<std::string, Stages> translated = Translate(texts);
  std::map<std::string, std::map<std::string, Figures>> figures;
  for (const std::string& family : families) {
    std::fprintf(stderr, "gpu-cost: compiling %zu programs for %s\n", translated.size(),
                 family.c_str());
    // Built outside the try, so a family the driver rejects aborts the whole call.
    const NullDevice device(family);
    for (const auto& [id, stages] : translated) {
      try {
        const auto found =
            FiguresOf(device.FragmentStatistics(stages.vertex, stages.fragment, stages.interface));
        // A missing estimate becomes an exception so it is reported on the same stderr path as
        // build failures.
        if (!found) throw std::runtime_error("the driver gave no figures");
        // The family's map is only created on a success, so a family where nothing builds is
        // absent from the result.
        figures[family][id] = *found;
      } catch (const std::exception& fault) {
        std::fprintf(stderr, "gpu-cost: %s on %s: %s\n", id.c_str(), family.c_str(), fault.what());
      }
    }
  }
  return figures;
}

}  // namespace zc::gpucost
