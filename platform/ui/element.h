#pragma once

#include <QWidget>

#include <any>

namespace ui {

enum class Visibility { Visible, Collapsed };

// What every element offers besides its widget. Visibility and IsEnabled are
// the element's own settings, independent of its ancestors, as in markup: a
// collapsed element takes no room in its layout. The data context is
// inherited by the descendants until one of them sets its own.
class FrameworkElement {
public:
    virtual ~FrameworkElement() = default;

    ui::Visibility Visibility() const;
    void setVisibility(ui::Visibility visibility);
    bool IsEnabled() const;
    void setIsEnabled(bool enabled);

    // The element's own data context when it has one, else the nearest
    // ancestor's; an empty any when none is set on the way up.
    const std::any& DataContext() const;
    void setDataContext(std::any context);
    bool hasOwnDataContext() const { return ownContext_; }

protected:
    // Called when the context this element sees may have changed: its own or
    // an ancestor's was set.
    virtual void dataContextChanged() {}
    virtual const QWidget* elementWidget() const = 0;
    virtual QWidget* elementWidget() = 0;

private:
    static void notifyDescendants(const QWidget* root);

    std::any dataContext_;
    bool ownContext_ = false;
};

// Mixes the element state into a Qt widget class.
template <typename QtWidget>
class Element : public QtWidget, public FrameworkElement {
public:
    using QtWidget::QtWidget;

protected:
    const QWidget* elementWidget() const override { return this; }
    QWidget* elementWidget() override { return this; }
};

} // namespace ui
