/*
 * Parses a SPIR-V word stream once into a Module that indexes declarations and decorations, and
 * records which ids the function bodies mention. It then walks the module-scope variables in
 * declaration order to describe the stage's location varyings and the descriptors its code uses.
 * ReadInterface builds the Module over the caller's vector, collects Input and Output varyings,
 * then calls ReadDescriptors, which may rewrite Binding literals in that same vector. The Module
 * reads the words only while it is being constructed. MatchingVertexText turns a fragment
 * interface into GLSL for one full-screen triangle.
 */
#include "bench/gpu_cost/SpirvInterface.h"

#include <algorithm>
#include <map>
#include <set>
#include <stdexcept>

namespace zc::gpucost {

namespace {

namespace op {
// Opcodes of the instructions the parser reads. Read's default branch treats every opcode from
// kTypeInt through kTypePointer as a type declaration, so the numeric range between them matters,
// not only the listed values.
constexpr uint32_t kDecorate = 71;
constexpr uint32_t kMemberDecorate = 72;
constexpr uint32_t kTypeInt = 21;
constexpr uint32_t kTypeFloat = 22;
constexpr uint32_t kTypeVector = 23;
constexpr uint32_t kTypeImage = 25;
constexpr uint32_t kTypeSampler = 26;
constexpr uint32_t kTypeSampledImage = 27;
constexpr uint32_t kTypeArray = 28;
constexpr uint32_t kTypeRuntimeArray = 29;
constexpr uint32_t kTypePointer = 32;
constexpr uint32_t kConstant = 43;
constexpr uint32_t kFunction = 54;
constexpr uint32_t kVariable = 59;
}  // namespace op

namespace decoration {
// Decoration kinds, as they appear in a Decorate's second operand or a MemberDecorate's third.
constexpr uint32_t kBlock = 2;
constexpr uint32_t kBufferBlock = 3;
constexpr uint32_t kBuiltIn = 11;
constexpr uint32_t kFlat = 14;
constexpr uint32_t kLocation = 30;
constexpr uint32_t kBinding = 33;
constexpr uint32_t kDescriptorSet = 34;
}  // namespace decoration

namespace storage {
// Storage classes, as stored at index 1 of a Variable's declaration (after its result type).
constexpr uint32_t kInput = 1;
constexpr uint32_t kUniform = 2;
constexpr uint32_t kOutput = 3;
constexpr uint32_t kStorageBuffer = 12;
}  // namespace storage

// The header is magic, version, generator, id bound and schema; instructions start after it.
// kDimBuffer is the image Dim value for buffers, and a Sampled operand of kSampledAsStorage marks
// an image used without a sampler.
constexpr uint32_t kMagic = 0x07230203;
constexpr size_t kHeaderWords = 5;
constexpr uint32_t kDimBuffer = 5;
constexpr uint32_t kSampledAsStorage = 2;

// The module's declarations by result id, with their decorations.
class Module {
 public:
  // Each instruction's first word holds its word count in the high 16 bits and its opcode in the
  // low 16. The first OpFunction is itself read as a declaration (and ignored). Every instruction
  // after it, in every function, is read as code.
  explicit Module(const Spirv& words) : words(words) {
    if (words.size() < kHeaderWords || words[0] != kMagic) throw std::runtime_error("not SPIR-V");
    bool inCode = false;
    for (size_t at = kHeaderWords; at < words.size();) {
      const uint32_t count = words[at] >> 16;
      const uint32_t opcode = words[at] & 0xffff;
      // A zero count would loop forever, and a count running past the end would read out of
      // bounds, so both throw.
      if (count == 0 || at + count > words.size()) throw std::runtime_error("truncated SPIR-V");
      Read(opcode, at + 1, count - 1, inCode);
      inCode = inCode || opcode == op::kFunction;
      at += count;
    }
  }

  // The operands of an id's declaration after its result id.
  uint32_t Operand(uint32_t id, size_t index) const {
    const auto found = declarations.find(id);
    if (found == declarations.end() || index >= found->second.size())
      throw std::runtime_error("SPIR-V id " + std::to_string(id) + " lacks an operand");
    return found->second[index];
  }
  // 0 for an id with no recorded declaration; it equals none of the opcodes the callers compare
  // with, so such an id counts as no known type.
  uint32_t Opcode(uint32_t id) const {
    const auto found = opcodes.find(id);
    return found == opcodes.end() ? 0 : found->second;
  }
  bool Has(uint32_t id, uint32_t what) const { return Decoration(id, what) != nullptr; }
  // Points at the decoration's first literal, 0 when the Decorate had none; null when the id lacks
  // that decoration. A repeated Decorate of one kind keeps the last value.
  const uint32_t* Decoration(uint32_t id, uint32_t what) const {
    const auto found = decorations.find(id);
    if (found == decorations.end()) return nullptr;
    const auto value = found->second.find(what);
    return value == found->second.end() ? nullptr : &value->second;
  }

