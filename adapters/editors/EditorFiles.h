// The effect's description for the video editors that use the frei0r filter through MLT:
// Kdenlive's effect description and Shotcut's filter folder (meta.qml, ui.qml). Made from the
// plugin's own parameter list and words when the project is built, so they never drift from it.
#pragma once

#include <string>
#include <vector>

#include "host/core/PluginLibrary.h"

namespace zc::editors {

// MLT's name of the frei0r filter, which both editors put in their projects.
inline constexpr char kMltService[] = "frei0r.zem_corva";
// Shotcut's name of its filter folder, which it puts in its projects (shotcut:filter).
inline constexpr char kShotcutId[] = "zem_corva";
// The name both editors list the effect under.
inline constexpr char kEffectName[] = "Zem Corva";

// What a user must know about an export with this effect, for both editors' texts.
std::string ExportNote();

// Kdenlive's description (frei0r_zem_corva.xml). Parameters are named by index, as MLT looks
// them up; numbers are keyframeable, stored as frei0r's 0..1 and shown in the effect's own
// range, or as a percentage of a range that does not start at 0.
std::string KdenliveDescription(const std::vector<host::ParameterInfo>& parameters);

// Shotcut's meta.qml: the name, keywords and the numbers that its keyframes panel offers.
std::string ShotcutMeta(const std::vector<host::ParameterInfo>& parameters);
// Shotcut's ui.qml: one control per parameter, with its default, range or labels.
std::string ShotcutUi(const std::vector<host::ParameterInfo>& parameters);

}  // namespace zc::editors
