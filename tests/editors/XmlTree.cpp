/*
 * Parses a small subset of XML into a tree of XmlElement nodes and answers lookups on that tree.
 * ParseXml builds a Reader that moves one cursor, at, forward through the text by recursive
 * descent. Document skips leading space, comments, declarations and the document type, reads one
 * root Element, and accepts only more of these after it. Element reads the name and attributes,
 * then loops over comments, nested elements and text until its matching close tag. Each error
 * throws std::runtime_error carrying the cursor's byte offset, and the lookups throw likewise when
 * a name is missing.
 */
#include "tests/editors/XmlTree.h"

#include <cctype>
#include <stdexcept>

namespace zc::test {

namespace {

class Reader {
 public:
  // Only a reference to the text is kept, so the string must outlive the Reader; ParseXml's
  // argument does for its single call.
  explicit Reader(const std::string& text) : text(text) {}

  std::unique_ptr<XmlElement> Document() {
    SkipMisc();
    auto root = Element();
    SkipMisc();
    if (at != text.size()) Fail("text after the root element");
    return root;
  }

 private:
  [[noreturn]] void Fail(const std::string& what) const {
    throw std::runtime_error("XML: " + what + " at byte " + std::to_string(at));
  }

  // compare clamps the length to what is left of the text, so a prefix running past the end simply
  // fails to match.
  bool Starts(const char* prefix) const {
    return text.compare(at, std::char_traits<char>::length(prefix), prefix) == 0;
  }

  void SkipSpace() {
    while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
  }

  // Leaves the cursor just past the terminator: on "<!-- a -->x" it lands on x.
  void SkipPast(const char* end) {
    const std::size_t found = text.find(end, at);
    if (found == std::string::npos) Fail(std::string("no closing ") + end);
    at = found + std::char_traits<char>::length(end);
  }

  // Space, comments, the declaration and the document type.
  void SkipMisc() {
    // Loops so any number of these items, in any order, are skipped before returning.
    for (;;) {
      SkipSpace();
      if (Starts("<!--"))
        SkipPast("-->");
      else if (Starts("<?"))
        SkipPast("?>");
      else if (Starts("<!DOCTYPE"))
        SkipPast(">");
      else
        return;
    }
  }

  std::string Name() {
    const std::size_t start = at;
    while (at < text.size() &&
           (std::isalnum(static_cast<unsigned char>(text[at])) || text[at] == '_' ||
            text[at] == '-' || text[at] == ':' || text[at] == '.'))
      ++at;
    if (at == start) Fail("a name expected");
    return text.substr(start, at - start);
  }

  // Only the five listed entities are known, so "a&lt;b" becomes "a<b" while a numeric reference
  // fails.
  std::string Decoded(const std::string& raw) {
    static const std::pair<const char*, char> kEntities[] = {
        {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
    std::string decoded;
    for (std::size_t i = 0; i < raw.size();) {
      if (raw[i] != '&') {
        decoded += raw[i++];
        continue;
      }
      bool known = false;
      for (const auto& [entity, character] : kEntities) {
        if (raw.compare(i, std::char_traits<char>::length(entity), entity) == 0) {
          decoded += character;
          i += std::char_traits<char>::length(entity);
          known = true;
          break;
        }
      }
      if (!known) Fail("an unknown entity");
    }
    return decoded;
  }

  std::unique_ptr<XmlElement> Element() {
    if (!Starts("<")) Fail("an element expected");
    ++at;
    auto element = std::make_unique<XmlElement>();
    element->name = Name();
    for (;;) {
      SkipSpace();
      if (Starts("/>")) {
        at += 2;
        return element;
      }
      if (Starts(">")) {
        ++at;
        break;
      }
      const std::string attribute = Name();
      SkipSpace();
      if (!Starts("=")) Fail("'=' expected");
      ++at;
      SkipSpace();
      if (at >= text.size() || (text[at] != '"' && text[at] != '\'')) Fail("a quote expected");
      const char quote = text[at++];
      // The value ends at the next quote of the same kind, so the other kind may appear inside it.
      const std::size_t end = text.find(quote, at);
      if (end == std::string::npos) Fail("an unclosed value");
      // emplace returns false for a name already present.
      if (!element->attributes.emplace(attribute, Decoded(text.substr(at, end - at))).second)
        Fail("attribute '" + attribute + "' twice");
      at = end + 1;
    }
    // Text between children is appended to the one text field, so "<a>x<b/>y</a>" gives text "xy".
    for (;;) {
      if (at >= text.size()) Fail("'" + element->name + "' not closed");
      if (Starts("<!--")) {
        SkipPast("-->");
      } else if (Starts("</")) {
        at += 2;
        if (Name() != element->name) Fail("'" + element->name + "' closed by another name");
        SkipSpace();
        if (!Starts(">")) Fail("'>' expected");
        ++at;
        return element;
      } else if (Starts("<")) {
        element->children.push_back(Element());
      } else {
        const std::size_t end = text.find('<', at);
        element->text += Decoded(text.substr(at, end - at));
        // With no '<' left, the rest is taken as text and the next pass fails as not closed.
        at = end == std::string::npos ? text.size() : end;
      }
    }
  }

  const std::string& text;
  std::size_t at = 0;
};

}  // namespace

// Returns the first child of that name when several exist.
const XmlElement& XmlElement::Child(const std::string& childName) const {
  for (const auto& child : children)
    if (child->name == childName) return *child;
  throw std::runtime_error("'" + name + "' has no '" + childName + "'");
}

// The pointers are owned by this element's children and stay valid only while the tree lives.
std::vector<const XmlElement*> XmlElement::Children(const std::string& childName) const {
  std::vector<const XmlElement*> found;
  for (const auto& child : children)
    if (child->name == childName) found.push_back(child.get());
  return found;
}

const std::string& XmlElement::Attribute(const std::string& attributeName) const {
  const auto found = attributes.find(attributeName);
  if (found == attributes.end())
    throw std::runtime_error("'" + name + "' has no attribute '" + attributeName + "'");
  return found->second;
}

std::unique_ptr<XmlElement> ParseXml(const std::string& text) {
  return Reader(text).Document();
}

}  // namespace zc::test
