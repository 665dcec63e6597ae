// play's window: a GLFW window with an OpenGL 4.1 core context (GLX on X11), Dear ImGui set up
// on it through its GLFW and OpenGL 3 backends, and the plugin's picture laid left of the panel.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "plugin/ffgl/GL.h"

struct GLFWwindow;

namespace zc::host {

class PlayWindow {
 public:
  // Makes its context current and loads GL; the window stays hidden until Show. Null, with the
  // reason in error, without a display or an OpenGL 4.1 core context.
  static std::unique_ptr<PlayWindow> Open(const std::string& title, int width, int height,
                                          std::string* error);
  ~PlayWindow();
  PlayWindow(const PlayWindow&) = delete;
  PlayWindow& operator=(const PlayWindow&) = delete;

  void Show();
  bool ShouldClose() const;
  void Close();
  void ToggleFullscreen();
  // Width and height in the window system's units, which ImGui lays out in.
  std::pair<int, int> Size() const;
  // Makes the window wider by this many units, or narrower, unless it is fullscreen.
  void Widen(int units);
  // Width and height in pixels of what lies left of a column this many units wide: the picture's
  // room, which is the output's size.
  std::pair<int, int> PictureSize(float columnUnits) const;
  // Seconds of a steady clock.
  static double Seconds();

  // Takes the window system's events and starts a frame of the panel.
  void BeginFrame();
  // The keys pressed since the last call, in order, GLFW's key codes; none while the panel takes
  // typing. Kept from GLFW's own events, so that a press shorter than a frame is not lost.
  std::vector<int> TakePressedKeys();
  // Lays the picture, a premultiplied texture of width × height kept bottom row first, over the
  // background, a texture kept top row first, scaled to fit the window left of a column this many
  // units wide. Drawn at EndFrame.
  void ShowPicture(GLuint background, GLuint picture, int width, int height, float columnUnits);
  // Draws the picture and the panel into the window and shows them.
  void EndFrame();

 private:
  explicit PlayWindow(GLFWwindow* window) : window(window) {}
  GLFWwindow* window;
  std::vector<int> pressedKeys;
  int windowed[4] = {};  // position and size before fullscreen
  bool imguiReady = false;
};

// A 2D RGBA8 texture of a top-down picture, deleted with the object.
class PictureTexture {
 public:
  PictureTexture() = default;
  ~PictureTexture();
  PictureTexture(const PictureTexture&) = delete;
  PictureTexture& operator=(const PictureTexture&) = delete;
  // Replaces the texture's contents by the picture (premultiplied RGBA, top row first).
  void Upload(int width, int height, const void* rgba);
  GLuint Id() const { return id; }

 private:
  GLuint id = 0;
};

}  // namespace zc::host
