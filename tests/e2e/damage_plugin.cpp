// Writes a copy of a plugin library damaged where its headers' check cannot see: every segment
// still lies inside the file, but the loader, or the code it runs, crashes on it.
//   zc_damage_plugin <kind> <plugin.so|plugin.dll> <damaged copy>
// Kinds, for an ELF shared library:
//   dynamic-outside  the DYNAMIC segment's address moved outside every loaded segment
//   far-tables       the dynamic section's string, symbol and hash tables pointing far away
//   ff-dynamic       the dynamic section filled with 0xff
//   ff-symbols       the dynamic symbol and string tables filled with 0xff
//   zero-code        the executable segment's bytes zeroed
// and for a Windows DLL:
//   pe-null-write    plugMain starting with a write to address 0
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// ELF64 numbers this tool reads and writes.
constexpr std::uint32_t kLoad = 1, kDynamic = 2, kExecutable = 1, kDynamicSymbols = 11;
constexpr std::int64_t kStrtab = 5, kSymtab = 6, kHash = 4, kGnuHash = 0x6ffffef5;
constexpr std::uint64_t kFarAway = 0x400000000000;

template <typename T>
T Get(const Bytes& file, std::uint64_t at) {
  if (at > file.size() || sizeof(T) > file.size() - at) throw std::runtime_error("not an ELF64");
  T value;
  std::memcpy(&value, &file[at], sizeof value);
  return value;
}

void Fill(Bytes& file, std::uint64_t at, std::uint64_t size, std::uint8_t value) {
  if (at > file.size() || size > file.size() - at) throw std::runtime_error("not an ELF64");
  std::memset(&file[at], value, size);
}

template <typename T>
void Set(Bytes& file, std::uint64_t at, T value) {
  Fill(file, at, sizeof value, 0);
  std::memcpy(&file[at], &value, sizeof value);
}

struct Segment {
  std::uint64_t header;  // where its program header lies
  std::uint32_t type;
  std::uint32_t flags;
  std::uint64_t offset;
  std::uint64_t address;
  std::uint64_t fileSize;
  std::uint64_t memorySize;
};

std::vector<Segment> Segments(const Bytes& file) {
  std::vector<Segment> segments;
  const auto table = Get<std::uint64_t>(file, 32);
  const auto count = Get<std::uint16_t>(file, 56);
  for (std::uint64_t index = 0; index < count; ++index) {
    const std::uint64_t at = table + 56 * index;
    segments.push_back({at, Get<std::uint32_t>(file, at), Get<std::uint32_t>(file, at + 4),
                        Get<std::uint64_t>(file, at + 8), Get<std::uint64_t>(file, at + 16),
                        Get<std::uint64_t>(file, at + 32), Get<std::uint64_t>(file, at + 40)});
  }
  return segments;
}

Segment Only(const Bytes& file, const std::function<bool(const Segment&)>& which) {
  for (const Segment& segment : Segments(file))
    if (which(segment)) return segment;
  throw std::runtime_error("no such segment");
}

Segment DynamicSegment(const Bytes& file) {
  return Only(file, [](const Segment& segment) { return segment.type == kDynamic; });
}

void MoveDynamicOutside(Bytes& file) {
  std::uint64_t end = 0;
  for (const Segment& segment : Segments(file))
    if (segment.type == kLoad) end = std::max(end, segment.address + segment.memorySize);
  Set<std::uint64_t>(file, DynamicSegment(file).header + 16, end + kFarAway);
}

void PointTablesFarAway(Bytes& file) {
  const Segment dynamic = DynamicSegment(file);
  for (std::uint64_t at = dynamic.offset; at + 16 <= dynamic.offset + dynamic.fileSize; at += 16) {
    const auto tag = Get<std::int64_t>(file, at);
    if (tag == kStrtab || tag == kSymtab || tag == kHash || tag == kGnuHash)
      Set<std::uint64_t>(file, at + 8, Get<std::uint64_t>(file, at + 8) + kFarAway);
  }
}

void FillDynamic(Bytes& file) {
  const Segment dynamic = DynamicSegment(file);
  Fill(file, dynamic.offset, dynamic.fileSize, 0xff);
}

// The symbol table is found by its section header, its strings by the section it links to.
void FillSymbols(Bytes& file) {
  const auto table = Get<std::uint64_t>(file, 40);
  const auto count = Get<std::uint16_t>(file, 60);
  auto section = [&](std::uint64_t index) { return table + 64 * index; };
  for (std::uint64_t index = 0; index < count; ++index) {
    if (Get<std::uint32_t>(file, section(index) + 4) != kDynamicSymbols) continue;
    const std::uint64_t strings = section(Get<std::uint32_t>(file, section(index) + 40));
    for (std::uint64_t header : {section(index), strings})
      Fill(file, Get<std::uint64_t>(file, header + 24), Get<std::uint64_t>(file, header + 32),
           0xff);
    return;
  }
  throw std::runtime_error("no dynamic symbol table");
}

