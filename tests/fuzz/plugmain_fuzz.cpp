// Bad calls: plugMain driven as a misbehaving host drives it. Every call is structurally valid
// (a known or unknown function code, records of the right layout or null where a host might pass
// null) with hostile contents: any parameter index, NaN, infinite and huge floats, viewports and
// input records from 0 to 16384 pixels, hardware sizes smaller than the picture, stale and
// foreign instances, time going backwards or jumping. Each answer must be one the ABI allows,
// and no call may leave a GL error behind.
//
// Input format, read front to back (missing bytes read as 0): one byte picks a call, then the
// bytes that call needs. A call byte of 240 or more takes a whole 32-bit code from the next four.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "host/core/HeadlessGL.h"
#include "plugin/ffgl/FFGLAbi.h"
#include "plugin/ffgl/GL.h"

// Every call the fuzzer makes to the plugin goes through this single entry point, by way of Call,
// except the resident instance made once in LLVMFuzzerInitialize.
extern "C" FFMixed FF_CALL plugMain(FFUInt32 functionCode, FFMixed inputValue, void* instanceID);

namespace {

// Reads the fuzz input front to back. Past the end it yields zeros and stops advancing, so a call
// whose bytes are cut short still completes with zero-valued choices.
class Reader {
 public:
  Reader(const std::uint8_t* data, std::size_t size) : data(data), size(size) {}
  bool Done() const { return position >= size; }
  std::uint8_t Byte() { return position < size ? data[position++] : 0; }
  // Little-endian: the first byte read is the lowest. Bytes 01 02 03 04 give 0x04030201, and
  // missing bytes count as 0.
  std::uint32_t Word() {
    std::uint32_t word = 0;
    for (int i = 0; i < 4; ++i) word |= static_cast<std::uint32_t>(Byte()) << (8 * i);
    return word;
  }
  // Takes one byte modulo the table size. With the 8-entry kSizes, byte 10 gives index 2, so the
  // size is 2.
  template <typename T, std::size_t N>
  const T& Pick(const T (&table)[N]) {
    return table[Byte() % N];
  }

 private:
  const std::uint8_t* data;
  std::size_t size;
  std::size_t position = 0;
};

constexpr float kInf = std::numeric_limits<float>::infinity();
// There are sixteen entries, so HostileFloat reaches each of them through several byte values
// below 224.
const float kFloats[] = {std::numeric_limits<float>::quiet_NaN(),
                         -std::numeric_limits<float>::quiet_NaN(),
                         kInf,
                         -kInf,
                         std::numeric_limits<float>::max(),
                         std::numeric_limits<float>::lowest(),
                         std::numeric_limits<float>::denorm_min(),
                         1e-30f,
                         0.0f,
                         -0.0f,
                         0.5f,
                         1.0f,
                         2.0f,
                         3.0f,
                         -1.0f,
                         1e6f};
// SetTime may negate whichever entry is picked, so both signs of each time are reachable.
const double kTimes[] = {0.0,   1.0 / 60.0, -1.0 / 60.0, 1e6,    -1e6,
                         1e300, -0.0,       1e-300,      3600.0, -3600.0};
const FFUInt32 kSizes[] = {0, 1, 2, 3, 17, 64, 1000, 16384};
// Parameter and element indices, from 0 up to 0x7FFFFFFF and the all-ones 32-bit value.
const FFUInt32 kIndices[] = {0, 1, 7, 10, 14, 17, 19, 20, 21, 22, 0x7FFFFFFFu, 0xFFFFFFFFu};
// There are 47 codes. OneCall indexes this table with the call byte modulo 47, so byte 47 picks
// code 0 and byte 50 picks code 3.
const FFUInt32 kCodes[] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15,
                           16, 17, 18, 19, 20, 21, 22, 23, 24, 30, 31, 32, 33, 34, 35, 36,
                           37, 38, 39, 40, 41, 42, 43, 45, 46, 47, 49, 50, 51, 52, 100};

