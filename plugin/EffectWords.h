// What the effect says of itself to people, in one place: every face (frei0r, OBS, the editors'
// effect descriptions) takes its words from here, so none of them drifts from the plugin.
#pragma once

#include <string_view>

namespace zc::words {

// The effect in one sentence.
const char* Summary();
// What a parameter does, in a line, by its name ("Motion_Boost"); empty for an unknown name.
const char* Purpose(std::string_view parameterName);
// Why an opaque input shows no arcs with Mask Source "Alpha", and what to do.
const char* NoAlphaHint();
// Where the effect goes in a chain of filters: after the key.
const char* KeyFirstNote();

}  // namespace zc::words
