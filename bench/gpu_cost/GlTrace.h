// What the plugin hands the GL driver, seen from inside the process: the fragment text of every
// program it links, and for each draw the program, the viewport and the scalar uniforms the
// program holds. A probe may rewrite a fragment text on its way to the driver and read back what
// the rewritten program drew, while the recorded text stays the plugin's own.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace zc::gpucost {

struct Draw {
  std::string text;  // the fragment text as the plugin wrote it
  int width = 0;
  int height = 0;
  std::map<std::string, float> uniforms;  // scalar uniforms, by name
};

// Rewrites a fragment text; returns false when the text is not the probe's.
using ProbeEdit = std::function<bool(std::string& text)>;
// Gets what a probed program drew over its viewport: RGBA floats, bottom row first.
using ProbeRead = std::function<void(const std::vector<float>& rgba, int width, int height)>;

struct Probe {
  ProbeEdit edit;
  ProbeRead read;
};

// Puts the interception in place once GL is loaded; later calls change nothing.
void InstallGlTrace();
// Linked programs are collected always, draws and probe reads only while switched on.
void RecordDraws(bool on);
void ReadProbes(bool on);
std::vector<Draw> TakeDraws();
// Every distinct fragment text linked so far, in link order.
const std::vector<std::string>& LinkedTexts();
// Applies to shaders created from now on; an empty probe ends it.
void SetProbe(Probe probe);

}  // namespace zc::gpucost