// Choices 0 to 223 pick a table entry. Choices 224 to 255 take a raw 32-bit pattern from the next
// four bytes, so any float bit pattern can reach the plugin.
float HostileFloat(Reader& in) {
  const std::uint8_t choice = in.Byte();
  if (choice < 224) return kFloats[choice % (sizeof kFloats / sizeof kFloats[0])];
  const std::uint32_t bits = in.Word();
  float value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

// Parameter values travel in the UIntValue field as the float's bit pattern, so the float's bits
// are copied rather than converted.
FFUInt32 Bits(float value) {
  FFUInt32 bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

// The whole union is zeroed first, so on a 64-bit build the bytes beyond the 32-bit value are zero
// rather than leftover stack contents.
FFMixed UInt(FFUInt32 value) {
  FFMixed mixed;
  std::memset(&mixed, 0, sizeof mixed);
  mixed.UIntValue = value;
  return mixed;
}

FFMixed Pointer(void* pointer) {
  FFMixed mixed;
  mixed.PointerValue = pointer;
  return mixed;
}

// Sides up to 16384 pixels; an area past 16 M pixels gives up the other side, so one run stays
// within memory and time.
void HostileSize(Reader& in, FFUInt32& width, FFUInt32& height) {
  width = in.Pick(kSizes);
  height = in.Pick(kSizes);
  constexpr std::uint64_t kMaxArea = 1u << 24;
  if (static_cast<std::uint64_t>(width) * height > kMaxArea) height = kMaxArea / width;
}

// What the host keeps between calls: a headless context, an input picture and an output
// framebuffer of its own, and the instances the plugin handed out.
struct Host {
  // Made with debug output on, so Call can collect the GL errors each call leaves.
  std::unique_ptr<zc::host::HeadlessContext> context;
  GLuint inputTexture = 0;
  GLuint outputTexture = 0;
  // Holds outputTexture as its colour attachment, and is bound around each process call.
  GLuint outputFramebuffer = 0;
  // Instances the plugin handed out and the fuzzer has not yet deinstantiated, at most three at a
  // time.
  std::vector<void*> live;
  // Instances already deinstantiated, kept so that later calls can name them as stale handles. The
  // list is emptied after each input.
  std::vector<void*> gone;
  // Keeps the shared programs compiled between runs, as a long-lived instance in a host does.
  void* resident = nullptr;
};

// A function-local static, so the context, textures and resident instance outlive each input and
// are built once by LLVMFuzzerInitialize.
Host& TheHost() {
  static Host host;
  return host;
}

// Fills the texture with a fixed byte pattern, byte i being (i * 37) % 251, so byte 7 is 8. Each
// pixel's third byte is then lowered to its alpha wherever it exceeds it.
GLuint MakeTexture(int width, int height) {
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height * 4);
  for (std::size_t i = 0; i < pixels.size(); ++i)
    pixels[i] = static_cast<std::uint8_t>((i * 37u) % 251u);
  for (std::size_t i = 3; i < pixels.size(); i += 4)
    pixels[i - 1] = std::min(pixels[i - 1], pixels[i]);
  GLuint texture = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
               pixels.data());
  // GL's default minifying filter needs mipmaps, and none are made here, so without a non-mipmap
  // filter the texture would be incomplete for sampling.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glBindTexture(GL_TEXTURE_2D, 0);
  return texture;
}

// Prints the full pointer-sized answer in hex, upper half included, then aborts so that the fuzzer
// keeps the input as a crash.
[[noreturn]] void Refuse(FFUInt32 code, FFMixed answer, const char* why) {
  std::fprintf(
      stderr, "code %u answered 0x%016llx: %s\n", code,
      static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(answer.PointerValue)), why);
  std::abort();
}

// Codes answered with a pointer. For these, FF_FAIL is allowed and any other answer must be
// non-null.
bool IsPointerCode(FFUInt32 code) {
  switch (code) {
    case ffcode::kGetInfo:
    case ffcode::kGetParameterName:
    case ffcode::kGetParameterDisplay:
    case ffcode::kGetExtendedInfo:
    case ffcode::kInstantiateGL:
    case ffcode::kGetPluginShortName:
    case ffcode::kGetParameterElementName:
    case ffcode::kGetParameterGroup:
    case ffcode::kGetParameterDisplayName:
      return true;
    default:
      return false;
  }
}

// Answers that are a result code: success or failure, nothing else.
bool IsResultCode(FFUInt32 code) {
  switch (code) {
    case ffcode::kDeinitialise:
    case ffcode::kSetParameter:
    case ffcode::kProcessOpenGL:
    case ffcode::kDeinstantiateGL:
    case ffcode::kSetTime:
    case ffcode::kConnect:
    case ffcode::kDisconnect:
    case ffcode::kResize:
    case ffcode::kInitialiseV2:
    case ffcode::kSetParameterElementValue:
    case ffcode::kSetBeatInfo:
    case ffcode::kSetHostInfo:
    case ffcode::kSetSampleRate:
    case ffcode::kGetRange:
    case ffcode::kGetThumbnail:
    case ffcode::kGetParameterEvents:
      return true;
    default:
      return false;
  }
}

