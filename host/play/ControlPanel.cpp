/*
 * ControlPanel::Draw fixes an undecorated ImGui window from left to the display's right edge. It
 * shows the title, the hint while readings.noArcs holds, the plugin's controls, the readings and
 * the tempo. Width computes the same Layout through LayoutFor, so the host can size the column
 * before drawing it. Each control sends its change to the PluginInstance at once, and Draw returns
 * whether any did.
 */
#include "host/play/ControlPanel.h"

#include <imgui.h>

#include <algorithm>
#include <cfloat>
#include <cstddef>

#include "host/media/TransparencyHint.h"
#include "host/play/PlayWindow.h"

namespace zc::host {

namespace {

// Wide enough for the longest option label of this plugin's drop-downs.
constexpr float kControlWidth = 140.0f;
// More controls than two columns hold stay in two columns, and the window scrolls.
constexpr int kMostColumns = 2;
constexpr const char* kDefaultLabel = "default";
const ImVec4 kHintColour(1.0f, 0.75f, 0.3f, 1.0f);

// The panel's controls: rows in each of its columns, filled one column after the other.
struct Layout {
  int columns = 1;
  int rows = 0;
  float columnWidth = 0.0f;
};

// Returns a reference into parameter, valid as long as the parameter is.
const std::string& Label(const ParameterInfo& parameter) {
  return parameter.displayName.empty() ? parameter.name : parameter.displayName;
}

// Measured with the font itself, so that the width is known before the first frame.
float TextWidth(const char* text) {
  // The atlas's first font, which the panel draws with.
  const ImFont* font = ImGui::GetIO().Fonts->Fonts[0];
  return font->CalcTextSizeA(font->FontSize, FLT_MAX, 0.0f, text).x;
}

// With a 13-unit font, item spacing 4, frame padding 3 and window padding 8, line is 17, row is 23
// and around is 94. A height of 360 then fits (360 − 94) / 23 = 11 rows. For 15 controls that
// gives min((15 + 10) / 11, 2) = 2 columns of (15 + 1) / 2 = 8 rows.
Layout LayoutFor(const std::vector<ParameterInfo>& parameters, float height) {
  const ImGuiStyle& style = ImGui::GetStyle();
  const float fontSize = ImGui::GetIO().Fonts->Fonts[0]->FontSize;
  const float line = fontSize + style.ItemSpacing.y;
  const float row = fontSize + 2.0f * style.FramePadding.y + style.ItemSpacing.y;
  // The plugin's name above the controls; a separator, two lines of readings and the tempo below.
  const float around = 2.0f * style.WindowPadding.y + 3.0f * line + style.ItemSpacing.y + row;
  // Both are at least 1: an empty list still gives one column, and a window lower than the
  // surroundings never divides by zero.
  const int count = std::max(static_cast<int>(parameters.size()), 1);
  const int fit = std::max(static_cast<int>((height - around) / row), 1);
  Layout layout;
  layout.columns = std::min((count + fit - 1) / fit, kMostColumns);
  layout.rows = (count + layout.columns - 1) / layout.columns;
  float label = 0.0f;
  for (const ParameterInfo& parameter : parameters)
    label = std::max(label, TextWidth(Label(parameter).c_str()));
  // A row is the control, a gap, the widest label, a gap, the default button (its text plus
  // padding) and the gap to the next column.
  layout.columnWidth = kControlWidth + style.ItemInnerSpacing.x + label + style.ItemSpacing.x +
                       TextWidth(kDefaultLabel) + 2.0f * style.FramePadding.x + style.ItemSpacing.x;
  return layout;
}

// The plugin's text as an ImGui format, which treats % as a directive.
std::string AsFormat(const std::string& text) {
  // "50%" becomes "50%%", so the text shows as written and takes no argument.
  std::string format;
  for (char c : text) format += c == '%' ? std::string("%%") : std::string(1, c);
  return format;
}

// Selecting any option, the current one included, sets it and counts as a change. Closing the list
// without a choice changes nothing.
bool OptionControl(PluginInstance& instance, const ParameterInfo& parameter, const char* label,
                   float value, const std::string& shown) {
  if (!ImGui::BeginCombo(label, shown.c_str())) return false;
  bool changed = false;
  for (std::size_t option = 0; option < parameter.options.size(); ++option) {
    const float optionValue = parameter.optionValues[option];
    if (ImGui::Selectable(parameter.options[option].c_str(), optionValue == value)) {
      instance.SetParameter(parameter.index, optionValue);
      changed = true;
    }
  }
  ImGui::EndCombo();
  return changed;
}

// Events, text and files get no default button.
bool HasDefault(const ParameterInfo& parameter) {
  return parameter.type != ffparam::kEvent && parameter.type != ffparam::kText &&
         parameter.type != ffparam::kFile;
}

// Returns whether the control changed the parameter.
bool ParameterControl(PluginInstance& instance, const ParameterInfo& parameter) {
  const char* label = Label(parameter).c_str();
  const std::string shown = instance.ParameterText(parameter.index);
  // Read from the instance every frame, so values set elsewhere, by a script or a reload, show at
  // once.
  float value = instance.ParameterValue(parameter.index);
  switch (parameter.type) {
    case ffparam::kOption:
      return OptionControl(instance, parameter, label, value, shown);
    case ffparam::kBoolean: {
      // Anything from 0.5 up reads as on, and a toggle writes exactly 0 or 1.
      bool on = value >= 0.5f;
      if (!ImGui::Checkbox(label, &on)) return false;
      instance.SetParameter(parameter.index, on ? 1.0f : 0.0f);
      return true;
    }
    case ffparam::kEvent:
      // Press-and-hold: the parameter is 1 from the press until the release, then 0.
      ImGui::Button(label);
      if (ImGui::IsItemActivated()) instance.SetParameter(parameter.index, 1.0f);
      if (ImGui::IsItemDeactivated()) instance.SetParameter(parameter.index, 0.0f);
      return ImGui::IsItemActivated() || ImGui::IsItemDeactivated();
    case ffparam::kText:
    case ffparam::kFile:
      // Text and file parameters are shown only, never edited here.
      ImGui::LabelText(label, "%s", shown.c_str());
      return false;
    default: {
      // Without a range, the slider spans 0 to 1.
      const float low = parameter.hasRange ? parameter.min : 0.0f;
      const float high = parameter.hasRange ? parameter.max : 1.0f;
      if (!ImGui::SliderFloat(label, &value, low, high, AsFormat(shown).c_str())) return false;
      instance.SetParameter(parameter.index, value);
      return true;
    }
  }
}

bool Controls(PluginInstance& instance, const std::vector<ParameterInfo>& parameters,
              const Layout& layout) {
  bool changed = false;
  const ImVec2 origin = ImGui::GetCursorPos();
  const float row = ImGui::GetFrameHeightWithSpacing();
  for (std::size_t place = 0; place < parameters.size(); ++place) {
    const ParameterInfo& parameter = parameters[place];
    const int column = static_cast<int>(place) / layout.rows;
    const int line = static_cast<int>(place) % layout.rows;
    ImGui::SetCursorPos(ImVec2(origin.x + column * layout.columnWidth, origin.y + line * row));
    // Scoped by the parameter's index, so two controls with the same label stay apart.
    ImGui::PushID(static_cast<int>(parameter.index));
    changed |= ParameterControl(instance, parameter);
    if (HasDefault(parameter)) {
      ImGui::SameLine();
      if (ImGui::SmallButton(kDefaultLabel)) {
        instance.SetParameter(parameter.index, parameter.defaultValue);
        changed = true;
      }
    }
    ImGui::PopID();
  }
  // The cursor ends below the full first column, so what follows starts under the controls.
  ImGui::SetCursorPos(ImVec2(origin.x, origin.y + layout.rows * row));
  return changed;
}

bool TempoControls(const PanelReadings& readings, TapTempo* tapTempo, double* bpm,
                   double* barStart) {
  bool changed = ImGui::InputDouble("BPM", bpm, 1.0, 10.0, "%.1f");
  // The step buttons could take it below zero; zero is the floor.
  if (*bpm < 0.0) *bpm = 0.0;
  ImGui::SameLine();
  if (ImGui::Button("Tap")) {
    // When Tap gives no tempo, bpm stays as it was. The bar start still moves: host seconds since
    // the tapped bar began are taken from the play time. At play time 12.0, host time 100.0 and a
    // bar begun at 99.5, barStart is 11.5.
    if (const std::optional<double> tapped = tapTempo->Tap(PlayWindow::Seconds())) *bpm = *tapped;
    *barStart = readings.time - (PlayWindow::Seconds() - tapTempo->BarStart());
    changed = true;
  }
  return changed;
}

}  // namespace

float ControlPanel::Width(const std::vector<ParameterInfo>& parameters, float height) const {
  if (!visible) return 0.0f;
  const ImGuiStyle& style = ImGui::GetStyle();
  const Layout layout = LayoutFor(parameters, height);
  // Room for a scroll bar, which the panel needs when the window is too low for it.
  return layout.columns * layout.columnWidth - style.ItemSpacing.x + 2.0f * style.WindowPadding.x +
         style.ScrollbarSize;
}

bool ControlPanel::Draw(const std::string& title, LivePlugin& plugin, const PanelReadings& readings,
                        double* bpm, double* barStart, float left) {
  if (!visible) return false;
  // Full display height, from left to the right edge, opaque and with nothing the user can move,
  // resize or collapse.
  const ImVec2 room = ImGui::GetIO().DisplaySize;
  ImGui::SetNextWindowPos(ImVec2(left, 0.0f));
  ImGui::SetNextWindowSize(ImVec2(room.x - left, room.y));
  ImGui::SetNextWindowBgAlpha(1.0f);
  ImGui::Begin("##panel", nullptr,
               ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                   ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoSavedSettings);
  ImGui::TextUnformatted(title.c_str());
  if (readings.noArcs) {
    ImGui::PushStyleColor(ImGuiCol_Text, kHintColour);
    ImGui::TextWrapped("%s", kNoTransparencyHint);
    ImGui::PopStyleColor();
  }
  // Every control gets kControlWidth, the width LayoutFor counts on.
  ImGui::PushItemWidth(kControlWidth);
  bool changed =
      Controls(plugin.Instance(), plugin.Parameters(), LayoutFor(plugin.Parameters(), room.y));
  ImGui::Separator();
  ImGui::Text("%.1f fps   %.1f ms a frame", readings.framesPerSecond, readings.frameMilliseconds);
  ImGui::Text("time %.2f s%s", readings.time, readings.paused ? " (paused)" : "");
  changed |= TempoControls(readings, &tapTempo, bpm, barStart);
  ImGui::PopItemWidth();
  ImGui::End();
  return changed;
}

}  // namespace zc::host
