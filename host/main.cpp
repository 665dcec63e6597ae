// zc-host: a command-line FFGL 2.x host.
#include <iostream>
#include <string>
#include <vector>

#include "host/Commands.h"

namespace {

constexpr const char* kUsage =
    "usage: zc-host <command> [arguments]\n"
    "\n"
    "commands:\n"
    "  info <plugin>   print the plugin's information record and its parameters\n"
    "  render [options] <plugin>\n"
    "                  render frames through the plugin into files\n"
    "\n"
    "render options:\n"
    "  --demo                the built-in demo figure as input (the default)\n"
    "  --input <picture>     a still picture as input (PNG, JPEG, BMP, TGA, GIF), any size\n"
    "  --clip <video>        a video as input, decoded by the ffmpeg program\n"
    "  --frames <N>          frames to render (default 1; with --clip the whole clip)\n"
    "  --fps <F>             frame i is at time i/F (default 30; with --clip its rate)\n"
    "  --size <W>x<H>        output size (default 1280x720, or the input's size)\n"
    "  --param <Name>=<v>    set a parameter by name before the first frame; repeatable\n"
    "  --out <dir>           write dir/frame_0000.png, frame_0001.png, ...\n"
    "  --raw                 with --out: write frame_0000.rgba, ... instead: premultiplied\n"
    "                        RGBA8, top row first\n"
    "  --out-clip <video>    encode the frames over black with the ffmpeg program\n";

int Usage(std::ostream& stream, int status) {
  stream << kUsage;
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h" || args[0] == "help"))
    return Usage(std::cout, 0);
  if (args.size() == 2 && args[0] == "info")
    return zc::host::RunInfo(args[1], std::cout, std::cerr);
  if (!args.empty() && args[0] == "render")
    return zc::host::RunRender({args.begin() + 1, args.end()}, std::cout, std::cerr);
  return Usage(std::cerr, 2);
}
