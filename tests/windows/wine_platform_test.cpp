// The Windows-only pieces, run under Wine by run.sh: path conversion, the Documents lookup, wide
// file names and the WGL context. Prints one PASS or FAIL line per check.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "diagnostics/SettingsFolders.h"
#include "host/core/HeadlessGL.h"
#include "plugin/ffgl/GL.h"
#include "plugin/ffgl/Platform.h"

namespace {

// Counts every failed check across all groups; main turns it into the exit status.
int failures = 0;

void Check(bool ok, const std::string& what) {
  std::printf("%s: %s\n", ok ? "PASS" : "FAIL", what.c_str());
  if (!ok) ++failures;
}

// False when the end is longer than the text, so compare never gets an offset below zero.
bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

void PathConversion() {
  using zc::diagnostics::Utf8Path;
  using zc::diagnostics::WidePath;
  Check(WidePath("").empty(), "empty text gives an empty path");
  // The two-byte UTF-8 sequence must become the single wide character it encodes.
  Check(WidePath("C:\\Zo\xC3\xAB") == L"C:\\Zo\u00EB", "UTF-8 text is read as UTF-8");
  // A lone 0xEB is not valid UTF-8, so the conversion falls back to the ANSI code page. Only the
  // length of 6 and the first five characters are checked, because the sixth depends on that code
  // page.
  const std::wstring ansi = WidePath("C:\\Zo\xEB");
  Check(ansi.size() == 6 && ansi.compare(0, 5, L"C:\\Zo") == 0,
        "text that is not UTF-8 is read in the ANSI code page");
  // A four-byte UTF-8 character becomes a surrogate pair in 16-bit wchar_t. Converting it there
  // and back must give the same bytes.
  const std::string beyondBmp = "C:\\\xF0\x9F\x98\x80";
  Check(WidePath(beyondBmp) == L"C:\\\U0001F600" && Utf8Path(WidePath(beyondBmp)) == beyondBmp,
        "a character beyond 16 bits survives both ways");
}

void DocumentsLookup() {
  // With the three variables gone, only the shell's answer can fill the list.
  for (const char* unset : {"OneDrive=", "USERPROFILE=", "PUBLIC="}) _putenv(unset);
  // With no variables set, any second entry would point to a fallback that should not exist.
  const auto& folders = zc::diagnostics::SettingsFolders();
  Check(folders.size() == 1,
        "one candidate without the variables: " + std::to_string(folders.size()));
  // Stops here so that folders[0] is never read from an empty list.
  if (folders.empty()) return;
  const std::string suffix = "\\ZemFX\\";
  // A drive path has a colon at index 1, as in "C:\...". Requiring a size above 3 rules out a bare
  // root.
  Check(EndsWith(folders[0], suffix) && folders[0].size() > 3 && folders[0][1] == ':',
        "the Documents candidate is a drive path ending in \\ZemFX\\: " + folders[0]);
  // Cuts off the 7 characters of "\ZemFX\" to leave the Documents folder itself.
  const std::string documents = folders[0].substr(0, folders[0].size() - suffix.size());
  Check(zc::diagnostics::PathExists(documents), "the Documents folder exists: " + documents);
}

void WideFileNames() {
  char temp[MAX_PATH] = {};
  // GetTempPath returns the path with a trailing backslash, so the file name is appended directly.
  GetTempPathA(MAX_PATH, temp);
  const std::string path = std::string(temp) + "zc_zo\xC3\xAB.log";
  // Removes a file left by an earlier run, so the appends start from nothing.
  DeleteFileW(zc::diagnostics::WidePath(path).c_str());
  // Opens the file twice, so the expected "one\ntwo\n" shows the second open appended rather than
  // truncated.
  for (const char* line : {"one\n", "two\n"}) {
    if (std::FILE* file = zc::diagnostics::OpenForAppend(path)) {
      std::fputs(line, file);
      std::fclose(file);
    }
  }
  // Read back under the name spelt in UTF-16, so a byte-wise name would not be found.
  wchar_t wideTemp[MAX_PATH] = {};
  GetTempPathW(MAX_PATH, wideTemp);
  const std::wstring widePath = std::wstring(wideTemp) + L"zc_zo\u00EB.log";
  std::string content;
  if (std::FILE* file = _wfopen(widePath.c_str(), L"rb")) {
    char buffer[32] = {};
    // Keeps only the bytes fread actually returned. The expected 8 bytes fit in the 32-byte
    // buffer.
    content.assign(buffer, std::fread(buffer, 1, sizeof(buffer), file));
    std::fclose(file);
  }
  Check(content == "one\ntwo\n", "a UTF-8 file name is appended to in binary mode");
  Check(zc::diagnostics::PathExists(path), "the file is seen to exist");
  DeleteFileW(widePath.c_str());
}

void CoreContext() {
  std::string error;
  const auto context = zc::host::HeadlessContext::Create({4, 1, true}, &error);
  Check(context != nullptr, "a 4.1 core context" + (error.empty() ? "" : ": " + error));
  if (!context) return;
  GLint major = 0, minor = 0, profile = 0;
  glGetIntegerv(GL_MAJOR_VERSION, &major);
  glGetIntegerv(GL_MINOR_VERSION, &minor);
  glGetIntegerv(GL_CONTEXT_PROFILE_MASK, &profile);
  // Folds the version into one number, for example 4.6 gives 46 and 3.3 gives 33, which fails.
  Check(major * 10 + minor >= 41 && (profile & GL_CONTEXT_CORE_PROFILE_BIT) != 0,
        "the context is core, version " + std::to_string(major) + "." + std::to_string(minor));
  Check(context->NativeHandle() == ffglex::CurrentContextHandle(),
        "the platform seam names the current context");
  // A nonzero name shows the shader entry point was loaded and called.
  const GLuint shader = glCreateShader(GL_FRAGMENT_SHADER);
  Check(shader != 0, "loaded entry points reach the driver");
  glDeleteShader(shader);
  Check(context->TakeErrors().empty(), "no GL error");
}

}  // namespace

int main() {
  PathConversion();
  DocumentsLookup();
  WideFileNames();
  CoreContext();
  // Nonzero if any check failed, so the run fails as a whole.
  return failures == 0 ? EXIT_SUCCESS : EXIT_FAILURE;
}