  // Only module-scope variables: function-local ones come after the first OpFunction and are never
  // recorded.
  std::vector<uint32_t> variables;  // in declaration order
  // Struct types with a member decorated BuiltIn.
  std::set<uint32_t> builtInBlocks;
  // Every word that appears as an operand of any instruction inside a function, result ids and
  // literals included.
  std::set<uint32_t> usedInCode;
  // Index into the words of each id's Binding literal (target, decoration, literal gives first +
  // 2), so ReadDescriptors can rewrite it in place.
  std::map<uint32_t, size_t> bindingWord;

 private:
  // first indexes the word after the opcode word, and count is the number of operand words.
  void Read(uint32_t opcode, size_t first, uint32_t count, bool inCode) {
    const uint32_t* operands = words.data() + first;
    if (inCode) {
      usedInCode.insert(operands, operands + count);
      return;
    }
    switch (opcode) {
      case op::kDecorate:
        if (count < 2) break;
        // Decorate operands are target id, decoration kind, then an optional literal.
        decorations[operands[0]][operands[1]] = count > 2 ? operands[2] : 0;
        if (operands[1] == decoration::kBinding) bindingWord[operands[0]] = first + 2;
        break;
      case op::kMemberDecorate:
        // MemberDecorate operands are struct id, member index, decoration kind.
        if (count > 2 && operands[2] == decoration::kBuiltIn) builtInBlocks.insert(operands[0]);
        break;
      case op::kConstant:
      case op::kVariable:
        // Result type, then the result id.
        if (count < 2) break;
        opcodes[operands[1]] = opcode;
        declarations[operands[1]].assign({operands[0]});
        declarations[operands[1]].insert(declarations[operands[1]].end(), operands + 2,
                                         operands + count);
        if (opcode == op::kVariable) variables.push_back(operands[1]);
        break;
      default:
        // Type instructions put the result id first, so the rest is stored. For example,
        // OpTypeVector %v4 %float 4 stores [%float, 4], making Operand(%v4, 1) equal 4.
        if (opcode >= op::kTypeInt && opcode <= op::kTypePointer && count >= 1) {
          opcodes[operands[0]] = opcode;
          declarations[operands[0]].assign(operands + 1, operands + count);
        }
    }
  }

