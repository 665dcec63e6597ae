// A small XML reader for the tests: elements, attributes, text and the five entities; comments,
// the declaration and the document type are skipped. Throws std::runtime_error on anything else.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace zc::test {

struct XmlElement {
  std::string name;
  std::map<std::string, std::string> attributes;
  std::string text;  // the element's own text, children's left out
  std::vector<std::unique_ptr<XmlElement>> children;

  // The first child of that name; throws when there is none.
  const XmlElement& Child(const std::string& childName) const;
  std::vector<const XmlElement*> Children(const std::string& childName) const;
  // The attribute's value; throws when it is missing.
  const std::string& Attribute(const std::string& attributeName) const;
  bool Has(const std::string& attributeName) const { return attributes.count(attributeName) > 0; }
};

std::unique_ptr<XmlElement> ParseXml(const std::string& text);

}  // namespace zc::test
