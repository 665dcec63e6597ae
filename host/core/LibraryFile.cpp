#include "host/core/LibraryFile.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <system_error>
#include <utility>
#include <vector>

namespace zc::host {

namespace {

// The file's bytes, read only where the checks ask: every offset and size a header gives is
// untrusted, and the file itself may be far larger than its headers.
class Bytes {
 public:
  // Copies length bytes at offset into the buffer; false when they cannot be read.
  using Reader = std::function<bool(std::uint64_t offset, std::size_t length, std::uint8_t* into)>;
  Bytes(std::uint64_t size, Reader read) : size(size), read(std::move(read)) {}

  // Whether [offset, offset + length) lies inside, without computing a sum that could wrap.
  bool Holds(std::uint64_t offset, std::uint64_t length) const {
    return offset <= size && length <= size - offset;
  }

  // The little-endian number of width bytes at offset; empty when it does not fit. A read that
  // fails gives zero and is remembered, for the caller to refuse the file.
  std::optional<std::uint64_t> Number(std::uint64_t offset, int width) const {
    if (!Holds(offset, static_cast<std::uint64_t>(width))) return std::nullopt;
    std::uint8_t bytes[8] = {};
    if (!read(offset, static_cast<std::size_t>(width), bytes)) {
      failed = true;
      return 0;
    }
    std::uint64_t value = 0;
    for (int i = width - 1; i >= 0; --i) value = value << 8 | bytes[i];
    return value;
  }

  bool StartsWith(const char* text, std::size_t length) const {
    for (std::size_t i = 0; i < length; ++i)
      if (Number(i, 1) != static_cast<std::uint8_t>(text[i])) return false;
    return true;
  }

  std::uint64_t Size() const { return size; }
  bool Failed() const { return failed; }

