/*
 * Builds three editor files as text from the plugin's parameter list: Kdenlive's effect XML, and
 * Shotcut's meta.qml and ui.qml. Each public builder walks the parameters in list order and
 * appends fragments from the helpers above it. All the helpers share one rule: an option parameter
 * is written by its labels, and a number by its range. Low and High choose that range, and Number
 * writes every value the same way whatever the process locale. The builders keep no state of their
 * own between calls.
 */
#include "adapters/editors/EditorFiles.h"

#include <algorithm>
#include <cmath>
#include <sstream>

#include "adapters/frei0r/Frei0rParameters.h"
#include "plugin/EffectWords.h"

namespace zc::editors {

namespace {

using host::ParameterInfo;

// Written into an XML comment in the Kdenlive file and a // line in both QML files, so it must
// never contain two hyphens in a row.
constexpr char kMadeBy[] =
    "Made by zc_make_editor_files from the plugin's parameter list when the project is built: "
    "change the plugin or the generator, not this file.";

// The classic locale keeps '.' as the decimal separator even where the process locale uses ','.
// Eight significant digits in the default format print 0.04 as "0.04" and 1e9 as "1e+09".
std::string Number(double value) {
  std::ostringstream text;
  text.imbue(std::locale::classic());
  text.precision(8);
  text << value;
  return text.str();
}

// Enough decimals to show a step of a thousandth of the range.
int Decimals(const ParameterInfo& parameter) {
  // Worked: a span of 1 gives ceil(3 - 0) = 3, 100 gives 1, 2000 gives ceil(-0.30) = 0, and 0.5
  // gives ceil(3.30) = 4. An empty or inverted range falls back to 3.
  const double span = parameter.max - parameter.min;
  return span > 0.0 ? std::max(0, static_cast<int>(std::ceil(3.0 - std::log10(span)))) : 3;
}

// Escapes the characters that matter in element text and in double-quoted attributes. Apostrophes
// are left alone because every attribute written here is double-quoted.
std::string XmlText(const std::string& text) {
  std::string escaped;
  for (const char c : text) {
    switch (c) {
      case '&':
        escaped += "&amp;";
        break;
      case '<':
        escaped += "&lt;";
        break;
      case '>':
        escaped += "&gt;";
        break;
      case '"':
        escaped += "&quot;";
        break;
      default:
        escaped += c;
    }
  }
  return escaped;
}

// A JavaScript (and JSON) string literal.
std::string Quoted(const std::string& text) {
  // Only a quote or a backslash gets a backslash before it, so a"b becomes "a\"b".
  std::string quoted = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') quoted += '\\';
    quoted += c;
  }
  return quoted + '"';
}

std::string Joined(const std::vector<std::string>& items, const char* separator) {
  std::string joined;
  // The separator goes only between items, so {"a","b"} with ";" gives "a;b", and an empty list
  // gives an empty string.
  for (std::size_t i = 0; i < items.size(); ++i) joined += (i ? separator : "") + items[i];
  return joined;
}

// The effect's range, or frei0r's own 0..1 where the plugin gives none.
double Low(const ParameterInfo& parameter) {
  return parameter.hasRange ? parameter.min : 0.0;
}
// Must agree with Low on hasRange, so that a range always has both of its ends from the same
// source.
double High(const ParameterInfo& parameter) {
  return parameter.hasRange ? parameter.max : 1.0;
}

std::string Purpose(const ParameterInfo& parameter) {
  return words::Purpose(parameter.name);
}

std::string KdenliveComment(const ParameterInfo& parameter) {
  // Options and ranges starting at 0 get only the purpose, because Kdenlive already shows the
  // effect's own values there. Any other range is shown as a percentage, so its ends are spelled
  // out; for -1..1 this appends "(0% is -1, 100% is 1)".
  if (frei0r::IsOption(parameter) || Low(parameter) == 0.0) return Purpose(parameter);
  return Purpose(parameter) + " (0% is " + Number(Low(parameter)) + ", 100% is " +
         Number(High(parameter)) + ")";
}

// Picks one of three forms on the same conditions as KdenliveComment, so the comment always
// matches how the value is shown.
std::string KdenliveParameter(const ParameterInfo& parameter) {
  std::ostringstream xml;
  const std::string name = std::to_string(parameter.index);
  // For options {"Soft","Hard"} this writes paramlist "Soft;Hard" and paramlistdisplay
  // "Soft,Hard". For a range 0..10, factor 10 shows a stored 0.5 as 5. For a range -1..1, a stored
  // 0.25 shows as 25%. Numeric defaults go through NominalValue, so they are in the same stored
  // units that MLT keeps.
  if (frei0r::IsOption(parameter)) {
    // The labels themselves are the values: the filter takes a label, and a project stays
    // readable.
    xml << "  <parameter type=\"list\" name=\"" << name << "\" default=\""
        << XmlText(frei0r::OptionLabel(parameter, parameter.defaultValue)) << "\" paramlist=\""
        << XmlText(Joined(parameter.options, ";")) << "\" paramlistdisplay=\""
        << XmlText(Joined(parameter.options, ",")) << "\">\n";
  } else if (Low(parameter) == 0.0) {
    // Kdenlive shows MLT's value times the factor: the effect's own range.
    xml << "  <parameter type=\"animated\" name=\"" << name << "\" default=\""
        << Number(frei0r::NominalValue(parameter, parameter.defaultValue)) << "\" min=\"0\" max=\""
        << Number(High(parameter)) << "\" factor=\"" << Number(High(parameter)) << "\" decimals=\""
        << Decimals(parameter) << "\">\n";
  } else {
    // Kdenlive does not shift a keyframeable value (it ignores offset there): a range that
    // starts elsewhere than 0 is shown as a percentage of it, and the comment gives its ends.
    xml << "  <parameter type=\"animated\" name=\"" << name << "\" default=\""
        << Number(frei0r::NominalValue(parameter, parameter.defaultValue))
        << "\" min=\"0\" max=\"100\" factor=\"100\" suffix=\"%\" decimals=\"1\">\n";
  }
  // The display name and comment may hold any characters, so both are escaped like the attributes.
  xml << "    <name>" << XmlText(parameter.displayName) << "</name>\n";
  xml << "    <comment>" << XmlText(KdenliveComment(parameter)) << "</comment>\n";
  xml << "  </parameter>\n";
  return xml.str();
}

// Writes one JavaScript object for ui.qml's parameters array. The property is the index as a
// string, to match filter.get. A number's default stays in the effect's own range, because
// ui.qml's nominal() converts it when storing. An option's default is its label, and the presence
// of "options" is what ui.qml tests to tell the two kinds apart.
std::string ShotcutParameter(const ParameterInfo& parameter) {
  std::ostringstream js;
  js << "{\"property\": " << Quoted(std::to_string(parameter.index))
     << ", \"label\": " << Quoted(parameter.displayName)
     << ", \"tip\": " << Quoted(Purpose(parameter));
  if (frei0r::IsOption(parameter)) {
    std::vector<std::string> labels;
    // Each label is quoted on its own, so a label holding a comma or a quote stays a single array
    // entry.
    for (const std::string& label : parameter.options) labels.push_back(Quoted(label));
    js << ", \"options\": [" << Joined(labels, ", ")
       << "], \"default\": " << Quoted(frei0r::OptionLabel(parameter, parameter.defaultValue));
  } else {
    js << ", \"min\": " << Number(Low(parameter)) << ", \"max\": " << Number(High(parameter))
       << ", \"default\": " << Number(parameter.defaultValue)
       << ", \"decimals\": " << Decimals(parameter);
  }
  js << "}";
  return js.str();
}

}  // namespace

