// The bytes the whole process holds through operator new right now: the soak binary replaces
// the global operator new and delete, so every C++ allocation in it is counted, the plugin's
// included (it takes operator new from the C++ runtime, which yields to this one).
#pragma once

#include <cstdint>

namespace zc::test {

std::int64_t LiveNewBytes();

}  // namespace zc::test
