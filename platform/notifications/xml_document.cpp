/*
 * Wraps Qt's DOM classes, whose objects are handles to shared nodes, so an element found by tag
 * name edits the same tree that GetXml() writes out.
 */
#include "xml_document.h"

#include <QDomNodeList>

namespace notifications {

void XmlElement::setInnerText(const QString& text)
{
    while (!element_.firstChild().isNull()) {
        element_.removeChild(element_.firstChild());
    }
    element_.appendChild(element_.ownerDocument().createTextNode(text));
}

void XmlDocument::LoadXml(const QString& text)
{
    // Parsed into a local first, so a throw leaves the earlier content in place.
    QDomDocument parsed;
    QString message;
    int line = 0;
    int column = 0;
    if (!parsed.setContent(text, &message, &line, &column)) {
        throw XmlError(QStringLiteral("not well-formed XML at %1:%2: %3").arg(line).arg(column).arg(message).toStdString());
    }
    // Elements handed out earlier keep referring to the old tree.
    document_ = parsed;
}

XmlNodeList XmlDocument::GetElementsByTagName(const QString& tagName) const
{
    std::vector<XmlElement> elements;
    const QDomNodeList nodes = document_.elementsByTagName(tagName);
    for (int i = 0; i < nodes.count(); ++i) {
        elements.emplace_back(nodes.at(i).toElement());
    }
    return XmlNodeList(std::move(elements));
}

QString XmlDocument::GetXml() const
{
    return document_.toString(-1);
}

} // namespace notifications