  // A reference to the caller's vector, which must outlive the Module.
  const Spirv& words;
  std::map<uint32_t, uint32_t> opcodes;
  std::map<uint32_t, std::vector<uint32_t>> declarations;
  // Id, then decoration kind, then its first literal.
  std::map<uint32_t, std::map<uint32_t, uint32_t>> decorations;
};

// A Variable's declaration is [result type, storage class, ...].
uint32_t StorageClass(const Module& module, uint32_t variable) {
  return module.Operand(variable, 1);
}

// The variable's type is a pointer, stored as [storage class, pointee], so index 1 is the pointee.
uint32_t PointeeType(const Module& module, uint32_t variable) {
  return module.Operand(module.Operand(variable, 0), 1);
}

// The element type under any arrays, and how many elements the arrays hold.
uint32_t StripArrays(const Module& module, uint32_t type, uint32_t* count) {
  *count = 1;
  // An array's length is a Constant id whose declaration is [type, value], so Operand(length, 1)
  // is its value. An array of 3 arrays of 2 floats gives count 6 and returns the float type. A
  // runtime array is unwrapped without changing the count.
  for (;;) {
    if (module.Opcode(type) == op::kTypeArray) {
      *count *= module.Operand(module.Operand(type, 1), 1);
    } else if (module.Opcode(type) != op::kTypeRuntimeArray) {
      return type;
    }
    type = module.Operand(type, 0);
  }
}

// Covers a variable decorated BuiltIn itself and a block variable whose struct has BuiltIn
// members.
bool IsBuiltIn(const Module& module, uint32_t variable) {
  return module.Has(variable, decoration::kBuiltIn) ||
         module.builtInBlocks.count(PointeeType(module, variable)) > 0;
}

// A varying's description; false for a type a varying of ours cannot have.
bool DescribeVarying(const Module& module, uint32_t variable, Varying* varying) {
  // A variable without a Location, or a built-in one, is not a varying and is skipped.
  const uint32_t* location = module.Decoration(variable, decoration::kLocation);
  if (!location || IsBuiltIn(module, variable)) return false;
  varying->location = *location;
  uint32_t type = StripArrays(module, PointeeType(module, variable), &varying->count);
  varying->components = 1;
  // A vector is stored as [component type, component count].
  if (module.Opcode(type) == op::kTypeVector) {
    varying->components = module.Operand(type, 1);
    type = module.Operand(type, 0);
  }
  // An Int type is stored as [width, signedness], so a nonzero index 1 means signed. Matrices,
  // structs and booleans reach the throw.
  if (module.Opcode(type) == op::kTypeFloat)
    varying->scalar = Scalar::kFloat;
  else if (module.Opcode(type) == op::kTypeInt)
    varying->scalar = module.Operand(type, 1) ? Scalar::kInt : Scalar::kUint;
  else
    throw std::runtime_error("a varying at location " + std::to_string(*location) +
                             " is neither float nor integer");
  varying->flat = module.Has(variable, decoration::kFlat);
  return true;
}

// Buffers are told apart by storage class before the type is examined. Uniform is a uniform buffer
// unless its block struct is decorated BufferBlock, and StorageBuffer is always a storage buffer.
// type arrives with its arrays already stripped.
bool DescriptorType(const Module& module, uint32_t variable, uint32_t type,
                    VkDescriptorType* descriptor) {
  const uint32_t storageClass = StorageClass(module, variable);
  if (storageClass == storage::kUniform) {
    *descriptor = module.Has(type, decoration::kBufferBlock) ? VK_DESCRIPTOR_TYPE_STORAGE_BUFFER
                                                             : VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER;
    return true;
  }
  if (storageClass == storage::kStorageBuffer) {
    *descriptor = VK_DESCRIPTOR_TYPE_STORAGE_BUFFER;
    return true;
  }
  switch (module.Opcode(type)) {
    // A sampled image is stored as [image type], and an image as [sampled type, dim, depth,
    // arrayed, multisampled, sampled, format], so the nested Operand reads the image's Dim.
    case op::kTypeSampledImage:
      *descriptor = module.Operand(module.Operand(type, 0), 1) == kDimBuffer
                        ? VK_DESCRIPTOR_TYPE_UNIFORM_TEXEL_BUFFER
                        : VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER;
      return true;
    case op::kTypeSampler:
      *descriptor = VK_DESCRIPTOR_TYPE_SAMPLER;
      return true;
    // Index 5 is the image's Sampled operand.
    case op::kTypeImage: {
      const bool buffer = module.Operand(type, 1) == kDimBuffer;
      if (module.Operand(type, 5) == kSampledAsStorage)
        *descriptor =
            buffer ? VK_DESCRIPTOR_TYPE_STORAGE_TEXEL_BUFFER : VK_DESCRIPTOR_TYPE_STORAGE_IMAGE;
      else
        *descriptor =
            buffer ? VK_DESCRIPTOR_TYPE_UNIFORM_TEXEL_BUFFER : VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE;
      return true;
    }
    // Any other type is not a descriptor. An example is a push-constant block, whose storage class
    // is neither Uniform nor StorageBuffer and whose type is a struct.
    default:
      return false;
  }
}

// The set's first binding above every one its variables are decorated with.
uint32_t FreeBinding(const Module& module, uint32_t set) {
  // Counts every module-scope variable in the set, used or not, so a moved descriptor never lands
  // on a binding that a dead resource still holds. Bindings 0 and 3 in set 1 give 4.
  uint32_t free = 0;
  for (const uint32_t variable : module.variables) {
    const uint32_t* inSet = module.Decoration(variable, decoration::kDescriptorSet);
    const uint32_t* binding = module.Decoration(variable, decoration::kBinding);
    if (inSet && binding && *inSet == set) free = std::max(free, *binding + 1);
  }
  return free;
}

// Descriptors keep declaration order. A variable with no DescriptorSet, or one never named inside
// a function, is skipped.
std::vector<Descriptor> ReadDescriptors(const Module& module, Spirv& spirv) {
  std::vector<Descriptor> descriptors;
  std::map<uint32_t, uint32_t> moved;  // free binding by set, once one is taken
  for (const uint32_t variable : module.variables) {
    const uint32_t* set = module.Decoration(variable, decoration::kDescriptorSet);
    if (!set || !module.usedInCode.count(variable)) continue;
    Descriptor descriptor;
    descriptor.set = *set;
    const uint32_t type = StripArrays(module, PointeeType(module, variable), &descriptor.count);
    // Keeps the count at least 1, even when an array length reads 0.
    descriptor.count = std::max(descriptor.count, 1u);
    if (!DescriptorType(module, variable, type, &descriptor.type)) continue;
    const uint32_t* binding = module.Decoration(variable, decoration::kBinding);
    // A variable without a Binding decoration is taken as binding 0.
    descriptor.binding = binding ? *binding : 0;
    // Compares only with descriptors already kept, so the first user of a binding keeps it and
    // later ones move.
    const bool taken = std::any_of(descriptors.begin(), descriptors.end(), [&](const auto& other) {
      return other.set == descriptor.set && other.binding == descriptor.binding;
    });
    if (taken) {
      // The free binding is stored only the first time a set needs one; later moves in that set
      // take consecutive numbers. With bindings 0, 0 and 2 in one set, the second 0 becomes 3, and
      // a further clash becomes 4.
      auto free = moved.try_emplace(descriptor.set, FreeBinding(module, descriptor.set)).first;
      descriptor.binding = free->second++;
      const auto word = module.bindingWord.find(variable);
      // A clashing descriptor with no Binding decoration has no word to rewrite.
      if (word == module.bindingWord.end())
        throw std::runtime_error("a descriptor shares a binding it is not decorated with");
      // Writes into the caller's words, so the module compiled later agrees with the reported
      // binding.
      spirv[word->second] = descriptor.binding;
    }
    descriptors.push_back(descriptor);
  }
  return descriptors;
}

// Rows follow Scalar's order (float, int, uint) and columns are components - 1, so components must
// lie in 1..4; MatchingVertexText checks this before calling.
const char* TypeName(const Varying& varying) {
  static const char* const kNames[3][4] = {{"float", "vec2", "vec3", "vec4"},
                                           {"int", "ivec2", "ivec3", "ivec4"},
                                           {"uint", "uvec2", "uvec3", "uvec4"}};
  return kNames[static_cast<int>(varying.scalar)][varying.components - 1];
}

}  // namespace

// Equal only when every field matches, flat included.
bool Varying::operator==(const Varying& other) const {
  return location == other.location && scalar == other.scalar && components == other.components &&
         count == other.count && flat == other.flat;
}

// Throws from Module for words that are not SPIR-V. Varyings are collected first, in declaration
// order. Descriptors come last, because reading them may rewrite spirv.
StageInterface ReadInterface(Spirv& spirv) {
  const Module module(spirv);
  StageInterface interface;
  for (const uint32_t variable : module.variables) {
    const uint32_t storageClass = StorageClass(module, variable);
    if (storageClass != storage::kInput && storageClass != storage::kOutput) continue;
    Varying varying;
    if (!DescribeVarying(module, variable, &varying)) continue;
    (storageClass == storage::kInput ? interface.inputs : interface.outputs).push_back(varying);
  }
  interface.descriptors = ReadDescriptors(module, spirv);
  return interface;
}

// Each input gets an output named v plus its location, for example v2 for location 2.
std::string MatchingVertexText(const StageInterface& fragment) {
  static const char* const kSwizzles[4] = {"x", "xy", "xyx", "xyxy"};
  std::string declarations;
  std::string writes;
  for (const Varying& input : fragment.inputs) {
    // Rejects arrays and any component count outside 1..4, which TypeName could not index.
    if (input.count != 1 || input.components < 1 || input.components > 4)
      throw std::runtime_error("the fragment stage's input at location " +
                               std::to_string(input.location) + " is an array");
    const std::string name = "v" + std::to_string(input.location);
    const bool isFloat = input.scalar == Scalar::kFloat;
    // Integer outputs are always declared flat, whatever the fragment side says; float outputs
    // copy the fragment input's flat.
    declarations += "layout(location = " + std::to_string(input.location) + ") " +
                    (input.flat || !isFloat ? "flat " : "") + "out " + TypeName(input) + " " +
                    name + ";\n";
    // Floats are built from uv swizzled to the width asked, so a vec3 gets vec3(uv.xyx). Integers
    // take the vertex index through the constructor, for example uvec2(gl_VertexIndex).
    writes += "  " + name + " = " + TypeName(input) + "(" +
              (isFloat ? std::string("uv.") + kSwizzles[input.components - 1] : "gl_VertexIndex") +
              ");\n";
  }
  // For vertices 0, 1 and 2, uv is (0,0), (2,0) and (0,2), giving positions (-1,-1), (3,-1) and
  // (-1,3): one triangle that covers the whole clip square.
  return "#version 450\n" + declarations +
         "void main() {\n"
         "  vec2 uv = vec2((gl_VertexIndex << 1) & 2, gl_VertexIndex & 2);\n"
         "  gl_Position = vec4(uv * 2.0 - 1.0, 0.0, 1.0);\n" +
         writes + "}\n";
}

}  // namespace zc::gpucost
