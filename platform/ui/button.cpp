#include "button.h"

#include "text_block.h"
#include "theme_icon.h"

#include <QChildEvent>
#include <QLayout>

#include <cmath>

namespace ui {

Button::Button(QWidget* parent) : Element<QPushButton>(parent)
{
    connect(this, &QPushButton::clicked, this, [this] { emit Click(this, RoutedEventArgs{}); });
}

void Button::setSymbol(const QString& name)
{
    symbol_ = name;
    setIcon(themeIcon(name));
    fitIconToFont();
}

QSize Button::sizeHint() const
{
    return layout() ? layout()->totalSizeHint() : QPushButton::sizeHint();
}

QSize Button::minimumSizeHint() const
{
    return layout() ? layout()->totalMinimumSize() : QPushButton::minimumSizeHint();
}

bool Button::hasHeightForWidth() const
{
    return layout() ? layout()->hasHeightForWidth() : QPushButton::hasHeightForWidth();
}

int Button::heightForWidth(int width) const
{
    return layout() ? layout()->totalHeightForWidth(width) : QPushButton::heightForWidth(width);
}

bool Button::event(QEvent* event)
{
    const bool result = QPushButton::event(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::Polish) {
        fitIconToFont();
    }
    if ((event->type() == QEvent::LayoutRequest || event->type() == QEvent::Show) && layout()) {
        // The content may have changed size, also while the button was
        // hidden, when no change reached the enclosing layout: let it ask again.
        updateGeometry();
        nameAfterContent();
    }
    return result;
}

void Button::childEvent(QChildEvent* event)
{
    if (event->added() && event->child()->isWidgetType()) {
        static_cast<QWidget*>(event->child())->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    QPushButton::childEvent(event);
}

// A button whose content is elements has no caption of its own; screen
// readers get the texts inside it, unless the markup named it.
void Button::nameAfterContent()
{
    if (!accessibleName().isEmpty() && accessibleName() != contentName_) {
        return;
    }
    QStringList texts;
    for (const TextBlock* block : findChildren<TextBlock*>()) {
        if (block->Visibility() == ui::Visibility::Visible && !block->Text().isEmpty()) {
            texts.push_back(block->Text());
        }
    }
    contentName_ = texts.join(QStringLiteral(", "));
    setAccessibleName(contentName_);
}

// The icon follows the text size, so it stays in proportion whatever font
// size or scaling the desktop uses.
void Button::fitIconToFont()
{
    if (!symbol_.isEmpty()) {
        const int side = static_cast<int>(std::lround(fontMetrics().height() * 1.15));
        setIconSize(QSize(side, side));
    }
}

} // namespace ui