// Appears in both the Kdenlive description and the note at the top of Shotcut's panel, so the two
// editors always tell the user the same thing.
std::string ExportNote() {
  return "Turn Parallel processing off when you export with this effect: each worker thread would "
         "run an effect of its own, and the frames would alternate between their simulations.";
}

// Both the tag and the id are MLT's service name. The description joins the summary, the key-first
// note and the export note into one escaped text, and then one parameter element follows for each
// parameter in list order.
std::string KdenliveDescription(const std::vector<ParameterInfo>& parameters) {
  std::ostringstream xml;
  xml << "<?xml version=\"1.0\"?>\n<!DOCTYPE kpartgui>\n<!-- " << kMadeBy << " -->\n";
  xml << "<effect tag=\"" << kMltService << "\" id=\"" << kMltService << "\">\n";
  xml << "  <name>" << kEffectName << "</name>\n";
  xml << "  <description>"
      << XmlText(std::string(words::Summary()) + ". " + words::KeyFirstNote() + " " + ExportNote())
      << "</description>\n";
  xml << "  <author>The Zem Corva authors</author>\n";
  // The list order is kept, so the Kdenlive panel shows the parameters in the plugin's own order.
  for (const ParameterInfo& parameter : parameters) xml << KdenliveParameter(parameter);
  xml << "</effect>\n";
  return xml.str();
}

