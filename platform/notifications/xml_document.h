#pragma once

#include <QDomDocument>
#include <QDomElement>
#include <QString>

#include <stdexcept>
#include <vector>

namespace notifications {

// A text handed to LoadXml that is not well-formed XML.
class XmlError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One element of a document; changes through it change the document.
class XmlElement {
public:
    explicit XmlElement(QDomElement element) : element_(std::move(element)) {}

    QString TagName() const { return element_.tagName(); }
    QString GetAttribute(const QString& name) const { return element_.attribute(name); }
    // The text of the element and everything inside it, in document order.
    QString InnerText() const { return element_.text(); }
    // Replaces everything inside the element by one text node, taken as it is
    // (no markup is read from it).
    void setInnerText(const QString& text);

private:
    QDomElement element_;
};

class XmlNodeList {
public:
    explicit XmlNodeList(std::vector<XmlElement> elements) : elements_(std::move(elements)) {}
    unsigned Length() const { return static_cast<unsigned>(elements_.size()); }
    // Throws std::out_of_range past the end.
    XmlElement Item(unsigned index) const { return elements_.at(index); }
    auto begin() const { return elements_.begin(); }
    auto end() const { return elements_.end(); }

private:
    std::vector<XmlElement> elements_;
};

// An XML document over Qt Xml.
class XmlDocument {
public:
    // Replaces the content; throws XmlError when the text is not well-formed.
    void LoadXml(const QString& text);
    // Every element of that tag name, in document order.
    XmlNodeList GetElementsByTagName(const QString& tagName) const;
    // The document as text, without added whitespace.
    QString GetXml() const;
    const QDomDocument& dom() const { return document_; }

private:
    QDomDocument document_;
};

} // namespace notifications
