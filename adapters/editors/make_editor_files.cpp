// Writes the editors' files for the plugin linked in:
//   zc_make_editor_files <dir>
//     <dir>/kdenlive/frei0r_zem_corva.xml, <dir>/shotcut/zem_corva/meta.qml and ui.qml
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "adapters/editors/EditorFiles.h"
#include "plugin/ffgl/Dispatcher.h"

namespace {

// Creates the missing parent directories first and ignores their error code, because a failed open
// then shows up in the stream's state. Binary mode keeps each '\n' as written. It reports the path
// and returns false if opening, writing or closing failed.
bool Write(const std::filesystem::path& path, const std::string& text) {
  std::error_code error;
  std::filesystem::create_directories(path.parent_path(), error);
  std::ofstream file(path, std::ios::binary);
  file << text;
  file.close();
  if (!file) std::cerr << "zc_make_editor_files: cannot write " << path.string() << '\n';
  return static_cast<bool>(file);
}

}  // namespace

// Exits with 2 on wrong usage, and with 1 when the plugin does not start or a write fails. The &&
// chain stops at the first failed write, so the files after it are not written.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: zc_make_editor_files <dir>\n";
    return 2;
  }
  std::string error;
  const auto library =
      zc::host::PluginLibrary::FromEntryPoints(&ffgl::Dispatch, &ffgl::SetLogCallback, &error);
  if (!library) {
    std::cerr << "zc_make_editor_files: the plugin did not start: " << error << '\n';
    return 1;
  }
  const auto parameters = library->Parameters();
  const std::filesystem::path dir = argv[1];
  const bool written =
      Write(dir / "kdenlive" / "frei0r_zem_corva.xml",
            zc::editors::KdenliveDescription(parameters)) &&
      Write(dir / "shotcut" / "zem_corva" / "meta.qml", zc::editors::ShotcutMeta(parameters)) &&
      Write(dir / "shotcut" / "zem_corva" / "ui.qml", zc::editors::ShotcutUi(parameters));
  return written ? 0 : 1;
}