// Option parameters are skipped because only numbers go to the keyframes panel. For numbers at
// indexes 0 and 2 with an option at 1, simpleProperties becomes ["0", "2"], with one Parameter
// block for each of the two numbers.
std::string ShotcutMeta(const std::vector<ParameterInfo>& parameters) {
  std::vector<std::string> numbers;
  std::vector<std::string> keyframed;
  for (const ParameterInfo& parameter : parameters) {
    if (frei0r::IsOption(parameter)) continue;
    const std::string property = Quoted(std::to_string(parameter.index));
    numbers.push_back(property);
    // The bounds 0 and 1 are frei0r's stored units, not the effect's range; the keyframes panel
    // edits the stored value directly.
    keyframed.push_back(
        "            Parameter {\n"
        "                name: " +
        Quoted(parameter.displayName) +
        "\n"
        "                property: " +
        property +
        "\n"
        "                isCurve: true\n"
        "                minimum: 0\n"
        "                maximum: 1\n"
        "            }");
  }
  std::ostringstream qml;
  // The keywords are a single fixed literal, not built from the parameter list.
  qml << "// " << kMadeBy << "\n"
      << "import QtQuick 2.0\n"
      << "import org.shotcut.qml 1.0\n\n"
      << "Metadata {\n"
      << "    type: Metadata.Filter\n"
      << "    objectName: " << Quoted(kShotcutId) << "\n"
      << "    name: " << Quoted(kEffectName) << "\n"
      << "    keywords: \"electric arcs lightning energy glow outline aura key debris particles "
         "zem corva\"\n"
      << "    mlt_service: " << Quoted(kMltService) << "\n"
      << "    qml: \"ui.qml\"\n"
      << "    keyframes {\n"
      << "        allowAnimateIn: true\n"
      << "        allowAnimateOut: true\n"
      << "        simpleProperties: [" << Joined(numbers, ", ") << "]\n"
      << "        parameters: [\n"
      << Joined(keyframed, ",\n") << "\n        ]\n"
      << "    }\n"
      << "}\n";
  // Like the other builders, this returns the whole file as one string, and the caller writes it
  // out.
  return qml.str();
}

