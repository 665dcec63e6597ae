// Every assembled program text passes the reference GLSL compiler front end.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "effects/arc/ArcEffect.h"
#include "framework/FXBase.h"

namespace {

// The first glslangValidator on PATH; empty when there is none.
std::string FindValidator() {
  // getenv returns null when PATH is unset, and the search then runs over an empty string.
  const char* path = std::getenv("PATH");
  std::string directories = path ? path : "";
  size_t start = 0;
  // The <= bound lets the entry after the last colon be tried; find returns npos there, and min
  // turns it into size().
  while (start <= directories.size()) {
    const size_t end = std::min(directories.find(':', start), directories.size());
    const std::string candidate = directories.substr(start, end - start) + "/glslangValidator";
    // end > start skips empty entries such as "::", and X_OK accepts only an executable file.
    if (end > start && access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return {};
}

struct Verdict {
  // A verdict starts invalid, so every early return counts as a failure.
  bool valid = false;
  std::string log;
};

// Validates text as a fragment shader; the name only labels the temporary file.
Verdict Validate(const std::string& text, const std::string& name) {
  const std::string validator = FindValidator();
  // A missing validator yields an invalid verdict with an install hint, so the positive tests fail
  // instead of passing without checking.
  if (validator.empty()) return {false, "glslangValidator (package glslang-tools) not on PATH"};
  const std::filesystem::path file = std::filesystem::temp_directory_path() /
                                     ("zc_" + name + "_" + std::to_string(getpid()) + ".frag");
  std::ofstream(file) << text;
  // Paths are single-quoted for the shell, and 2>&1 merges the validator's errors into the
  // captured log.
  const std::string command = "'" + validator + "' '" + file.string() + "' 2>&1";
  Verdict verdict;
  FILE* output = popen(command.c_str(), "r");
  if (output == nullptr) return {false, "cannot run " + command};
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, output) != nullptr) verdict.log += buffer;
  const int status = pclose(output);
  // The temporary file is removed before the exit status is judged, whatever the result.
  std::filesystem::remove(file);
  // The text is valid only if pclose succeeded, the validator exited normally, and its exit code
  // was 0; a crash or signal counts as invalid.
  verdict.valid = status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return verdict;
}

TEST(GlslValidation, ArcEffectProgram) {
  const ArcEffect arc;
  // The effect's text is prefixed as the host would prefix it, so the program is validated in its
  // full form.
  const Verdict verdict = Validate(arc.PrefixFragmentText(arc.GetFragmentText()), "arc");
  EXPECT_TRUE(verdict.valid) << verdict.log;
}

// An effect with every optional text: framework motion, no 3D, its own inertia, pre and state.
class FullEffect : public FXBase {
 public:
  explicit FullEffect(const char* source) {
    // "Amount" is declared because kFullSource uses it as a uniform name.
    AddParam(ffglqs::ParamRange::Create("Amount", 0.5f, {0.0f, 1.0f}));
    EnablePre();
    EnableState();
    EnableHistory(2);
    ConfigureEffect(source, 0, 3, 2);
  }
};

constexpr char kFullSource[] = R"(// memory, a pre-pass and the inertia field of its own
vec4 fxPre(vec2 uv) { return vec4(fbm2(uv * 8.0), sqrt(uv.x), 0.0, 1.0); }
vec4 fxState(vec2 uv) { return max(stateAt(uv) * 0.95, preAt(uv) * Amount); }
void main()
{
    vec2 uv = i_uv / maxUV;
    vec2 lag = inertiaP(uv);
    vec4 echo = echoAt(1, uv + lag);
    fragColor = safePM(over(stateCell(uv), echo) * pow(Amount, 2.0));
}
)";

TEST(GlslValidation, EffectPreAndStateTextsOfAFullEffect) {
  const FullEffect effect(kFullSource);
  // These asserts confirm the constructor produced the intended configuration before its texts are
  // validated.
  ASSERT_TRUE(effect.FrameworkMotion());
  ASSERT_FALSE(effect.GenericInertia());
  const struct {
    const char* name;
    std::string body;
  } texts[] = {
      {"effect", effect.GetFragmentText()},
      {"pre", effect.GetPreText()},
      {"state", effect.GetStateText()},
  };
  // The effect, pre and state bodies each get the same prefix and are validated as separate
  // fragment shaders.
  for (const auto& text : texts) {
    const Verdict verdict = Validate(effect.PrefixFragmentText(text.body), text.name);
    EXPECT_TRUE(verdict.valid) << text.name << ":\n" << verdict.log;
  }
}

// The rewrite leaves no overload the safe library lacks, and a main spelled differently is not
// renamed: both fail, as they would in the host.
TEST(GlslValidation, TextsThatMustNotCompile) {
  const struct {
    const char* name;
    const char* source;
    const char* culprit;
  } cases[] = {
      {"main_with_space", "void main( ) { fragColor = vec4(1.0); }\n", "'main'"},
      {"log_of_vec2", "void main() { fragColor = vec4(log(i_uv), 0.0, 1.0); }\n", "'fxLog'"},
      {"atan_of_vectors", "void main() { fragColor = vec4(atan(i_uv, i_uv), 0.0, 1.0); }\n",
       "'fxAtan'"},
  };
  // This must be fatal, because without a validator every verdict is invalid and EXPECT_FALSE
  // below would pass without checking anything.
  ASSERT_FALSE(FindValidator().empty()) << "glslangValidator (package glslang-tools) not on PATH";
  for (const auto& c : cases) {
    const FullEffect effect(c.source);
    const Verdict verdict = Validate(effect.PrefixFragmentText(effect.GetFragmentText()), c.name);
    EXPECT_FALSE(verdict.valid) << c.name;
    // The culprit must appear in the log, so each case fails for its intended reason and not some
    // other error.
    EXPECT_NE(verdict.log.find(c.culprit), std::string::npos) << c.name << ":\n" << verdict.log;
  }
}

}  // namespace
