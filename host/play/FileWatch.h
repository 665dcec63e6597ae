// Notices that a file changed on disk, and says so only once it has stopped changing, so that a
// library still being written is never loaded.
#pragma once

#include <cstdint>
#include <filesystem>

namespace zc::host {

class FileWatch {
 public:
  FileWatch(std::filesystem::path path, double settleSeconds);
  // True once per change: when the file exists and has stayed the same (size and modification
  // time) for the settle time since it last changed. now is any steady time in seconds.
  bool Settled(double now);

 private:
  struct Stamp {
    bool exists = false;
    std::uintmax_t size = 0;
    std::filesystem::file_time_type modified{};
    bool operator!=(const Stamp& other) const {
      return exists != other.exists || size != other.size || modified != other.modified;
    }
  };
  Stamp Look() const;

  std::filesystem::path path;
  double settleSeconds;
  Stamp seen;
  double changedAt = 0.0;
  bool pending = false;
};

}  // namespace zc::host
