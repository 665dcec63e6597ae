/*
 * Windows side of the plugin trial: starts this same program as a child with the trial argument
 * and its standard output on an anonymous pipe, waits up to kSeconds for it, then reads everything
 * it wrote and turns its exit code into an Ending. In the child, EndCrashesAtOnce makes a crash
 * end the process with the exception code as its exit status. The parent then tells a crash from
 * an ordinary exit by the code's top two bits, and Ctrl-C's code counts as stopped from outside.
 * Each handle is owned by a Handle, so every early return closes the pipe and process handles.
 */
#include <windows.h>

#include <string>
#include <utility>

#include "host/core/PluginTrial.h"

namespace zc::host::trial {

namespace {

// Owns one handle and closes it when destroyed; Out lets a creating call fill it in, so it is
// meant for a Handle that is still empty.
class Handle {
 public:
  Handle() = default;
  explicit Handle(HANDLE handle) : handle(handle) {}
  ~Handle() { Close(); }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  HANDLE* Out() { return &handle; }
  HANDLE Get() const { return handle; }
  // Resetting to null makes a second Close, and the destructor after an explicit Close, do
  // nothing.
  void Close() {
    if (handle) CloseHandle(handle);
    handle = nullptr;
  }

 private:
  HANDLE handle = nullptr;
};

// What ends a process that crashed, as a phrase.
struct NamedCode {
  DWORD code;
  const char* name;
};
constexpr NamedCode kCrashes[] = {
    {0xC0000005, "access violation"},       {0xC000001D, "illegal instruction"},
    {0xC0000096, "privileged instruction"}, {0xC0000094, "integer division by zero"},
    {0xC00000FD, "stack overflow"},         {0xC0000006, "page error"},
    {0xC0000374, "heap corruption"},        {0xC0000409, "stack buffer overrun"}};
constexpr DWORD kControlC = 0xC000013A;
// Exception codes, unlike exit statuses a program gives, have both top bits set.
constexpr DWORD kErrorSeverity = 0xC0000000;

// Known codes come back by name, any other as eight upper-case hex digits: a code of 0xC0001234
// gives "exception 0xC0001234".
std::string CodeName(DWORD code) {
  for (const NamedCode& crash : kCrashes)
    if (crash.code == code) return crash.name;
  char hex[16];
  wsprintfA(hex, "%08lX", code);
  return std::string("exception 0x") + hex;
}

// The buffer is made large, then cut to the length that GetModuleFileNameA reports it wrote.
std::string ThisProgram() {
  std::string path(32768, '\0');
  const DWORD length = GetModuleFileNameA(nullptr, path.data(), static_cast<DWORD>(path.size()));
  path.resize(length);
  return path;
}

// Reads GetLastError here, so it must be called straight after the failing call, before any other
// call can change it.
Ending NotStarted(const char* what) {
  Ending ending;
  ending.way = Ending::Way::kNotStarted;
  ending.how = std::string(what) + ": error " + std::to_string(GetLastError());
  return ending;
}

// Stops when ReadFile fails or gives nothing, which on a pipe happens once every write end is
// closed; this is why the parent closes its own copy first.
std::string ReadAll(HANDLE from) {
  std::string said;
  char buffer[4096];
  DWORD got = 0;
  while (ReadFile(from, buffer, sizeof buffer, &got, nullptr) && got > 0) said.append(buffer, got);
  return said;
}

// For example, exit code 3 has neither top bit set and gives kExited with status 3, while
// 0xC0000005 has both and gives kCrashed with "access violation".
Ending EndingOf(DWORD code, std::string said) {
  Ending ending;
  ending.said = std::move(said);
  if (code == kControlC) {
    ending.way = Ending::Way::kStopped;
    ending.how = "interrupt";
  } else if ((code & kErrorSeverity) == kErrorSeverity) {
    ending.way = Ending::Way::kCrashed;
    ending.how = CodeName(code);
  } else {
    ending.status = static_cast<int>(code);
  }
  return ending;
}

// The process ends with the exception's code as its status, which the parent reads.
LONG WINAPI EndWithTheException(EXCEPTION_POINTERS* exception) {
  TerminateProcess(GetCurrentProcess(), exception->ExceptionRecord->ExceptionCode);
  return EXCEPTION_EXECUTE_HANDLER;
}

}  // namespace

void EndCrashesAtOnce() {
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
  // Wine starts its debugger whatever the error mode says.
  SetUnhandledExceptionFilter(EndWithTheException);
}

Ending RunChild(const std::string& path) {
  // Inheritable, so that the child gets the write end; the read end is taken off inheritance just
  // below, so only the write end reaches the child.
  SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
  Handle readEnd, writeEnd;
  // Roomy, so that the child never waits to write while its parent waits for it to end.
  constexpr DWORD kPipeBytes = 1 << 20;
  if (!CreatePipe(readEnd.Out(), writeEnd.Out(), &inherited, kPipeBytes) ||
      !SetHandleInformation(readEnd.Get(), HANDLE_FLAG_INHERIT, 0))
    return NotStarted("no pipe");
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  // Input and errors stay the parent's; only standard output goes to the pipe, so the stage lines
  // are what the parent reads.
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = writeEnd.Get();
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  const std::string program = ThisProgram();
  // Quotes keep a program or plugin path with spaces as one argument each.
  std::string commandLine = '"' + program + "\" " + kArgument + " \"" + path + '"';
  // The child inherits the error mode: a crash ends it at once, with no dialog waiting for a
  // click.
  const UINT errorMode =
      SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
  PROCESS_INFORMATION child{};
  const BOOL started = CreateProcessA(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                                      0, nullptr, nullptr, &startup, &child);
  // The parent's own mode comes back at once, so only the child starts with crash dialogs off.
  SetErrorMode(errorMode);
  if (!started) return NotStarted("no process");
  const Handle process(child.hProcess), thread(child.hThread);
  // This leaves the child's copy as the last write end, so ReadAll sees end of file once the child
  // ends.
  writeEnd.Close();
  // The wait comes before the read; meanwhile the roomy pipe holds the child's output.
  if (WaitForSingleObject(process.Get(), kSeconds * 1000) == WAIT_TIMEOUT) {
    TerminateProcess(process.Get(), 1);
    // Waiting for the end first lets ReadAll then reach end of file instead of blocking; the exit
    // code 1 is not reported, the Ending says kTimedOut.
    WaitForSingleObject(process.Get(), INFINITE);
    Ending ending;
    ending.said = ReadAll(readEnd.Get());
    ending.way = Ending::Way::kTimedOut;
    return ending;
  }
  std::string said = ReadAll(readEnd.Get());
  DWORD code = 0;
  GetExitCodeProcess(process.Get(), &code);
  return EndingOf(code, std::move(said));
}

}  // namespace zc::host::trial
