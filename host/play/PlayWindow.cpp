/*
 * Opens a GLFW window with an OpenGL 4.1 core context, sets Dear ImGui up on it, and each frame
 * draws the plugin's picture behind the panel. A frame runs BeginFrame, then the panel and
 * ShowPicture, then EndFrame. Key presses collect in pressedKeys through GLFW's key callback,
 * which finds the vector through the window's user pointer, until TakePressedKeys swaps them out.
 * PictureTexture owns one GL texture and replaces it on each upload.
 */
#include "host/play/PlayWindow.h"

#include <backends/imgui_impl_glfw.h>
#include <backends/imgui_impl_opengl3.h>
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "host/core/GlProgram.h"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

namespace zc::host {

namespace {

// GLFW reports its errors through this callback, so the latest description is kept here for Open's
// error messages.
std::string lastGlfwError;

void KeepGlfwError(int, const char* description) {
  lastGlfwError = description ? description : "unknown GLFW error";
}

// Makes the next image of the draw list blend as premultiplied colour; ImGui's own blending is
// for straight colour. The backend sets its state again after the image.
void BlendPremultiplied(const ImDrawList*, const ImDrawCmd*) {
  // The picture's colour is already multiplied by alpha, so the source is added whole and the
  // destination is scaled by one minus alpha.
  glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
}

void KeepPressedKey(GLFWwindow* window, int key, int, int action, int) {
  // The user pointer is the window's pressedKeys, set in Open. Only presses are kept, not repeats
  // or releases.
  if (action == GLFW_PRESS)
    static_cast<std::vector<int>*>(glfwGetWindowUserPointer(window))->push_back(key);
}

ImTextureID AsTextureId(GLuint texture) {
  // ImTextureID carries a GL texture name widened to a pointer-sized integer.
  return reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(texture));
}

}  // namespace

std::unique_ptr<PlayWindow> PlayWindow::Open(const std::string& title, int width, int height,
                                             std::string* error) {
  glfwSetErrorCallback(KeepGlfwError);
  if (!glfwInit()) {
    *error = "no window: " + lastGlfwError;
    return nullptr;
  }
  glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 4);
  glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 1);
  glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
  glfwWindowHint(GLFW_OPENGL_FORWARD_COMPAT, GLFW_TRUE);
  // Shown once the panel beside the picture has set its width.
  glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
  GLFWwindow* made = glfwCreateWindow(width, height, title.c_str(), nullptr, nullptr);
  if (!made) {
    *error = "no window with an OpenGL 4.1 core context: " + lastGlfwError;
    glfwTerminate();
    return nullptr;
  }
  std::unique_ptr<PlayWindow> window(new PlayWindow(made));
  glfwMakeContextCurrent(made);
  // Each swap waits for the display's refresh, which paces the loop.
  glfwSwapInterval(1);
  if (!ffglex::LoadGL()) {
    *error = "GL entry points could not be loaded";
    // Returning drops the unique_ptr, whose destructor destroys the window and ends GLFW.
    // imguiReady is still false, so ImGui is not shut down.
    return nullptr;
  }
  // Installed before ImGui's backend, which calls it after its own.
  glfwSetWindowUserPointer(made, &window->pressedKeys);
  glfwSetKeyCallback(made, KeepPressedKey);
  IMGUI_CHECKVERSION();
  ImGui::CreateContext();
  ImGuiIO& io = ImGui::GetIO();
  // With no ini file, the panel's layout is not saved between runs.
  io.IniFilename = nullptr;
  // Built now, so that the panel can measure its text before the first frame.
  io.Fonts->AddFontDefault();
  io.Fonts->Build();
  // Passing true installs ImGui's own callbacks, which chain to KeepPressedKey installed before
  // them.
  ImGui_ImplGlfw_InitForOpenGL(made, true);
  ImGui_ImplOpenGL3_Init("#version 410 core");
  // Set last, so the destructor shuts ImGui down only once it is fully set up.
  window->imguiReady = true;
  return window;
}

PlayWindow::~PlayWindow() {
  if (imguiReady) {
    ImGui_ImplOpenGL3_Shutdown();
    ImGui_ImplGlfw_Shutdown();
    ImGui::DestroyContext();
  }
  glfwDestroyWindow(window);
  glfwTerminate();
}

void PlayWindow::Show() {
  glfwShowWindow(window);
}

bool PlayWindow::ShouldClose() const {
  return glfwWindowShouldClose(window);
}

void PlayWindow::Close() {
  glfwSetWindowShouldClose(window, GLFW_TRUE);
}