 private:
  std::uint64_t size;
  Reader read;
  mutable bool failed = false;
};

Bytes InMemory(const std::uint8_t* data, std::size_t size) {
  return Bytes(size, [data](std::uint64_t offset, std::size_t length, std::uint8_t* into) {
    std::copy(data + offset, data + offset + length, into);
    return true;
  });
}

constexpr char kElfMagic[] = {0x7f, 'E', 'L', 'F'};
constexpr char kPeMagic[] = {'M', 'Z'};

std::string PastTheEnd(const std::string& what, std::uint64_t size) {
  return "is cut short or damaged: " + what + " past its end (" + std::to_string(size) +
         " bytes; still being written?)";
}

std::string ForAnotherProcessor(const char* format, std::uint64_t machine) {
  return "is built for another processor (" + std::string(format) + " machine " +
         std::to_string(machine) + "), not x86-64";
}

// ELF64 offsets and values the checks read.
namespace elf {
constexpr std::uint64_t kHeaderSize = 64;
constexpr std::uint64_t kClass = 4, kData = 5, kType = 16, kMachine = 18, kProgramHeaders = 32,
                        kProgramHeaderSize = 54, kProgramHeaderCount = 56;
constexpr std::uint64_t kSegmentOffset = 8, kSegmentFileSize = 32;
constexpr std::uint64_t kClass64 = 2, kLittleEndian = 1, kShared = 3, kExecutable = 2, kX86_64 = 62,
                        kProgramHeaderBytes = 56, kManyHeaders = 0xffff;
}  // namespace elf

// PE32+ offsets and values the checks read.
namespace pe {
constexpr std::uint64_t kHeaderAt = 0x3c, kCoffSize = 24, kSectionSize = 40;
constexpr std::uint64_t kMachine = 4, kSectionCount = 6, kOptionalSize = 20, kCharacteristics = 22;
constexpr std::uint64_t kOptionalMagic = 0, kHeadersSize = 60, kSectionRawSize = 16,
                        kSectionRawAt = 20;
constexpr std::uint64_t kAmd64 = 0x8664, kDll = 0x2000, kPe32Plus = 0x20b;
}  // namespace pe

// Where an entry of a header table gives the stretch of the file it stands for.
struct Stretch {
  const char* what;  // "segment"
  std::uint64_t entrySize;
  std::uint64_t offsetAt;
  std::uint64_t sizeAt;
  int width;
};

// The first entry of the table whose stretch does not lie inside the file, if any.
std::string StretchesProblem(const Bytes& file, std::uint64_t table, std::uint64_t count,
                             const Stretch& stretch) {
  for (std::uint64_t index = 0; index < count; ++index) {
    const std::uint64_t entry = table + index * stretch.entrySize;
    const std::optional<std::uint64_t> offset =
        file.Number(entry + stretch.offsetAt, stretch.width);
    const std::optional<std::uint64_t> length = file.Number(entry + stretch.sizeAt, stretch.width);
    if (!offset || !length || !file.Holds(*offset, *length))
      return PastTheEnd(std::string(stretch.what) + " " + std::to_string(index + 1) + " of " +
                            std::to_string(count) + " lies",
                        file.Size());
  }
  return "";
}

std::string ElfProblem(const Bytes& file) {
  const std::uint64_t size = file.Size();
  if (!file.StartsWith(kElfMagic, 4))
    return file.StartsWith(kPeMagic, 2)
               ? "is built for Windows; zc-host on Linux loads ELF shared libraries (.so)"
               : "is not a library: it has no ELF header";
  if (!file.Holds(0, elf::kHeaderSize)) return PastTheEnd("its header lies", size);
  if (*file.Number(elf::kClass, 1) != elf::kClass64 ||
      *file.Number(elf::kData, 1) != elf::kLittleEndian)
    return "is not a 64-bit little-endian library; zc-host loads x86-64 ones";
  const std::uint64_t type = *file.Number(elf::kType, 2);
  if (type == elf::kExecutable) return "is a program, not a shared library";
  if (type != elf::kShared)
    return "is not a shared library (ELF type " + std::to_string(type) + ")";
  const std::uint64_t machine = *file.Number(elf::kMachine, 2);
  if (machine != elf::kX86_64) return ForAnotherProcessor("ELF", machine);
  const std::uint64_t table = *file.Number(elf::kProgramHeaders, 8);
  const std::uint64_t count = *file.Number(elf::kProgramHeaderCount, 2);
  if (*file.Number(elf::kProgramHeaderSize, 2) != elf::kProgramHeaderBytes || count == 0 ||
      count == elf::kManyHeaders)
    return "has a damaged header: no program headers of the ELF64 kind";
  if (!file.Holds(table, count * elf::kProgramHeaderBytes))
    return PastTheEnd("its program headers lie", size);
  return StretchesProblem(
      file, table, count,
      {"segment", elf::kProgramHeaderBytes, elf::kSegmentOffset, elf::kSegmentFileSize, 8});
}

std::string PeProblem(const Bytes& file) {
  const std::uint64_t size = file.Size();
  if (!file.StartsWith(kPeMagic, 2))
    return file.StartsWith(kElfMagic, 4) ? "is built for Linux; zc-host on Windows loads DLLs"
                                         : "is not a library: it has no PE header";
  const std::optional<std::uint64_t> coff = file.Number(pe::kHeaderAt, 4);
  if (!coff || !file.Holds(*coff, pe::kCoffSize)) return PastTheEnd("its PE header lies", size);
  if (*file.Number(*coff, 4) != 0x4550)  // "PE\0\0"
    return "has a damaged header: no PE signature";
  const std::uint64_t machine = *file.Number(*coff + pe::kMachine, 2);
  if (machine != pe::kAmd64) return ForAnotherProcessor("PE", machine);
  if ((*file.Number(*coff + pe::kCharacteristics, 2) & pe::kDll) == 0)
    return "is a program, not a DLL";
  const std::uint64_t optional = *coff + pe::kCoffSize;
  const std::uint64_t optionalSize = *file.Number(*coff + pe::kOptionalSize, 2);
  if (optionalSize < pe::kHeadersSize + 4)
    return "has a damaged header: its optional header is too small";
  if (!file.Holds(optional, optionalSize)) return PastTheEnd("its optional header lies", size);
  if (*file.Number(optional + pe::kOptionalMagic, 2) != pe::kPe32Plus)
    return "is not a 64-bit library; zc-host loads x86-64 ones";
  if (!file.Holds(0, *file.Number(optional + pe::kHeadersSize, 4)))
    return PastTheEnd("its headers lie", size);
  const std::uint64_t table = optional + optionalSize;
  const std::uint64_t count = *file.Number(*coff + pe::kSectionCount, 2);
  if (!file.Holds(table, count * pe::kSectionSize))
    return PastTheEnd("its section table lies", size);
  return StretchesProblem(file, table, count,
                          {"section", pe::kSectionSize, pe::kSectionRawAt, pe::kSectionRawSize, 4});
}

// How many bytes of printable text start at the offset: a printable ASCII character or a whole
// UTF-8 sequence beyond ASCII (names in other scripts stay readable); 0 for anything else.
std::size_t Utf8Length(std::string_view text, std::size_t at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  if (lead < 0x80) return lead >= 0x20 && lead < 0x7f ? 1 : 0;
  const std::size_t length = lead >= 0xc2 && lead <= 0xdf   ? 2
                             : lead >= 0xe0 && lead <= 0xef ? 3
                             : lead >= 0xf0 && lead <= 0xf4 ? 4
                                                            : 0;
  if (length == 0 || text.size() - at < length) return 0;
  for (std::size_t i = 1; i < length; ++i)
    if ((static_cast<unsigned char>(text[at + i]) & 0xc0) != 0x80) return 0;
  return length;
}

// The file's own bytes, read as the checks ask for them, never more than its headers.
std::string FileProblem(std::ifstream& in, std::uint64_t size) {
  const Bytes file(size, [&in](std::uint64_t offset, std::size_t length, std::uint8_t* into) {
    in.clear();
    in.seekg(static_cast<std::streamoff>(offset));
    in.read(reinterpret_cast<char*>(into), static_cast<std::streamsize>(length));
    return in.gcount() == static_cast<std::streamsize>(length);
  });
#ifdef _WIN32
  const std::string problem = PeProblem(file);
#else
  const std::string problem = ElfProblem(file);
#endif
  return file.Failed() ? "cannot be read" : problem;
}

}  // namespace

std::string ElfLibraryProblem(const std::uint8_t* bytes, std::size_t size) {
  return ElfProblem(InMemory(bytes, size));
}

std::string PeLibraryProblem(const std::uint8_t* bytes, std::size_t size) {
  return PeProblem(InMemory(bytes, size));
}

std::string LibraryFileProblem(const std::string& path) {
  const std::string cannot = "cannot open " + path + ": ";
  std::error_code fault;
  const std::filesystem::file_status status = std::filesystem::status(path, fault);
  if (!std::filesystem::exists(status)) return cannot + "there is no such file";
  if (std::filesystem::is_directory(status)) return cannot + "it is a folder, not a library file";
  // A device or a pipe may never end, and the loader maps only regular files.
  if (!std::filesystem::is_regular_file(status))
    return cannot + "it is a device or a pipe, not a library file";
  const std::uintmax_t size = std::filesystem::file_size(path, fault);
  std::ifstream in(path, std::ios::binary);
  if (fault || !in.is_open()) return cannot + "it cannot be read";
  const std::string problem = FileProblem(in, size);
  return problem.empty() ? "" : cannot + "it " + problem;
}

std::string LoaderMessage(std::string_view said, std::size_t limit) {
  // Each piece is shown whole: a character, a UTF-8 sequence or a byte's \xNN.
  std::vector<std::string> pieces;
  for (std::size_t at = 0; at < said.size();) {
    const std::size_t text = Utf8Length(said, at);
    if (text > 0) {
      pieces.emplace_back(said.substr(at, text));
      at += text;
      continue;
    }
    static constexpr char kHex[] = "0123456789abcdef";
    const auto byte = static_cast<unsigned char>(said[at++]);
    pieces.push_back({'\\', 'x', kHex[byte >> 4], kHex[byte & 15]});
  }
  // The loader's reason comes last ("...: File name too long"): a long message keeps a third of
  // its start and the rest of the room for its end.
  std::string head, tail;
  std::size_t first = 0, last = pieces.size();
  while (first < last && head.size() + pieces[first].size() <= limit / 3) head += pieces[first++];
  while (first < last && tail.size() + pieces[last - 1].size() <= limit - limit / 3)
    tail.insert(0, pieces[--last]);
  return first == last ? head + tail : head + "..." + tail;
}

}  // namespace zc::host
