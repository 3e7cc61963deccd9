#pragma once

#include <QByteArray>
#include <QWidget>

namespace ui {

class IComponentConnector;

// The markup of one list row. Each instance is built anew from it, and the
// template's connection sites are connected on that instance, so handlers
// reach the row through the sender's data context.
class DataTemplate {
public:
    DataTemplate() = default;
    DataTemplate(QByteArray markup, IComponentConnector* connector)
        : markup_(std::move(markup)), connector_(connector) {}

    bool isEmpty() const { return markup_.isEmpty(); }

    // A new instance below parent. Throws MarkupError.
    QWidget* LoadContent(QWidget* parent) const;

private:
    QByteArray markup_;
    IComponentConnector* connector_ = nullptr;
};

} // namespace ui
