#pragma once

#include <QByteArray>
#include <QString>
#include <QWidget>

#include <stdexcept>

namespace ui {

// The markup does not load, or an element in it is not what the page expects.
class MarkupError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The component's side of loading markup. The component numbers the
// connection sites of its markup (its named elements and the template
// elements that have handlers); the loader calls Connect once per site it
// builds, in document order, and once per template element each time a
// template is instantiated.
class IComponentConnector {
public:
    virtual void Connect(int connectionId, QObject* target) = 0;
    // The connection number of the element of that name; 0 when it is none.
    virtual int connectionIdOf(const QString& elementName) const = 0;

protected:
    ~IComponentConnector() = default;
};

// Loads a Qt Designer markup from the Qt resources into component, whose class
// must be (or derive from) the class of the markup's root widget; the root's
// properties and children go to the component. Elements are built by class
// name (ui::Grid, ui::Button, ... and ui::WrapLayout as a layout); a
// ui::DataTemplate inside a ui::ListView becomes that list's row template.
// Texts come from the string resources through each element's uid property
// ("uid\Text" of a text block, "uid\Content" of a button, "uid\PlaceholderText"
// of a password box, "uid\ToolTip" of any element). ui::Style elements are
// added to the component's style sheet. Throws MarkupError.
void LoadComponent(QWidget* component, const QString& resourcePath, IComponentConnector& connector);

// The same for markup held in memory; with a null component the markup's root
// is built as a new widget below parent, which is returned.
QWidget* loadMarkup(const QByteArray& markup, QWidget* component, QWidget* parent, IComponentConnector* connector);

} // namespace ui
