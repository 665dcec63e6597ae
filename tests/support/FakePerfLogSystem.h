// The perf log's outside world under a test's control: clock, FX_PERF, the settings folders, the
// time stamp and the name. Files are real, in a fresh temporary folder removed afterwards.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "diagnostics/PerfLog.h"

namespace zc::test {

// Owns a uniquely named folder under the system temporary directory. When mkdtemp fails, path
// stays empty and the destructor deletes nothing.
class TemporaryFolder {
 public:
  TemporaryFolder() {
    std::string name = (std::filesystem::temp_directory_path() / "zc-test-XXXXXX").string();
    // mkdtemp replaces the trailing XXXXXX in the writable string buffer and creates the folder;
    // it returns null on failure.
    if (mkdtemp(name.data())) path = name;
  }
  ~TemporaryFolder() {
    // The error_code overload of remove_all keeps the destructor from throwing when removal fails.
    std::error_code ignored;
    if (!path.empty()) std::filesystem::remove_all(path, ignored);
  }
  // Copying is deleted so two objects can never both remove the same folder.
  TemporaryFolder(const TemporaryFolder&) = delete;
  TemporaryFolder& operator=(const TemporaryFolder&) = delete;

  std::filesystem::path path;
};

inline std::string ReadFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  // A missing or unreadable file leaves the stream failed, and the iterator range is then empty,
  // so the result is "".
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void Touch(const std::filesystem::path& file) {
  // Creates an empty file, or truncates an existing one; the unnamed stream closes at the end of
  // the statement.
  std::ofstream{file};
}

class FakePerfLogSystem : public diagnostics::PerfLogSystem {
 public:
  double MonotonicSeconds() const override {
    // Counting reads lets a test check how often the log asks for the time; now only changes when
    // the test sets it.
    ++clockReads;
    return now;
  }
  bool PerfVariableSet() const override { return variable; }
  const std::vector<std::string>& Folders() const override { return folders; }
  bool PathExists(const std::string& path) const override {
    // Only the count is faked; the answer comes from the real filesystem check in the base class.
    ++probes;
    return PerfLogSystem::PathExists(path);
  }
  void LocalTimeStamp(char (&stamp)[32]) const override {
    std::snprintf(stamp, sizeof stamp, "%s", "2024-03-05 07:08:09");
  }
  const char* PluginName() const override { return "Zem Corva"; }

  double now = 0.0;
  bool variable = false;
  std::vector<std::string> folders;
  // These counters are mutable because the overrides that bump them are const.
  mutable int clockReads = 0;
  mutable int probes = 0;
};

}  // namespace zc::test
