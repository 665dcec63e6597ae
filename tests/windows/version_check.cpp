// Reads a file's version resource as Windows does (version.dll) and checks it against the
// project: zc_windows_version_check <file> <version, as project() gives it>. Prints one PASS or
// FAIL line per check; exits non-zero on a failure.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Each failed Check adds one, and main's exit status comes from this count.
int failures = 0;

void Check(bool ok, const std::string& what) {
  std::printf("%s: %s\n", ok ? "PASS" : "FAIL", what.c_str());
  if (!ok) ++failures;
}

std::string Narrow(const wchar_t* text) {
  std::string narrow;
  // Characters outside ASCII become '?', so the comparisons below see ASCII text only.
  for (; *text; ++text) narrow += *text < 128 ? static_cast<char>(*text) : '?';
  return narrow;
}

// A string of the US English, Unicode table the resource file writes; empty when missing.
std::string Text(const std::vector<char>& record, const char* name) {
  const std::wstring key =
      L"\\StringFileInfo\\040904B0\\" + std::wstring(name, name + std::strlen(name));
  void* value = nullptr;
  UINT length = 0;
  // A failed query and a zero length both give "", so a missing entry makes its check fail instead
  // of dereferencing a null value.
  if (!VerQueryValueW(record.data(), key.c_str(), &value, &length) || length == 0) return "";
  return Narrow(static_cast<const wchar_t*>(value));
}

// "1.0" as the four 16-bit numbers of the fixed part, missing ones 0.
std::string FourNumbers(const std::string& version) {
  std::string numbers = version;
  for (int dots = static_cast<int>(std::count(version.begin(), version.end(), '.')); dots < 3;
       ++dots)
    numbers += ".0";
  return numbers;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: zc_windows_version_check <file> <version>\n");
    return 2;
  }
  const std::string path = argv[1];
  const std::string version = argv[2];
  // When there is no separator, npos + 1 wraps to 0 and the whole argument is kept as the name.
  const std::string file = path.substr(path.find_last_of("\\/") + 1);
  const std::wstring wide(path.begin(), path.end());
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(wide.c_str(), &ignored);
  std::vector<char> record(size);
  // A size of 0 means there is no version data, and the fetch is skipped so an empty buffer is
  // never passed.
  if (size == 0 || !GetFileVersionInfoW(wide.c_str(), 0, size, record.data())) {
    Check(false, file + " has a version resource");
    return 1;
  }

  Check(Text(record, "ProductName") == "Zem Corva",
        file + ": product name '" + Text(record, "ProductName") + "'");
  // The string versions must equal the argument exactly, while the numeric part below is compared
  // only after padding to four numbers.
  Check(Text(record, "ProductVersion") == version && Text(record, "FileVersion") == version,
        file + ": product and file version " + Text(record, "ProductVersion") + ", " +
            Text(record, "FileVersion") + " are the project's " + version);
  Check(Text(record, "FileDescription").size() > 10,
        file + ": described as '" + Text(record, "FileDescription") + "'");
  Check(Text(record, "OriginalFilename") == file,
        file + ": original file name '" + Text(record, "OriginalFilename") + "'");

  void* fixed = nullptr;
  UINT length = 0;
  // Checks the length before the cast, so a short fixed part is reported instead of read past.
  if (VerQueryValueW(record.data(), L"\\", &fixed, &length) && length >= sizeof(VS_FIXEDFILEINFO)) {
    const auto* info = static_cast<const VS_FIXEDFILEINFO*>(fixed);
    char numbers[64];
    // Splits the two 32-bit fields into four numbers: the high and low words of the MS field, then
    // of the LS field.
    std::snprintf(numbers, sizeof numbers, "%u.%u.%u.%u",
                  static_cast<unsigned>(HIWORD(info->dwFileVersionMS)),
                  static_cast<unsigned>(LOWORD(info->dwFileVersionMS)),
                  static_cast<unsigned>(HIWORD(info->dwFileVersionLS)),
                  static_cast<unsigned>(LOWORD(info->dwFileVersionLS)));
    Check(numbers == FourNumbers(version),
          file + ": numeric file version " + numbers + " is " + FourNumbers(version));
  } else {
    Check(false, file + ": the version resource has its fixed part");
  }
  return failures == 0 ? 0 : 1;
}
