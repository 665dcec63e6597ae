#include "host/play/ControlPanel.h"

#include <imgui.h>

#include <cstddef>

#include "host/play/PlayWindow.h"

namespace zc::host {

namespace {

constexpr float kControlWidth = 160.0f;
constexpr float kPanelOpacity = 0.5f;

// The plugin's text as an ImGui format, which treats % as a directive.
std::string AsFormat(const std::string& text) {
  std::string format;
  for (char c : text) format += c == '%' ? std::string("%%") : std::string(1, c);
  return format;
}

void OptionControl(PluginInstance& instance, const ParameterInfo& parameter, const char* label,
                   float value, const std::string& shown) {
  if (!ImGui::BeginCombo(label, shown.c_str())) return;
  for (std::size_t option = 0; option < parameter.options.size(); ++option) {
    const float optionValue = parameter.optionValues[option];
    if (ImGui::Selectable(parameter.options[option].c_str(), optionValue == value))
      instance.SetParameter(parameter.index, optionValue);
  }
  ImGui::EndCombo();
}

// Returns whether the parameter has a default the panel can go back to.
bool ParameterControl(PluginInstance& instance, const ParameterInfo& parameter) {
  const std::string label = parameter.displayName.empty() ? parameter.name : parameter.displayName;
  const std::string shown = instance.ParameterText(parameter.index);
  float value = instance.ParameterValue(parameter.index);
  switch (parameter.type) {
    case ffparam::kOption:
      OptionControl(instance, parameter, label.c_str(), value, shown);
      return true;
    case ffparam::kBoolean: {
      bool on = value >= 0.5f;
      if (ImGui::Checkbox(label.c_str(), &on))
        instance.SetParameter(parameter.index, on ? 1.0f : 0.0f);
      return true;
    }
    case ffparam::kEvent:
      ImGui::Button(label.c_str());
      if (ImGui::IsItemActivated()) instance.SetParameter(parameter.index, 1.0f);
      if (ImGui::IsItemDeactivated()) instance.SetParameter(parameter.index, 0.0f);
      return false;
    case ffparam::kText:
    case ffparam::kFile:
      ImGui::LabelText(label.c_str(), "%s", shown.c_str());
      return false;
    default: {
      const float low = parameter.hasRange ? parameter.min : 0.0f;
      const float high = parameter.hasRange ? parameter.max : 1.0f;
      if (ImGui::SliderFloat(label.c_str(), &value, low, high, AsFormat(shown).c_str()))
        instance.SetParameter(parameter.index, value);
      return true;
    }
  }
}

void TempoControls(const PanelReadings& readings, TapTempo* tapTempo, double* bpm,
                   double* barStart) {
  ImGui::InputDouble("BPM", bpm, 1.0, 10.0, "%.1f");
  if (*bpm < 0.0) *bpm = 0.0;
  ImGui::SameLine();
  if (ImGui::Button("Tap")) {
    if (const std::optional<double> tapped = tapTempo->Tap(PlayWindow::Seconds())) *bpm = *tapped;
    *barStart = readings.time - (PlayWindow::Seconds() - tapTempo->BarStart());
  }
}

}  // namespace

void ControlPanel::Draw(const std::string& title, LivePlugin& plugin, const PanelReadings& readings,
                        double* bpm, double* barStart) {
  if (!visible) return;
  ImGui::SetNextWindowPos(ImVec2(8.0f, 8.0f), ImGuiCond_FirstUseEver);
  // The picture stays visible behind the panel.
  ImGui::SetNextWindowBgAlpha(kPanelOpacity);
  ImGui::Begin(title.c_str(), nullptr, ImGuiWindowFlags_AlwaysAutoResize);
  ImGui::PushItemWidth(kControlWidth);
  PluginInstance& instance = plugin.Instance();
  for (const ParameterInfo& parameter : plugin.Parameters()) {
    ImGui::PushID(static_cast<int>(parameter.index));
    if (ParameterControl(instance, parameter)) {
      ImGui::SameLine();
      if (ImGui::SmallButton("default"))
        instance.SetParameter(parameter.index, parameter.defaultValue);
    }
    ImGui::PopID();
  }
  ImGui::Separator();
  ImGui::Text("%.1f fps   %.1f ms a frame   time %.2f s%s", readings.framesPerSecond,
              readings.frameMilliseconds, readings.time, readings.paused ? " (paused)" : "");
  TempoControls(readings, &tapTempo, bpm, barStart);
  ImGui::PopItemWidth();
  ImGui::End();
}

}  // namespace zc::host
