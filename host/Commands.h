// The commands of zc-host, each writing its report to out and its complaints to err.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace zc::host {

// Prints the plugin's information record and every parameter. 0 on success.
int RunInfo(const std::string& pluginPath, std::ostream& out, std::ostream& err);

// Renders frames of the demo figure, a picture or a clip through the plugin into files; the
// arguments are those after "render". 0 on success, 2 for a bad command line, 1 otherwise.
int RunRender(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err);

}  // namespace zc::host
