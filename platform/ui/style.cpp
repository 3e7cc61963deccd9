/*
 * Produces style-sheet text by putting the computed selector wherever the setters say `this`.
 */
#include "style.h"

#include <QRegularExpression>

namespace ui {

Style::Style(QWidget* parent) : QWidget(parent)
{
    QWidget::setVisible(false);
}

void Style::setVisible(bool)
{
    QWidget::setVisible(false);
}

QString Style::selector() const
{
    QString type = targetType_.isEmpty() ? QStringLiteral("*") : targetType_;
    // Qt style sheets write a namespace's :: as --, so ui::Button becomes ui--Button.
    type.replace(QStringLiteral("::"), QStringLiteral("--"));
    if (objectName().isEmpty()) {
        return type;
    }
    return QStringLiteral("%1[styleName=\"%2\"]").arg(type, objectName());
}

QString Style::styleSheet() const
{
    // Word boundaries leave longer words such as "thistle" alone.
    static const QRegularExpression self(QStringLiteral("\\bthis\\b"));
    QString sheet = setters_;
    sheet.replace(self, selector());
    return sheet;
}

} // namespace ui
