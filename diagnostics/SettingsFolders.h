// The per-user folders where the diagnostics look for their switches and write their log, and
// the file access they need, with paths as UTF-8 text everywhere in our code.
//
// Windows: the Documents folder (SHGetFolderPathW, found through shell32.dll at run time, never
// linked) + "\ZemFX\", then %OneDrive%, %USERPROFILE% and %PUBLIC% each + "\Documents\ZemFX\";
// files are opened through UTF-16 paths (UTF-8, or the ANSI code page for text that is not UTF-8).
// Elsewhere: the same rules with '/' between the parts, the Documents folder being
// $HOME/Documents (usually the only candidate, as the three variables are Windows ones); paths
// go to the file functions as they are.
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace zc::diagnostics {

#if defined(_WIN32)
constexpr char kPathSeparator = '\\';
#else
constexpr char kPathSeparator = '/';
#endif

struct FolderSources {
  std::string documents;  // empty when the system did not tell
  std::optional<std::string> oneDrive;
  std::optional<std::string> userProfile;
  std::optional<std::string> publicProfile;
};

// The candidates in order, each ending in the separator; duplicates are kept.
std::vector<std::string> CandidateFolders(const FolderSources& sources, char separator);

// The candidates of this process, built on first use (the Documents folder is asked for once per
// process); an empty list is built again on the next call. Never creates the folders.
const std::vector<std::string>& SettingsFolders();

// Whether a file or folder exists at the path.
bool PathExists(const std::string& path);
// The file opened for appending in binary mode; null when it cannot be.
std::FILE* OpenForAppend(const std::string& path);

#if defined(_WIN32)
// UTF-8 text as UTF-16; text that is not valid UTF-8 is read in the ANSI code page instead.
std::wstring WidePath(const std::string& path);
// UTF-16 text as UTF-8.
std::string Utf8Path(const std::wstring& path);
#endif

}  // namespace zc::diagnostics
