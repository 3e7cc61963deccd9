/*
 * Turns a list of text runs into what a QLabel shows. Each change to the runs ends in render,
 * which builds the label's rich text anew from inlines_; with trimming on, a resize or a font
 * change does the same. The label's own text is not read back, since Text joins the runs. Font
 * scaling is separate: applyFontScale derives the size from the parent's font, and changeEvent
 * repeats it on font and parent changes.
 */
#include "text_block.h"

#include <QEvent>
#include <QFont>

#include <algorithm>

namespace ui {

TextBlock::TextBlock(QWidget* parent) : Element<QLabel>(parent)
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

void TextBlock::setTextTrimming(bool trimming)
{
    trimming_ = trimming;
    setWordWrap(!trimming);
    updateGeometry();
    render();
}

void TextBlock::render()
{
    if (trimming_) {
        const bool bold = !inlines_.isEmpty() && std::all_of(inlines_.begin(), inlines_.end(), [](const Run& r) { return r.bold; });
        // Trimmed text has a single weight, bold only when all runs are. It is measured in that
        // weight, since bold letters are usually wider.
        QFont shown = font();
        shown.setBold(bold || shown.bold());
        const QString whole = Text();
        const int room = contentsRect().width() - 2 * margin();
        const QString fitted = QFontMetrics(shown).elidedText(whole, Qt::ElideRight, std::max(room, 0));
        setToolTip(fitted == whole ? QString() : whole);
        // Escaping comes after eliding, so that the cut cannot fall inside an entity.
        const QString escaped = fitted.toHtmlEscaped();
        QLabel::setText(bold ? QStringLiteral("<b>%1</b>").arg(escaped) : escaped);
        return;
    }
    QString html;
    for (const Run& run : inlines_) {
        const QString escaped = run.Text.toHtmlEscaped();
        html += run.bold ? QStringLiteral("<b>%1</b>").arg(escaped) : escaped;
    }
    QLabel::setText(html);
}

void TextBlock::setFontScale(double scale)
{
    fontScale_ = scale > 0 ? scale : 1.0;
    applyFontScale();
}

void TextBlock::applyFontScale()
{
    // setFont sends a FontChange, which leads back here through changeEvent; scaling_ stops that
    // second pass.
    if (scaling_) {
        return;
    }
    // Scaling starts from the parent's size, not the block's own, so repeated calls do not
    // compound: a 10 pt parent and a scale of 1.5 give 15 pt each time.
    const QFont base = parentWidget() ? parentWidget()->font() : QFont();
    QFont scaled = font();
    if (base.pointSizeF() > 0) {
        scaled.setPointSizeF(base.pointSizeF() * fontScale_);
    } else {
        scaled.setPixelSize(std::max(1, static_cast<int>(base.pixelSize() * fontScale_)));
    }
    if (scaled != font()) {
        scaling_ = true;
        setFont(scaled);
        scaling_ = false;
    }
}

QSize TextBlock::sizeHint() const
{
    QSize hint = QLabel::sizeHint();
    if (trimming_) {
        // The whole text is measured, not the elided one; otherwise a block once cut would ask
        // only for its cut width and not grow back.
        hint.setWidth(fontMetrics().horizontalAdvance(Text()) + 2 * margin() + contentsMargins().left()
                      + contentsMargins().right() + fontMetrics().averageCharWidth());
    }
    return hint;
}

QSize TextBlock::minimumSizeHint() const
{
    QSize hint = QLabel::minimumSizeHint();
    if (trimming_) {
        hint.setWidth(fontMetrics().horizontalAdvance(QStringLiteral("M…")) + 2 * margin());
    }
    return hint;
}

void TextBlock::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    if (trimming_) {
        render();
    }
}

void TextBlock::changeEvent(QEvent* event)
{
    QLabel::changeEvent(event);
    if ((event->type() == QEvent::ParentChange || event->type() == QEvent::FontChange) && fontScale_ != 1.0) {
        applyFontScale();
    }
    if (trimming_ && event->type() == QEvent::FontChange) {
        render();
    }
}

} // namespace ui
