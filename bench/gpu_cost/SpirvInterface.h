// What a stage's SPIR-V takes and gives, as a Vulkan pipeline must match it: the inputs a vertex
// stage must write, the outputs the colour attachments must hold and the descriptors the pipeline
// layout must declare.
#pragma once

#include <vulkan/vulkan_core.h>

#include <cstdint>
#include <string>
#include <vector>

#include "bench/gpu_cost/GlslToSpirv.h"

namespace zc::gpucost {

enum class Scalar { kFloat, kInt, kUint };

// A location-numbered input or output of scalars or vectors, or an array of them.
struct Varying {
  uint32_t location = 0;
  Scalar scalar = Scalar::kFloat;
  uint32_t components = 1;
  uint32_t count = 1;  // locations taken
  bool flat = false;
  bool operator==(const Varying& other) const;
};

struct Descriptor {
  uint32_t set = 0;
  uint32_t binding = 0;
  VkDescriptorType type = VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER;
  uint32_t count = 1;
};

struct StageInterface {
  std::vector<Varying> inputs;          // in the order the module declares them
  std::vector<Varying> outputs;         // likewise
  std::vector<Descriptor> descriptors;  // those the stage's code uses
};

// Reads the interface; throws std::runtime_error when the words are not SPIR-V. A used descriptor
// whose binding another already holds in its set is moved to a free binding of its own, in spirv
// too: glslang's automatic mapping leaves a resource it finds dead (read only under a
// constant-false branch) at binding 0, while the code still names it.
StageInterface ReadInterface(Spirv& spirv);

// A Vulkan vertex text drawing one triangle over the viewport that writes every input of the
// fragment stage: float ones from the corner's coordinates, integer ones (flat) from the vertex
// index. Throws std::runtime_error for an input it cannot write (an array).
std::string MatchingVertexText(const StageInterface& fragment);

}  // namespace zc::gpucost
