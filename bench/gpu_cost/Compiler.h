// The AMD compiler's figures of fragment texts: each text made SPIR-V once by glslang with a
// vertex stage to feed it, then built into a pipeline on RADV's null device of each family.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "bench/gpu_cost/Figures.h"

namespace zc::gpucost {

// Figures by family, then by the texts' ids (texts by id). A text that does not translate or
// build is said in one line on stderr and left out; a family without a device throws.
std::map<std::string, std::map<std::string, Figures>> CompileForFamilies(
    const std::map<std::string, std::string>& texts, const std::vector<std::string>& families);

}  // namespace zc::gpucost