void ZeroCode(Bytes& file) {
  const Segment code = Only(file, [](const Segment& segment) {
    return segment.type == kLoad && (segment.flags & kExecutable) != 0;
  });
  Fill(file, code.offset, code.fileSize, 0);
}

// Every instruction a jump to itself: whatever code the loader or a host runs first never ends.
void SpinCode(Bytes& file) {
  const Segment code = Only(file, [](const Segment& segment) {
    return segment.type == kLoad && (segment.flags & kExecutable) != 0;
  });
  for (std::uint64_t at = code.offset & ~std::uint64_t{1}; at + 1 < code.offset + code.fileSize;
       at += 2) {
    file[at] = 0xeb;
    file[at + 1] = 0xfe;
  }
}

// Where a PE image's address lies in the file, by its section table.
std::uint64_t PeFileOffset(const Bytes& file, std::uint32_t address) {
  const auto header = Get<std::uint32_t>(file, 0x3c);
  const auto sections = Get<std::uint16_t>(file, header + 6);
  const std::uint64_t table = header + 24 + Get<std::uint16_t>(file, header + 20);
  for (std::uint64_t index = 0; index < sections; ++index) {
    const std::uint64_t at = table + 40 * index;
    const auto start = Get<std::uint32_t>(file, at + 12);
    if (address >= start && address - start < Get<std::uint32_t>(file, at + 16))
      return Get<std::uint32_t>(file, at + 20) + (address - start);
  }
  throw std::runtime_error("an address outside every section");
}

// The address of the exported function of this name.
std::uint32_t PeExport(const Bytes& file, const std::string& name) {
  const auto header = Get<std::uint32_t>(file, 0x3c);
  const std::uint64_t exports = PeFileOffset(file, Get<std::uint32_t>(file, header + 24 + 112));
  const auto count = Get<std::uint32_t>(file, exports + 24);
  const std::uint64_t functions = PeFileOffset(file, Get<std::uint32_t>(file, exports + 28));
  const std::uint64_t names = PeFileOffset(file, Get<std::uint32_t>(file, exports + 32));
  const std::uint64_t ordinals = PeFileOffset(file, Get<std::uint32_t>(file, exports + 36));
  for (std::uint64_t index = 0; index < count; ++index) {
    const std::uint64_t text = PeFileOffset(file, Get<std::uint32_t>(file, names + 4 * index));
    if (name != reinterpret_cast<const char*>(&file.at(text))) continue;
    return Get<std::uint32_t>(file, functions + 4 * Get<std::uint16_t>(file, ordinals + 2 * index));
  }
  throw std::runtime_error("no export " + name);
}

void NullWriteInPlugMain(Bytes& file) {
  const std::uint64_t code = PeFileOffset(file, PeExport(file, "plugMain"));
  const std::uint8_t write[] = {0x89, 0x04, 0x25, 0, 0, 0, 0};  // mov [0], eax
  Fill(file, code, sizeof write, 0);
  std::copy(std::begin(write), std::end(write), file.begin() + static_cast<std::ptrdiff_t>(code));
}

const std::map<std::string, std::function<void(Bytes&)>> kKinds = {
    {"dynamic-outside", MoveDynamicOutside},
    {"far-tables", PointTablesFarAway},
    {"ff-dynamic", FillDynamic},
    {"ff-symbols", FillSymbols},
    {"zero-code", ZeroCode},
    {"spin-code", SpinCode},
    {"pe-null-write", NullWriteInPlugMain}};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4 || kKinds.count(argv[1]) == 0) {
    std::cerr << "usage: zc_damage_plugin dynamic-outside|far-tables|ff-dynamic|ff-symbols|"
                 "zero-code|pe-null-write <plugin> <damaged copy>\n";
    return 2;
  }
  try {
    std::ifstream in(argv[2], std::ios::binary);
    Bytes file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in.is_open() || file.size() < 64)
      throw std::runtime_error("cannot read " + std::string(argv[2]));
    kKinds.at(argv[1])(file);
    std::ofstream out(argv[3], std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(file.data()),
              static_cast<std::streamsize>(file.size()));
    if (!out) throw std::runtime_error("cannot write " + std::string(argv[3]));
  } catch (const std::exception& fault) {
    std::cerr << "zc_damage_plugin: " << fault.what() << '\n';
    return 1;
  }
  return 0;
}