// Answers that are true or false (or failure for a bad index or instance).
bool IsBoolean(FFUInt32 code) {
  return code == ffcode::kGetInputStatus || code == ffcode::kGetParameterUsage ||
         code == ffcode::kGetParameterVisibility || code == ffcode::kEnablePluginCap;
}

// Five codes return false before the range test, so CheckAnswer holds them to FF_FAIL like unknown
// ones. Past that, a code counts as known only up to kGetParameterDisplayName, outside the gap
// between kResize and kGetNumParameterElements, and not 43, 44, 47 or 48.
bool IsKnown(FFUInt32 code) {
  switch (code) {
    case ffcode::kInitialise:
    case ffcode::kProcessFrame:
    case ffcode::kInstantiate:
    case ffcode::kDeinstantiate:
    case ffcode::kProcessFrameCopy:
      return false;
    default:
      return code <= ffcode::kGetParameterDisplayName &&
             (code <= ffcode::kResize || code >= ffcode::kGetNumParameterElements) && code != 43 &&
             code != 44 && code != 47 && code != 48;
  }
}

// Checks in order: an unknown code must answer exactly FF_FAIL. A pointer answer must be FF_FAIL
// or non-null with bounded texts. Any other answer must fit in 32 bits, and then result and
// boolean codes must hold their allowed values.
void CheckAnswer(FFUInt32 code, FFMixed answer) {
  const auto bits = reinterpret_cast<std::uintptr_t>(answer.PointerValue);
  if (!IsKnown(code)) {
    if (bits != FF_FAIL) Refuse(code, answer, "a retired or unknown code must fail");
    return;
  }
  if (IsPointerCode(code)) {
    if (bits == FF_FAIL) return;
    if (bits == 0) Refuse(code, answer, "a null pointer is no answer");
    if (code == ffcode::kGetInfo) {
      const auto* info = static_cast<const FFPluginInfo*>(answer.PointerValue);
      if (info->APIMajorVersion != 2 || info->PluginType != fftype::kEffect)
        Refuse(code, answer, "not the plugin's information");
    } else if (code == ffcode::kGetExtendedInfo) {
      const auto* info = static_cast<const FFPluginExtendedInfo*>(answer.PointerValue);
      if (std::strlen(info->Description) + std::strlen(info->About) > 4096)
        Refuse(code, answer, "texts run on");
    } else if (code != ffcode::kInstantiateGL &&
               std::strlen(static_cast<const char*>(answer.PointerValue)) > 4096) {
      Refuse(code, answer, "a text runs on");
    }
    return;
  }
  if (bits > 0xFFFFFFFFu) Refuse(code, answer, "stale upper half");
  if (IsResultCode(code) && bits != FF_SUCCESS && bits != FF_FAIL)
    Refuse(code, answer, "not a result code");
  if (IsBoolean(code) && bits > 1 && bits != FF_FAIL) Refuse(code, answer, "not true or false");
}

// A byte modulo 8 chooses: 0 gives null, 1 a destroyed instance, 2 an address the plugin never
// issued, 3 an arbitrary 32-bit address, and 4 to 7 a live instance. A second byte is read only
// when the chosen list is non-empty, so the same bytes can decode differently depending on the
// host's state.
void* PickInstance(Reader& in) {
  Host& host = TheHost();
  static int foreign = 0;
  switch (in.Byte() % 8) {
    case 0:
      return nullptr;
    case 1:
      return host.gone.empty() ? nullptr : host.gone[in.Byte() % host.gone.size()];
    case 2:
      return &foreign;
    case 3:
      return reinterpret_cast<void*>(static_cast<std::uintptr_t>(in.Word()));
    default:
      return host.live.empty() ? nullptr : host.live[in.Byte() % host.live.size()];
  }
}

// Drains every GL error queued by the debug context after the call, so an error is blamed on the
// code that left it and the fuzzer aborts on the first one.
FFMixed Call(FFUInt32 code, FFMixed input, void* instance) {
  const FFMixed answer = plugMain(code, input, instance);
  CheckAnswer(code, answer);
  for (const std::string& error : TheHost().context->TakeErrors()) {
    std::fprintf(stderr, "code %u left a GL error: %s\n", code, error.c_str());
    std::abort();
  }
  return answer;
}

