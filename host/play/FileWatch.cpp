/*
 * Look stamps the file by existence, size and modification time, and any failure gives an empty
 * stamp. Settled restarts the wait whenever the stamp differs and reports true once the file has
 * existed unchanged for settleSeconds. The file as it stands at construction is never reported.
 */
#include "host/play/FileWatch.h"

#include <utility>

namespace zc::host {

FileWatch::FileWatch(std::filesystem::path path, double settleSeconds)
    : path(std::move(path)), settleSeconds(settleSeconds), seen(Look()) {}

FileWatch::Stamp FileWatch::Look() const {
  std::error_code fault;
  Stamp stamp;
  stamp.size = std::filesystem::file_size(path, fault);
  if (fault) return {};
  stamp.modified = std::filesystem::last_write_time(path, fault);
  if (fault) return {};
  stamp.exists = true;
  return stamp;
}

bool FileWatch::Settled(double now) {
  const Stamp stamp = Look();
  if (stamp != seen) {
    seen = stamp;
    changedAt = now;
    pending = true;
    return false;
  }
  if (!pending || !stamp.exists || now - changedAt < settleSeconds) return false;
  pending = false;
  return true;
}

}  // namespace zc::host
