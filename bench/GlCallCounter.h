// Counts, while switched on, every call the process makes to a GL function of
// plugin/ffgl/GlFunctions.h, and among them the state queries: calls that read state back
// (glGet*, glIs*, glCheckFramebufferStatus, glReadPixels), each a possible stall on a threaded
// driver. Functions beyond GL 1.1 are reached through the loader's pointers, which
// InstallGlCounting swaps for counting trampolines; GL 1.1 functions are wrapped at link time
// (bench/CMakeLists.txt).
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace zc::bench {

struct GlCounts {
  std::int64_t calls = 0;
  std::int64_t queries = 0;
};

struct GlFunctionCount {
  const char* name;
  std::int64_t calls;
  bool query;
};

// Puts the trampolines in place once GL is loaded; later calls change nothing.
void InstallGlCounting();
void CountGlCalls(bool on);
void ResetGlCallCount();
GlCounts GlCallsCounted();
// The functions called since the last reset, in list order.
std::vector<GlFunctionCount> GlCallsByFunction();

// A function that reads state back under another name belongs here too.
constexpr bool ReadsStateBack(std::string_view name) {
  return name.substr(0, 5) == "glGet" || name.substr(0, 4) == "glIs" ||
         name == "glCheckFramebufferStatus" || name == "glReadPixels";
}

}  // namespace zc::bench