// One frame into the host's framebuffer at a hostile viewport, from hostile input records.
void ProcessFrame(Reader& in, void* instance) {
  Host& host = TheHost();
  FFTexture record{};
  HostileSize(in, record.Width, record.Height);
  HostileSize(in, record.HardwareWidth, record.HardwareHeight);
  record.Handle = in.Byte() % 4 == 0 ? 0 : host.inputTexture;
  FFTexture* inputs[] = {in.Byte() % 8 == 0 ? nullptr : &record};
  const FFUInt32 counts[] = {1, 1, 1, 0, 2, 0xFFFFFFFFu};
  // Braced initialisers are evaluated left to right, so the count byte is read before the
  // input-array byte and the input format stays fixed.
  FFProcessOpenGL frame{in.Pick(counts), in.Byte() % 8 == 0 ? nullptr : inputs,
                        host.outputFramebuffer};
  FFUInt32 width = 0;
  FFUInt32 height = 0;
  HostileSize(in, width, height);
  // Offsets of 0 to 4 together with sizes up to 16384 let the viewport start off the origin and
  // run past the 64x48 framebuffer.
  const GLint x = in.Byte() % 5;
  const GLint y = in.Byte() % 5;
  glBindFramebuffer(GL_FRAMEBUFFER, host.outputFramebuffer);
  glViewport(x, y, static_cast<GLsizei>(width), static_cast<GLsizei>(height));
  Call(ffcode::kProcessOpenGL, Pointer(in.Byte() % 16 == 0 ? nullptr : &frame), instance);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

// All of this call's bytes are read before the cap check, so the bytes that follow decode the same
// whether or not the instance is made.
void Instantiate(Reader& in) {
  Host& host = TheHost();
  FFViewport viewport{in.Byte() % 5u, in.Byte() % 5u, 0, 0};
  HostileSize(in, viewport.width, viewport.height);
  const bool null = in.Byte() % 16 == 0;
  // A few instances at a time are plenty; more would only cost memory.
  if (host.live.size() >= 3) return;
  const FFMixed answer = Call(ffcode::kInstantiateGL, Pointer(null ? nullptr : &viewport), nullptr);
  // Only a successful answer is recorded, so live never holds FF_FAIL.
  if (reinterpret_cast<std::uintptr_t>(answer.PointerValue) != FF_FAIL)
    host.live.push_back(answer.PointerValue);
}

// Any picked handle is passed, stale ones included. Only a handle found in live moves to gone, so
// a repeated deinstantiation adds no duplicate.
void Deinstantiate(void* instance) {
  Host& host = TheHost();
  Call(ffcode::kDeinstantiateGL, UInt(0), instance);
  const auto found = std::find(host.live.begin(), host.live.end(), instance);
  if (found == host.live.end()) return;
  host.live.erase(found);
  host.gone.push_back(instance);
}

// Call bytes of 240 or more, 16 of the 256 values, take a full 32-bit code, which reaches codes no
// table lists.
void OneCall(Reader& in) {
  const std::uint8_t choice = in.Byte();
  const FFUInt32 code =
      choice >= 240 ? in.Word() : kCodes[choice % (sizeof kCodes / sizeof kCodes[0])];
  switch (code) {
    case ffcode::kInstantiateGL:
      return Instantiate(in);
    case ffcode::kDeinstantiateGL:
      return Deinstantiate(PickInstance(in));
    case ffcode::kProcessOpenGL:
      // The arguments are evaluated before ProcessFrame runs, so the instance bytes come before
      // the frame's bytes.
      return ProcessFrame(in, PickInstance(in));
    case ffcode::kSetParameter: {
      FFSetParameter set{in.Pick(kIndices), UInt(Bits(HostileFloat(in)))};
      void* instance = PickInstance(in);
      Call(code, Pointer(in.Byte() % 16 == 0 ? nullptr : &set), instance);
      return;
    }
    case ffcode::kSetTime: {
      double seconds = in.Pick(kTimes);
      if (in.Byte() % 2) seconds = -seconds;
      void* instance = PickInstance(in);
      Call(code, Pointer(in.Byte() % 16 == 0 ? nullptr : &seconds), instance);
      return;
    }
    case ffcode::kResize: {
      FFViewport viewport{in.Byte() % 5u, in.Byte() % 5u, 0, 0};
      HostileSize(in, viewport.width, viewport.height);
      void* instance = PickInstance(in);
      Call(code, Pointer(in.Byte() % 16 == 0 ? nullptr : &viewport), instance);
      return;
    }
    case ffcode::kSetBeatInfo: {
      FFBeatInfo beat{HostileFloat(in), HostileFloat(in)};
      void* instance = PickInstance(in);
      Call(code, Pointer(in.Byte() % 16 == 0 ? nullptr : &beat), instance);
      return;
    }
    case ffcode::kSetHostInfo: {
      // Bit 0 gives a name, bit 1 a version, and bit 2 replaces the record with null.
      const std::uint8_t shape = in.Byte();
      FFHostInfo info{shape & 1 ? "a host" : nullptr, shape & 2 ? "0.1" : nullptr};
      Call(code, Pointer(shape & 4 ? nullptr : &info), nullptr);
      return;
    }
    case ffcode::kGetRange: {
      FFRange range{in.Pick(kIndices), 0.0f, 0.0f};
      Call(code, Pointer(in.Byte() % 16 == 0 ? nullptr : &range), nullptr);
      return;
    }
    case ffcode::kGetParameterElementName:
    case ffcode::kGetParameterElementDefault:
    case ffcode::kSetParameterElementValue: {
      FFSetParameterElement element{in.Pick(kIndices), in.Pick(kIndices),
                                    UInt(Bits(HostileFloat(in)))};
      Call(code, Pointer(in.Byte() % 16 == 0 ? nullptr : &element), nullptr);
      return;
    }
    case ffcode::kGetThumbnail: {
      FFThumbnail thumbnail{in.Pick(kSizes), in.Pick(kSizes), nullptr};
      Call(code, Pointer(in.Byte() % 16 == 0 ? nullptr : &thumbnail), nullptr);
      return;
    }
    case ffcode::kGetParameterEvents: {
      FFParameterEvents events{in.Word(), nullptr};
      void* instance = PickInstance(in);
      Call(code, Pointer(in.Byte() % 16 == 0 ? nullptr : &events), instance);
      return;
    }
    case ffcode::kGetParameterDisplay:
    case ffcode::kGetParameter:
    case ffcode::kGetInputStatus: {
      const FFUInt32 index = in.Pick(kIndices);
      Call(code, UInt(index), PickInstance(in));
      return;
    }
    default: {
      // Codes whose input is a plain number (an index, a capability, a rate) or unused.
      const FFUInt32 input = in.Byte() % 2 ? in.Pick(kIndices) : in.Word();
      Call(code, UInt(input), in.Byte() % 4 == 0 ? PickInstance(in) : nullptr);
      return;
    }
  }
}

}  // namespace

