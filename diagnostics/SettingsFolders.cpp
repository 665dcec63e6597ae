/*
 * Builds the ordered list of per-user folders the diagnostics use and gives file existence and
 * append-opening on UTF-8 paths. CandidateFolders composes the list from a FolderSources, and
 * SettingsFolders fills one from the Documents folder, asked for once per process, and three
 * environment variables, keeping the result. On Windows every path is converted to UTF-16 for the
 * wide file functions; elsewhere paths pass as they are.
 */
#include "diagnostics/SettingsFolders.h"

#include <sys/stat.h>

#include <cstdlib>

#if defined(_WIN32)
#include <windows.h>
#endif

namespace zc::diagnostics {

namespace {

constexpr const char* kFolderName = "ZemFX";

// Returns nullopt only for an unset variable; a set but empty one still yields a candidate,
// "\Documents\ZemFX\" with nothing before it.
std::optional<std::string> Environment(const char* name) {
  const char* value = std::getenv(name);
  if (!value) return std::nullopt;
  return std::string(value);
}

#if defined(_WIN32)
// SHGetFolderPathW through a run-time lookup: linking shell32 would make every host load it with
// the plugin, for a folder only the diagnostics need.
std::string AskDocumentsFolder() {
  using GetFolderPath = HRESULT(WINAPI*)(HWND, int, HANDLE, DWORD, LPWSTR);
  constexpr int kPersonalFolder = 5;  // CSIDL_PERSONAL
  HMODULE shell32 = LoadLibraryA("shell32.dll");
  if (!shell32) return {};
  // void(*)() converts to and from every function pointer type without a cast warning.
  const auto getFolderPath = reinterpret_cast<GetFolderPath>(
      reinterpret_cast<void (*)()>(GetProcAddress(shell32, "SHGetFolderPathW")));
  // Null when shell32 has no such export.
  if (!getFolderPath) return {};
  wchar_t path[MAX_PATH] = {};
  // Any result other than S_OK gives an empty folder, leaving no Documents candidate.
  if (getFolderPath(nullptr, kPersonalFolder, nullptr, 0, path) != S_OK) return {};
  return Utf8Path(path);
}
#else
std::string AskDocumentsFolder() {
  const char* home = std::getenv("HOME");
  // An unset or empty HOME gives no Documents candidate.
  if (!home || !*home) return {};
  return std::string(home) + "/Documents";
}
#endif

const std::string& DocumentsFolder() {
  static const std::string folder = AskDocumentsFolder();
  return folder;
}

}  // namespace

std::vector<std::string> CandidateFolders(const FolderSources& sources, char separator) {
  // With '/' these are "/ZemFX/" and "/Documents/ZemFX/"; a Documents folder "/home/u/Documents"
  // becomes "/home/u/Documents/ZemFX/".
  const std::string ours = separator + std::string(kFolderName) + separator;
  const std::string inDocuments = separator + std::string("Documents") + ours;
  std::vector<std::string> folders;
  if (!sources.documents.empty()) folders.push_back(sources.documents + ours);
  for (const auto* base : {&sources.oneDrive, &sources.userProfile, &sources.publicProfile}) {
    if (*base) folders.push_back(**base + inDocuments);
  }
  return folders;
}

const std::vector<std::string>& SettingsFolders() {
  static std::vector<std::string> folders;
  // An empty list, as with no sources at all, is rebuilt on each call.
  if (folders.empty()) {
    folders = CandidateFolders({DocumentsFolder(), Environment("OneDrive"),
                                Environment("USERPROFILE"), Environment("PUBLIC")},
                               kPathSeparator);
  }
  return folders;
}

#if defined(_WIN32)
namespace {
std::wstring Widen(const std::string& text, UINT codePage, DWORD flags) {
  const int size = static_cast<int>(text.size());
  // The first call only counts the UTF-16 units; the explicit size means no terminator is
  // converted or needed.
  const int count = MultiByteToWideChar(codePage, flags, text.data(), size, nullptr, 0);
  // A count of 0 means failure, such as invalid UTF-8 under MB_ERR_INVALID_CHARS, and gives empty
  // text.
  if (count <= 0) return {};
  std::wstring wide(static_cast<std::size_t>(count), L'\0');
  MultiByteToWideChar(codePage, flags, text.data(), size, wide.data(), count);
  return wide;
}
}  // namespace

std::wstring WidePath(const std::string& path) {
  if (path.empty()) return {};
  std::wstring wide = Widen(path, CP_UTF8, MB_ERR_INVALID_CHARS);
  // An empty UTF-8 result sends the same bytes through the ANSI code page instead.
  return wide.empty() ? Widen(path, CP_ACP, 0) : wide;
}

std::string Utf8Path(const std::wstring& path) {
  const int size = static_cast<int>(path.size());
  const int count =
      WideCharToMultiByte(CP_UTF8, 0, path.data(), size, nullptr, 0, nullptr, nullptr);
  if (count <= 0) return {};
  std::string text(static_cast<std::size_t>(count), '\0');
  WideCharToMultiByte(CP_UTF8, 0, path.data(), size, text.data(), count, nullptr, nullptr);
  return text;
}

bool PathExists(const std::string& path) {
  struct _stat64 status;
  return _wstat64(WidePath(path).c_str(), &status) == 0;
}

std::FILE* OpenForAppend(const std::string& path) {
  return _wfopen(WidePath(path).c_str(), L"ab");
}
#else
bool PathExists(const std::string& path) {
  struct stat status;
  return stat(path.c_str(), &status) == 0;
}

std::FILE* OpenForAppend(const std::string& path) {
  return std::fopen(path.c_str(), "ab");
}
#endif

}  // namespace zc::diagnostics