void PlayWindow::ToggleFullscreen() {
  if (glfwGetWindowMonitor(window)) {
    // Restores the windowed position and size saved when fullscreen began.
    glfwSetWindowMonitor(window, nullptr, windowed[0], windowed[1], windowed[2], windowed[3], 0);
    return;
  }
  GLFWmonitor* monitor = glfwGetPrimaryMonitor();
  const GLFWvidmode* mode = monitor ? glfwGetVideoMode(monitor) : nullptr;
  if (!mode) return;
  // Saves the windowed position and size for the way back from fullscreen.
  glfwGetWindowPos(window, &windowed[0], &windowed[1]);
  glfwGetWindowSize(window, &windowed[2], &windowed[3]);
  glfwSetWindowMonitor(window, monitor, 0, 0, mode->width, mode->height, mode->refreshRate);
}

std::pair<int, int> PlayWindow::Size() const {
  int width = 0;
  int height = 0;
  glfwGetWindowSize(window, &width, &height);
  return {width, height};
}

void PlayWindow::Widen(int units) {
  if (glfwGetWindowMonitor(window)) return;
  const auto [width, height] = Size();
  // The width never drops below one unit.
  glfwSetWindowSize(window, std::max(width + units, 1), height);
}

std::pair<int, int> PlayWindow::PictureSize(float columnUnits) const {
  int width = 0;
  int height = 0;
  glfwGetFramebufferSize(window, &width, &height);
  const int units = Size().first;
  // Converts the column from window units to framebuffer pixels, since these differ on
  // high-density displays. For example, a 300-unit column in an 800-unit window with a 1600-pixel
  // framebuffer takes 600 pixels, leaving 1000 pixels for the picture.
  const int column = units > 0 ? static_cast<int>(std::lround(columnUnits * width / units)) : 0;
  return {width - column, height};
}

double PlayWindow::Seconds() {
  return glfwGetTime();
}

void PlayWindow::BeginFrame() {
  glfwPollEvents();
  ImGui_ImplOpenGL3_NewFrame();
  ImGui_ImplGlfw_NewFrame();
  ImGui::NewFrame();
}

std::vector<int> PlayWindow::TakePressedKeys() {
  std::vector<int> keys;
  keys.swap(pressedKeys);
  // Only typing into the panel takes the keys: a slider held or just let go leaves them to play.
  if (ImGui::GetIO().WantTextInput) keys.clear();
  return keys;
}

void PlayWindow::ShowPicture(GLuint background, GLuint picture, int width, int height,
                             float columnUnits) {
  const ImVec2 room(ImGui::GetIO().DisplaySize.x - columnUnits, ImGui::GetIO().DisplaySize.y);
  // Nothing is drawn when the column takes the whole width.
  if (room.x <= 0.0f || room.y <= 0.0f) return;
  // Scaling by the tighter side keeps the aspect ratio. For example, a 1920×1080 picture in
  // 960×720 units is scaled by 0.5 to 960×540 and starts 90 units from the top.
  const float scale =
      std::min(room.x / static_cast<float>(width), room.y / static_cast<float>(height));
  const ImVec2 size(static_cast<float>(width) * scale, static_cast<float>(height) * scale);
  const ImVec2 start((room.x - size.x) / 2.0f, (room.y - size.y) / 2.0f);
  const ImVec2 end(start.x + size.x, start.y + size.y);
  ImDrawList* list = ImGui::GetBackgroundDrawList();
  list->AddImage(AsTextureId(background), start, end);
  list->AddCallback(BlendPremultiplied, nullptr);
  // The vertical texture coordinates are swapped because the picture texture is kept bottom row
  // first.
  list->AddImage(AsTextureId(picture), start, end, ImVec2(0.0f, 1.0f), ImVec2(1.0f, 0.0f));
  // Puts ImGui's own render state back for the panel drawn after the picture.
  list->AddCallback(ImDrawCallback_ResetRenderState, nullptr);
}

void PlayWindow::EndFrame() {
  ImGui::Render();
  int width = 0;
  int height = 0;
  glfwGetFramebufferSize(window, &width, &height);
  // The viewport and the clear are in framebuffer pixels; whatever the picture and panel do not
  // cover stays black.
  glViewport(0, 0, width, height);
  glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
  glfwSwapBuffers(window);
}

PictureTexture::~PictureTexture() {
  glDeleteTextures(1, &id);
}

void PictureTexture::Upload(int width, int height, const void* rgba) {
  // GL ignores a texture name of 0, so the first upload needs no check. Each upload makes a new
  // texture, so Id changes with it.
  glDeleteTextures(1, &id);
  id = MakeTexture(GL_RGBA8, width, height, GL_UNSIGNED_BYTE, rgba);
}

}  // namespace zc::host
