/*
 * Builds minimal ELF and PE images in memory, changes one field or the length per case, and checks
 * that ElfLibraryProblem or PeLibraryProblem gives an empty message for an accepted file, or one
 * containing the expected phrase. A sweep over every shorter prefix must be refused. The
 * file-level LibraryFileProblem is tested on disk, where it prefixes its message with the path,
 * and it turns away a device or a FIFO. Last, LoaderMessage must escape unprintable bytes and
 * shorten long text.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "host/core/LibraryFile.h"

namespace zc::host {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Writes value low byte first across width bytes. For example, 0x4550 over 4 bytes becomes 0x50,
// 0x45, 0, 0. bytes.at throws std::out_of_range if a case writes past the buffer.
void Put(Bytes& bytes, std::size_t at, std::uint64_t value, int width) {
  for (int i = 0; i < width; ++i) bytes.at(at + i) = static_cast<std::uint8_t>(value >> (8 * i));
}

// A 64-bit x86-64 ELF shared library as the loader reads it: the header, two program headers
// and the bytes of their segments.
constexpr std::size_t kElfSegmentTable = 64, kElfSegments = 2, kElfSize = 400;
// The two program headers sit at 64 and 120, 56 bytes apart. Their segments start at 200 and 300
// and are 100 bytes each, so the second ends exactly at kElfSize 400.
Bytes SmallElf() {
  Bytes elf(kElfSize, 0);
  // Bytes 4 and 5 of this identification are the ones the 32-bit and big-endian cases change.
  const char ident[] = {0x7f, 'E', 'L', 'F', 2, 1, 1};
  for (std::size_t i = 0; i < sizeof ident; ++i) elf[i] = static_cast<std::uint8_t>(ident[i]);
  Put(elf, 16, 3, 2);                 // shared object
  Put(elf, 18, 62, 2);                // x86-64
  Put(elf, 32, kElfSegmentTable, 8);  // program headers
  Put(elf, 54, 56, 2);
  Put(elf, 56, kElfSegments, 2);
  for (std::size_t index = 0; index < kElfSegments; ++index) {
    const std::size_t header = kElfSegmentTable + 56 * index;
    Put(elf, header, 1, 4);                      // a loaded segment
    Put(elf, header + 8, 200 + 100 * index, 8);  // its offset in the file
    Put(elf, header + 32, 100, 8);               // its size in the file
  }
  return elf;
}

// Offset of program header index; fields at +8 (file offset) and +32 (file size) are the ones the
// cases rewrite.
std::size_t ElfSegment(std::size_t index) {
  return kElfSegmentTable + 56 * index;
}

// A PE32+ DLL for x86-64: the DOS stub's pointer, the COFF and optional headers, two sections.
constexpr std::size_t kPe = 0x40, kOptional = kPe + 24, kSections = kOptional + 240,
                      kPeSize = 0x380;
// Section headers are 40 bytes apart from kSections; +16 holds the size and +20 the offset in the
// file. The first covers 0x200..0x300 and the second 0x300..0x380, ending exactly at kPeSize, just
// past the 0x200 bytes of headers.
Bytes SmallPe() {
  Bytes pe(kPeSize, 0);
  pe[0] = 'M';
  pe[1] = 'Z';
  Put(pe, 0x3c, kPe, 4);
  Put(pe, kPe, 0x4550, 4);            // "PE\0\0"
  Put(pe, kPe + 4, 0x8664, 2);        // x86-64
  Put(pe, kPe + 6, 2, 2);             // sections
  Put(pe, kPe + 20, 240, 2);          // optional header size
  Put(pe, kPe + 22, 0x2022, 2);       // a DLL, an executable image
  Put(pe, kOptional, 0x20b, 2);       // PE32+
  Put(pe, kOptional + 60, 0x200, 4);  // size of the headers
  Put(pe, kSections + 16, 0x100, 4);
  Put(pe, kSections + 20, 0x200, 4);
  Put(pe, kSections + 40 + 16, 0x80, 4);
  Put(pe, kSections + 40 + 20, 0x300, 4);
  return pe;
}

// change rewrites a fresh copy of the base image, so the cases do not affect one another.
struct Case {
  const char* what;
  std::function<void(Bytes&)> change;
  const char* problem;  // a part of the phrase; empty when the file is accepted
};

// All bits set, so adding even a small size to it as an offset wraps around 64 bits.
constexpr std::uint64_t kHuge = ~std::uint64_t{0};

// The case's bytes are held in a buffer of exactly their size, so a read past the end is caught
// by AddressSanitizer where the suite is built with it.
void Expect(const Case& test, Bytes bytes, std::string (*check)(const std::uint8_t*, std::size_t)) {
  test.change(bytes);
  // resize and clear keep the old capacity, so the changed vector may still own bytes beyond its
  // size; the copy does not carry them over.
  const Bytes exact(bytes.begin(), bytes.end());
  const std::string problem = check(exact.data(), exact.size());
  // A non-empty problem is matched as a substring, so each case names only the part of the message
  // it is about.
  if (std::string(test.problem).empty())
    EXPECT_EQ(problem, "") << test.what;
  else
    EXPECT_NE(problem.find(test.problem), std::string::npos)
        << test.what << ": \"" << problem << "\" lacks \"" << test.problem << '"';
}

TEST(LibraryFileTest, ElfHeadersAreCheckedAgainstTheFile) {
  const Case cases[] = {
      {"a sound library", [](Bytes&) {}, ""},
      {"an empty segment at the very end",
       [](Bytes& b) {
         // The second segment starts at the file's end with size 0; it covers no byte and must be
         // accepted.
         Put(b, ElfSegment(1) + 8, kElfSize, 8);
         Put(b, ElfSegment(1) + 32, 0, 8);
       },
       ""},
      {"no bytes", [](Bytes& b) { b.clear(); }, "has no ELF header"},
      {"text",
       [](Bytes& b) {
         // Six bytes of text: shorter than the identification and without its leading bytes.
         b.assign({'h', 'a', 'l', 'f', ' ', 'a'});
       },
       "has no ELF header"},
      {"a Windows DLL", [](Bytes& b) { b = SmallPe(); }, "is built for Windows"},
      {"a header cut short", [](Bytes& b) { b.resize(40); }, "its header lies past its end (40"},
      {"program headers cut short", [](Bytes& b) { b.resize(kElfSegmentTable + 60); },
       "its program headers lie past its end"},
      {"the last segment cut short", [](Bytes& b) { b.resize(kElfSize - 1); },
       "segment 2 of 2 lies past its end (399 bytes"},
      {"32-bit", [](Bytes& b) { b[4] = 1; }, "not a 64-bit little-endian"},
      {"big-endian", [](Bytes& b) { b[5] = 2; }, "not a 64-bit little-endian"},
      {"an executable", [](Bytes& b) { Put(b, 16, 2, 2); }, "is a program, not a shared library"},
      {"an object file", [](Bytes& b) { Put(b, 16, 1, 2); }, "not a shared library (ELF type 1)"},
      {"for another processor", [](Bytes& b) { Put(b, 18, 183, 2); },
       "another processor (ELF machine 183), not x86-64"},
      {"program headers of another size", [](Bytes& b) { Put(b, 54, 32, 2); }, "damaged header"},
      {"no program headers", [](Bytes& b) { Put(b, 56, 0, 2); }, "damaged header"},
      {"the count kept elsewhere", [](Bytes& b) { Put(b, 56, 0xffff, 2); }, "damaged header"},
      {"program headers past the end", [](Bytes& b) { Put(b, 32, kElfSize, 8); },
       "its program headers lie past"},
      {"program headers at an offset that wraps", [](Bytes& b) { Put(b, 32, kHuge - 8, 8); },
       "its program headers lie past"},
      {"a segment past the end", [](Bytes& b) { Put(b, ElfSegment(0) + 8, kElfSize + 1, 8); },
       "segment 1 of 2 lies past"},
      {"a segment whose offset and size wrap",
       [](Bytes& b) {
         // Offset ~0 plus size 2 is 1 modulo 2^64, a position inside the file, yet the segment
         // must still be refused.
         Put(b, ElfSegment(1) + 8, kHuge, 8);
         Put(b, ElfSegment(1) + 32, 2, 8);
       },
       "segment 2 of 2 lies past"},
      {"a segment of a huge size", [](Bytes& b) { Put(b, ElfSegment(0) + 32, kHuge, 8); },
       "segment 1 of 2 lies past"},
  };
  // Each case starts from a freshly built SmallElf.
  for (const Case& test : cases) Expect(test, SmallElf(), ElfLibraryProblem);
}

TEST(LibraryFileTest, PeHeadersAreCheckedAgainstTheFile) {
  const Case cases[] = {
      {"a sound DLL", [](Bytes&) {}, ""},
      {"a section with no bytes in the file",
       [](Bytes& b) {
         // A section of size 0 at offset 0 occupies nothing and must be accepted.
         Put(b, kSections + 16, 0, 4);
         Put(b, kSections + 20, 0, 4);
       },
       ""},
      {"no bytes", [](Bytes& b) { b.clear(); }, "has no PE header"},
      {"a Linux library", [](Bytes& b) { b = SmallElf(); }, "is built for Linux"},
      {"the header's pointer cut short", [](Bytes& b) { b.resize(0x3e); },
       "its PE header lies past its end"},
      {"a header pointer past the end", [](Bytes& b) { Put(b, 0x3c, 0xffffffff, 4); },
       "its PE header lies past"},
      {"no signature", [](Bytes& b) { b[kPe] = 'X'; }, "no PE signature"},
      {"for another processor", [](Bytes& b) { Put(b, kPe + 4, 0x14c, 2); },
       "another processor (PE machine 332), not x86-64"},
      {"a program", [](Bytes& b) { Put(b, kPe + 22, 0x0022, 2); }, "is a program, not a DLL"},
      {"a small optional header", [](Bytes& b) { Put(b, kPe + 20, 16, 2); }, "too small"},
      {"an optional header past the end", [](Bytes& b) { Put(b, kPe + 20, 0xffff, 2); },
       "its optional header lies past"},
      {"32-bit", [](Bytes& b) { Put(b, kOptional, 0x10b, 2); }, "not a 64-bit library"},
      {"headers larger than the file", [](Bytes& b) { Put(b, kOptional + 60, 0xffffffff, 4); },
       "its headers lie past"},
      {"headers cut short", [](Bytes& b) { b.resize(0x1f0); }, "its headers lie past"},
      {"a section table past the end", [](Bytes& b) { Put(b, kPe + 6, 0xffff, 2); },
       "its section table lies past"},
      {"the last section cut short", [](Bytes& b) { b.resize(kPeSize - 1); },
       "section 2 of 2 lies past its end (895 bytes"},
      {"a section at the largest offset and size",
       [](Bytes& b) {
         // The largest 32-bit values for both size and offset, far beyond the 0x380-byte file.
         Put(b, kSections + 16, 0xffffffff, 4);
         Put(b, kSections + 20, 0xffffffff, 4);
       },
       "section 1 of 2 lies past"},
  };
  for (const Case& test : cases) Expect(test, SmallPe(), PeLibraryProblem);
}

// Wherever a writer stops, the part written so far is refused and nothing past it is read.
TEST(LibraryFileTest, EveryShorterPartOfALibraryIsRefused) {
  // Pairs each sound image with its checker, so one loop covers both formats.
  const std::pair<Bytes, std::string (*)(const std::uint8_t*, std::size_t)> formats[] = {
      {SmallElf(), ElfLibraryProblem}, {SmallPe(), PeLibraryProblem}};
  for (const auto& [whole, check] : formats) {
    // The whole image must pass first, so each refusal below comes from shortening alone.
    ASSERT_EQ(check(whole.data(), whole.size()), "");
    for (std::size_t size = 0; size < whole.size(); ++size) {
      // Every prefix from 0 bytes up to one short of the whole, held in exactly that many bytes,
      // so any read past it leaves the allocation.
      const Bytes part(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(size));
      EXPECT_NE(check(part.data(), part.size()), "") << size << " of " << whole.size();
    }
  }
}

// The file is read where the checks look, and says what its bytes in memory say.
TEST(LibraryFileTest, AFileIsCheckedAsItsBytesAre) {
  // In the gtest temporary directory; the file is rewritten by each case and removed at the end.
  const std::filesystem::path path =
      std::filesystem::path(::testing::TempDir()) / "library_file_test_small.so";
  const Case cases[] = {
      {"a sound library", [](Bytes&) {}, ""},
      {"the last segment cut short", [](Bytes& b) { b.resize(kElfSize - 1); },
       "segment 2 of 2 lies past its end (399 bytes"},
      {"program headers past the end", [](Bytes& b) { Put(b, 32, kElfSize, 8); },
       "its program headers lie past"},
      {"text", [](Bytes& b) { b.assign(5000, 'x'); }, "has no ELF header"},
  };
  for (const Case& test : cases) {
    Bytes bytes = SmallElf();
    test.change(bytes);
    // The temporary stream is closed at the end of this statement, so the bytes are on disk before
    // LibraryFileProblem reads them.
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    const std::string problem = LibraryFileProblem(path.string());
    if (std::string(test.problem).empty()) {
      EXPECT_EQ(problem, "") << test.what;
      continue;
    }
    // rfind with position 0 returns 0 only when the message begins with this exact prefix.
    EXPECT_EQ(problem.rfind("cannot open " + path.string() + ": it ", 0), 0u) << problem;
    EXPECT_NE(problem.find(test.problem), std::string::npos) << test.what << ": " << problem;
  }
  std::filesystem::remove(path);
}

// A device or a pipe may never end: such a file is refused before it is opened.
TEST(LibraryFileTest, ADeviceOrAPipeIsRefusedUnread) {
  const std::filesystem::path pipe =
      std::filesystem::path(::testing::TempDir()) / "library_file_test_pipe.so";
  // Removes a FIFO left from an earlier run, because mkfifo fails when the path exists.
  std::filesystem::remove(pipe);
  // A FIFO readable and writable by the owner only.
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  // /dev/zero is a character device that never reaches an end; both paths must give this exact
  // message.
  for (const std::string& path : {std::string("/dev/zero"), pipe.string()})
    EXPECT_EQ(LibraryFileProblem(path),
              "cannot open " + path + ": it is a device or a pipe, not a library file");
  std::filesystem::remove(pipe);
}

// count copies of the four characters \xff, the form expected for a byte that is shown escaped.
std::string Escapes(std::size_t count) {
  std::string escapes;
  for (std::size_t i = 0; i < count; ++i) escapes += "\\xff";
  return escapes;
}

TEST(LibraryFileTest, TheLoadersMessageIsPrintableAndShort) {
  // 52 characters, so the kept tail holds (200 − 52) / 4 = 37 escapes of four characters, 148 plus
  // 52 making 200.
  const std::string reason = ": cannot open shared object file: File name too long";
  const struct {
    std::string said;
    std::string shown;
  } cases[] = {
      {"libGLEW.so.2.2: cannot open shared object file: No such file or directory",
       "libGLEW.so.2.2: cannot open shared object file: No such file or directory"},
      {"Vid\xc3\xa9os/\xe6\x98\xa0.so: bad", "Vid\xc3\xa9os/\xe6\x98\xa0.so: bad"},
      {std::string("a\tb\nc\x7f\0d\xc3", 9), "a\\x09b\\x0ac\\x7f\\x00d\\xc3"},
      // A third of the room for the start, the rest for the end, escapes kept whole.
      {std::string(9000, '\xff') + reason,
       Escapes(25) + "..." + Escapes((200 - reason.size()) / 4) + reason},
  };
  // In order: plain ASCII unchanged, valid UTF-8 unchanged, control bytes, DEL, NUL and a lone
  // 0xc3 escaped (the length 9 keeps the NUL in the string), and a long run shortened to 25
  // escapes, "...", and the tail.
  for (const auto& test : cases) EXPECT_EQ(LoaderMessage(test.said), test.shown);
}

}  // namespace
}  // namespace zc::host
