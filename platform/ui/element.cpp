/*
 * Keeps an element's own settings on its Qt widget and its data context beside it. Reading a
 * context walks up the parents to the nearest owner; setting one walks down and tells the
 * descendants that inherit it.
 */
#include "element.h"

namespace ui {

Visibility FrameworkElement::Visibility() const
{
    const QWidget* widget = elementWidget();
    // A widget not yet shown also counts as hidden; the explicit flag singles out one hidden on
    // its own account.
    const bool hidden = widget->testAttribute(Qt::WA_WState_Hidden) && widget->testAttribute(Qt::WA_WState_ExplicitShowHide);
    return hidden ? ui::Visibility::Collapsed : ui::Visibility::Visible;
}

void FrameworkElement::setVisibility(ui::Visibility visibility)
{
    elementWidget()->setVisible(visibility == ui::Visibility::Visible);
}

bool FrameworkElement::IsEnabled() const
{
    // Unlike isEnabled(), this flag ignores a disabled ancestor.
    return !elementWidget()->testAttribute(Qt::WA_ForceDisabled);
}

void FrameworkElement::setIsEnabled(bool enabled)
{
    elementWidget()->setEnabled(enabled);
}

const std::any& FrameworkElement::DataContext() const
{
    static const std::any none;
    if (ownContext_) {
        return dataContext_;
    }
    for (const QWidget* w = elementWidget()->parentWidget(); w; w = w->parentWidget()) {
        if (const auto* element = dynamic_cast<const FrameworkElement*>(w); element && element->ownContext_) {
            return element->dataContext_;
        }
    }
    return none;
}

void FrameworkElement::setDataContext(std::any context)
{
    dataContext_ = std::move(context);
    // Set before notifying, so that overrides read the new context; an empty any also ends
    // inheritance.
    ownContext_ = true;
    dataContextChanged();
    notifyDescendants(elementWidget());
}

void FrameworkElement::notifyDescendants(const QWidget* root)
{
    for (QWidget* child : root->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        auto* element = dynamic_cast<FrameworkElement*>(child);
        if (element && element->ownContext_) {
            continue;  // its subtree keeps seeing its own context
        }
        if (element) {
            element->dataContextChanged();
        }
        // Plain Qt widgets are walked through too.
        notifyDescendants(child);
    }
}

} // namespace ui
