/*
 * Turns either a folder or a printf-style file pattern into an ordered list of picture paths. For
 * a pattern, ParsePattern splits it at %d or %0Nd, and NumberIn keeps only the names the pattern
 * would print, reading a frame number from each. For a folder, each picture name is split around
 * the last run of digits in its stem and grouped by what surrounds that run; MostCommonPattern
 * keeps the largest group and writes a note about the rest. ListFolder sorts the result by number,
 * then by path. FindSequence reports a bad argument, an unlistable folder or no match through
 * error.
 */
#include "host/media/PictureSequence.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <optional>
#include <system_error>
#include <utility>

#include "host/media/Lowered.h"

namespace zc::host {

namespace {

// Extensions are compared after lowering, so ".PNG" counts.
constexpr const char* kPictureExtensions[] = {".png", ".jpg", ".jpeg", ".bmp", ".tga", ".gif"};

// Decimal numbers beyond this are not frame numbers.
constexpr std::size_t kMaxDigits = 9;

struct Numbered {
  long number;
  std::filesystem::path path;
  bool operator<(const Numbered& other) const {
    // Equal numbers, such as "a01.png" and "a1.png" both giving 1, are ordered by path, so the
    // order does not depend on the listing.
    return number != other.number ? number < other.number : path < other.path;
  }
};

// "%d" or "%0Nd" in a file name: what stands before and after, and the least width.
struct Pattern {
  std::string prefix;
  std::string suffix;
  std::size_t width = 0;
};

bool IsPicture(const std::filesystem::path& path) {
  const std::string extension = Lowered(path.extension().string());
  return std::any_of(std::begin(kPictureExtensions), std::end(kPictureExtensions),
                     [&](const char* known) { return extension == known; });
}

bool AllDigits(const std::string& text) {
  return !text.empty() && text.size() <= kMaxDigits &&
         std::all_of(text.begin(), text.end(),
                     [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
}

std::optional<Pattern> ParsePattern(const std::string& name) {
  const std::size_t percent = name.find('%');
  if (percent == std::string::npos) return std::nullopt;
  std::size_t at = percent + 1;
  std::size_t width = 0;
  // Only a leading 0 starts a width: "%04d" gives width 4, "%d" gives width 0, and "%4d" is
  // refused by the check below.
  if (at < name.size() && name[at] == '0')
    while (++at < name.size() && std::isdigit(static_cast<unsigned char>(name[at])))
      width = width * 10 + static_cast<std::size_t>(name[at] - '0');
  // A width over nine is refused, because AllDigits would reject every number it prints.
  if (at >= name.size() || name[at] != 'd' || width > kMaxDigits) return std::nullopt;
  const std::string suffix = name.substr(at + 1);
  // A second % in the suffix is refused; the prefix holds none because find took the first.
  if (suffix.find('%') != std::string::npos) return std::nullopt;
  return Pattern{name.substr(0, percent), suffix, width};
}

// The frame number a file name carries under the pattern, if it is one the pattern prints.
std::optional<long> NumberIn(const std::string& name, const Pattern& pattern) {
  // The name must start with the prefix and end with the suffix, with at least one character
  // between them.
  if (name.size() <= pattern.prefix.size() + pattern.suffix.size() ||
      name.compare(0, pattern.prefix.size(), pattern.prefix) != 0 ||
      name.compare(name.size() - pattern.suffix.size(), std::string::npos, pattern.suffix) != 0)
    return std::nullopt;
  const std::string digits = name.substr(
      pattern.prefix.size(), name.size() - pattern.prefix.size() - pattern.suffix.size());
  if (!AllDigits(digits)) return std::nullopt;
  const long number = std::stol(digits);
  // Printing the number back with the pattern's padding refuses names the pattern would not write:
  // under %04d "0007" passes but "07" and "00007" do not, and under %d "07" does not.
  std::string printed = std::to_string(number);
  if (printed.size() < pattern.width) printed.insert(0, pattern.width - printed.size(), '0');
  if (printed != digits) return std::nullopt;
  return number;
}

// A file name around the last run of digits of its stem: the run with what stands before and
// after it (the extension included). Names without digits have no number.
struct NumberedName {
  std::string prefix;
  std::string digits;
  std::string suffix;
};

std::optional<NumberedName> SplitNumbered(const std::string& name, const std::string& extension) {
  // The extension came from the same name, so cutting its length leaves the stem.
  const std::string stem = name.substr(0, name.size() - extension.size());
  std::size_t end = stem.size();
  while (end > 0 && !std::isdigit(static_cast<unsigned char>(stem[end - 1]))) --end;
  std::size_t begin = end;
  while (begin > 0 && std::isdigit(static_cast<unsigned char>(stem[begin - 1]))) --begin;
  if (begin == end || end - begin > kMaxDigits) return std::nullopt;
  return NumberedName{stem.substr(0, begin), stem.substr(begin, end - begin), name.substr(end)};
}

// The pattern printf would write the digits with: %04d when every number has the same padded
// width, else %d.
std::string PatternText(const std::string& prefix, const std::string& suffix,
                        const std::vector<std::string>& digits) {
  const std::size_t width = digits.front().size();
  // width > 1 keeps runs such as 1 to 9 as %d, and runs of differing length such as 9 and 10 also
  // give %d.
  const bool padded =
      width > 1 && std::all_of(digits.begin(), digits.end(),
                               [width](const std::string& run) { return run.size() == width; });
  return prefix + (padded ? "%0" + std::to_string(width) + "d" : "%d") + suffix;
}

struct Group {
  std::vector<Numbered> pictures;
  std::vector<std::string> digits;
};

// A folder's pictures by the pattern of their names; the most common pattern wins, so a cover
// picture or a second take never slips in among the frames.
std::vector<Numbered> MostCommonPattern(const std::vector<std::filesystem::path>& pictures,
                                        std::string* note) {
  // Groups are keyed by what surrounds the digits, so "a_001.png" and "a_002.png" share a group,
  // while a name without digits joins none.
  std::map<std::pair<std::string, std::string>, Group> groups;
  for (const std::filesystem::path& path : pictures) {
    const std::string name = path.filename().string();
    const std::optional<NumberedName> split = SplitNumbered(name, path.extension().string());
    if (!split) continue;
    Group& group = groups[{split->prefix, split->suffix}];
    // stol cannot overflow here because SplitNumbered allows at most nine digits.
    group.pictures.push_back({std::stol(split->digits), path});
    group.digits.push_back(split->digits);
  }
  // max_element returns the first of equally large groups, and the map orders its keys, so a tie
  // goes to the smaller prefix, then the smaller suffix.
  const auto chosen = std::max_element(groups.begin(), groups.end(), [](auto& a, auto& b) {
    return a.second.pictures.size() < b.second.pictures.size();
  });
  if (chosen == groups.end()) return {};
  // Pictures without digits are counted as left out too, since they are in pictures but in no
  // group.
  const std::size_t leftOut = pictures.size() - chosen->second.pictures.size();
  if (note && leftOut > 0)
    *note = "took the " + std::to_string(chosen->second.pictures.size()) + " pictures named " +
            PatternText(chosen->first.first, chosen->first.second, chosen->second.digits) +
            " and left out " + std::to_string(leftOut) + " other" +
            (leftOut == 1 ? " picture" : " pictures");
  return chosen->second.pictures;
}

std::vector<Numbered> ListFolder(const std::filesystem::path& folder, const Pattern* pattern,
                                 std::string* note, std::error_code* fault) {
  std::vector<Numbered> found;
  std::vector<std::filesystem::path> pictures;
  for (std::filesystem::directory_iterator entry(folder, *fault), end; !*fault && entry != end;
       entry.increment(*fault)) {
    const std::filesystem::path& path = entry->path();
    // is_regular_file follows symlinks, so a link to a picture counts.
    if (!entry->is_regular_file() || !IsPicture(path)) continue;
    if (!pattern) {
      pictures.push_back(path);
    } else if (const std::optional<long> number = NumberIn(path.filename().string(), *pattern)) {
      found.push_back({*number, path});
    }
  }
  // In folder mode, found is filled only here, after the whole listing.
  if (!pattern) found = MostCommonPattern(pictures, note);
  std::sort(found.begin(), found.end());
  return found;
}

}  // namespace

std::vector<std::filesystem::path> FindSequence(const std::string& folderOrPattern,
                                                std::string* error, std::string* note) {
  const std::filesystem::path given(folderOrPattern);
  std::error_code fault;
  // A name that is not an existing folder is tried as a pattern.
  const bool isFolder = std::filesystem::is_directory(given, fault);
  const std::optional<Pattern> pattern =
      isFolder ? std::nullopt : ParsePattern(given.filename().string());
  if (!isFolder && !pattern) {
    if (error)
      *error = folderOrPattern + " is neither a folder nor a pattern with %d or %04d in its name";
    return {};
  }
  const std::filesystem::path folder =
      isFolder ? given : (given.has_parent_path() ? given.parent_path() : ".");
  const std::vector<Numbered> found =
      ListFolder(folder, pattern ? &*pattern : nullptr, note, &fault);
  // A listing error is reported in preference to emptiness, so an unreadable folder is not called
  // empty.
  if (fault || found.empty()) {
    if (error)
      *error = fault ? "cannot list " + folder.string() + ": " + fault.message()
                     : "no numbered pictures in " + folderOrPattern;
    return {};
  }
  std::vector<std::filesystem::path> paths;
  for (const Numbered& picture : found) paths.push_back(picture.path);
  return paths;
}

}  // namespace zc::host