// Builds a panel with one control per parameter, including options. The QML converts a slider
// value to frei0r's 0..1 with nominal() and back with shown(). It stores options as labels, and it
// writes at the playhead's position only when the property already has keyframes. The refresh
// signal re-reads every row when the filter changes or the playhead moves, so keyframed values
// follow the position.
std::string ShotcutUi(const std::vector<ParameterInfo>& parameters) {
  std::vector<std::string> entries;
  for (const ParameterInfo& parameter : parameters) entries.push_back(ShotcutParameter(parameter));
  std::ostringstream qml;
  // On a new filter, every default is written in stored units and saved as the preset before the
  // first refresh. Each row's updating flag stops the slider's own change signal from writing a
  // value back while update() sets it.
  qml << "// " << kMadeBy << "\n"
      << "import QtQuick 2.12\n"
      << "import QtQuick.Controls 2.12\n"
      << "import QtQuick.Layouts 1.12\n"
      << "import Shotcut.Controls 1.0 as Shotcut\n\n"
      << "Item {\n"
      << "    id: root\n\n"
      << "    // A number is shown in the effect's range and stored as frei0r's 0..1 of it; an\n"
      << "    // option is stored as its label.\n"
      << "    readonly property var parameters: [\n        " << Joined(entries, ",\n        ")
      << "\n    ]\n"
      << "    readonly property string note: "
      << Quoted(std::string(words::KeyFirstNote()) + " " + ExportNote()) << "\n"
      << "    signal refresh()\n\n"
      << R"(    function position() {
        return Math.max(producer.position - (filter.in - producer.in), 0);
    }

    function nominal(p, value) {
        return (value - p.min) / (p.max - p.min);
    }

    // A property the project does not set is at the effect's default.
    function shown(p) {
        if (filter.get(p.property) === "")
            return p.default;
        return p.min + filter.getDouble(p.property, position()) * (p.max - p.min);
    }

    function store(p, value) {
        if (p.options)
            filter.set(p.property, value);
        else if (filter.keyframeCount(p.property) > 0)
            filter.set(p.property, nominal(p, value), position());
        else
            filter.set(p.property, nominal(p, value));
    }

    // The filter takes an option by its label, letter case aside, or by its number.
    function optionIndex(p) {
        var value = filter.get(p.property).toLowerCase();
        if (value === "")
            return p.options.indexOf(p.default);
        for (var i = 0; i < p.options.length; ++i) {
            if (p.options[i].toLowerCase() === value)
                return i;
        }
        var number = parseInt(value);
        return number >= 0 && number < p.options.length ? number : p.options.indexOf(p.default);
    }

    width: 350
    height: column.implicitHeight + 16
    Component.onCompleted: {
        if (filter.isNew) {
            var properties = [];
            for (var i = 0; i < parameters.length; ++i) {
                var p = parameters[i];
                filter.set(p.property, p.options ? p.default : nominal(p, p.default));
                properties.push(p.property);
            }
            filter.savePreset(properties);
        }
        refresh();
    }

    ColumnLayout {
        id: column

        anchors.fill: parent
        anchors.margins: 8

        Label {
            text: root.note
            wrapMode: Text.WordWrap
            Layout.fillWidth: true
        }

        Repeater {
            model: root.parameters

            delegate: RowLayout {
                id: row

                property var p: modelData
                property bool updating: false

                function update() {
                    updating = true;
                    if (p.options)
                        combo.currentIndex = optionIndex(p);
                    else
                        slider.value = shown(p);
                    updating = false;
                }

                Label {
                    text: row.p.label
                    horizontalAlignment: Text.AlignRight
                    Layout.preferredWidth: 90

                    Shotcut.HoverTip {
                        text: row.p.tip
                    }
                }

                Shotcut.SliderSpinner {
                    id: slider

                    visible: !row.p.options
                    minimumValue: row.p.options ? 0 : row.p.min
                    maximumValue: row.p.options ? 1 : row.p.max
                    decimals: row.p.options ? 0 : row.p.decimals
                    Layout.fillWidth: true
                    onValueChanged: {
                        if (!row.updating)
                            store(row.p, value);
                    }
                }

                Shotcut.ComboBox {
                    id: combo

                    visible: !!row.p.options
                    model: row.p.options ? row.p.options : []
                    Layout.fillWidth: true
                    onActivated: store(row.p, row.p.options[currentIndex])
                }

                Shotcut.UndoButton {
                    onClicked: {
                        store(row.p, row.p.default);
                        row.update();
                    }
                }

                Connections {
                    function onRefresh() {
                        row.update();
                    }

                    target: root
                }
            }
        }
    }

    Connections {
        function onChanged() {
            refresh();
        }

        function onPropertyChanged(name) {
            refresh();
        }

        target: filter
    }

    Connections {
        function onPositionChanged() {
            refresh();
        }

        target: producer
    }
}
)";
  // The raw string holds no placeholders, so the QML after the parameters array is the same for
  // every plugin.
  return qml.str();
}

}  // namespace zc::editors
