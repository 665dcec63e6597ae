// A library file checked against its own headers before the system's loader maps it: the loader
// trusts them, and a file cut short (a linker half-way through writing it) kills the process
// when a segment mapped past its end is touched.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace zc::host {

// Why the bytes are not a 64-bit x86-64 shared library whose segments all lie inside them, as
// a phrase ("is an executable, not a shared library"); empty when they are. Reads nothing
// outside the bytes, whatever the headers say.
std::string ElfLibraryProblem(const std::uint8_t* bytes, std::size_t size);  // Linux
std::string PeLibraryProblem(const std::uint8_t* bytes, std::size_t size);   // Windows

// "cannot open PATH: it is a folder, not a library file" and the like: the one line saying why
// this host cannot load the file (missing, a folder, a device or a pipe, unreadable, or refused
// by the check of this system's format); empty when it may be loaded. Reads only the headers,
// however large the file.
std::string LibraryFileProblem(const std::string& path);

// What a loader says of a file, which it may build from the file's own bytes (a damaged symbol
// table gives names thousands of bytes long): on one line, every byte that is not printable text
// shown as \xNN, cut to about limit characters.
std::string LoaderMessage(std::string_view said, std::size_t limit = 300);

}  // namespace zc::host
