// The commands of zc-host, each writing its report to out and its complaints to err.
#pragma once

#include <ostream>
#include <string>

namespace zc::host {

// Prints the plugin's information record and every parameter. 0 on success.
int RunInfo(const std::string& pluginPath, std::ostream& out, std::ostream& err);

}  // namespace zc::host