// Runs once before any input. It builds the debug context, the textures and the framebuffer, then
// makes a resident instance directly through plugMain.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  Host& host = TheHost();
  std::string error;
  zc::host::HeadlessContext::Options options;
  options.debug = true;
  host.context = zc::host::HeadlessContext::Create(options, &error);
  if (!host.context) {
    std::fprintf(stderr, "no GL context: %s\n", error.c_str());
    std::abort();
  }
  host.inputTexture = MakeTexture(64, 48);
  host.outputTexture = MakeTexture(64, 48);
  glGenFramebuffers(1, &host.outputFramebuffer);
  glBindFramebuffer(GL_FRAMEBUFFER, host.outputFramebuffer);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, host.outputTexture,
                         0);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  FFViewport viewport{0, 0, 64, 48};
  const FFMixed resident = plugMain(ffcode::kInstantiateGL, Pointer(&viewport), nullptr);
  if (reinterpret_cast<std::uintptr_t>(resident.PointerValue) == FF_FAIL) {
    std::fprintf(stderr, "the plugin refused its first instance\n");
    std::abort();
  }
  // Never added to live, so no run's teardown deinstantiates it and it keeps the shared programs
  // compiled.
  host.resident = resident.PointerValue;
  return 0;
}

// At most 64 calls per input, and fewer when the bytes run out. The last call may still read zeros
// past the end.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Reader in(data, size);
  for (int calls = 0; calls < 64 && !in.Done(); ++calls) OneCall(in);
  // A host releases what it made before it goes.
  Host& host = TheHost();
  while (!host.live.empty()) Deinstantiate(host.live.back());
  // Stale handles from one input are not carried into the next, so each input starts with no
  // destroyed instances to pick.
  host.gone.clear();
  return 0;
}
