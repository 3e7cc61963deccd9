#include "text_block.h"

namespace ui {

TextBlock::TextBlock(QWidget* parent) : QLabel(parent)
{
    setTextFormat(Qt::RichText);
    setWordWrap(true);
}

QString TextBlock::Text() const
{
    QString text;
    for (const Run& run : inlines_) {
        text += run.Text;
    }
    return text;
}

void TextBlock::setText(const QString& text)
{
    inlines_.clear();
    if (!text.isEmpty()) {
        inlines_.push_back(Run{text, false});
    }
    render();
}

void TextBlock::appendInline(const Run& run)
{
    inlines_.push_back(run);
    render();
}

void TextBlock::clearInlines()
{
    inlines_.clear();
    render();
}

void TextBlock::render()
{
    QString html;
    for (const Run& run : inlines_) {
        const QString escaped = run.Text.toHtmlEscaped();
        html += run.bold ? QStringLiteral("<b>%1</b>").arg(escaped) : escaped;
    }
    QLabel::setText(html);
}

} // namespace ui
