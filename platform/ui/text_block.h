#pragma once

#include "element.h"

#include <QLabel>
#include <QList>
#include <QString>

namespace ui {

// One piece of a text block's text, optionally bold.
struct Run {
    QString Text;
    bool bold = false;
};

// A read-only text: either a plain Text or a list of inlines (runs).
// Setting Text replaces the inlines by one plain run. In a list row, a
// TextBinding names the row's property whose text the block shows. With
// TextTrimming the text stays on one line and ends in an ellipsis when it
// does not fit (the whole text is then the tool tip). FontScale sizes the
// text relative to the enclosing element's font, so the desktop's text size
// carries through.
class TextBlock : public Element<QLabel> {
    Q_OBJECT
    Q_PROPERTY(QString Text READ Text WRITE setText)
    Q_PROPERTY(QString TextBinding READ TextBinding WRITE setTextBinding)
    Q_PROPERTY(bool TextTrimming READ TextTrimming WRITE setTextTrimming)
    Q_PROPERTY(double FontScale READ FontScale WRITE setFontScale)
public:
    explicit TextBlock(QWidget* parent = nullptr);

    QString Text() const;
    void setText(const QString& text);

    const QList<Run>& Inlines() const { return inlines_; }
    void appendInline(const Run& run);
    void clearInlines();

    QString TextBinding() const { return binding_; }
    void setTextBinding(const QString& path) { binding_ = path; }

    bool TextTrimming() const { return trimming_; }
    void setTextTrimming(bool trimming);

    double FontScale() const { return fontScale_; }
    void setFontScale(double scale);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void render();
    void applyFontScale();

    QList<Run> inlines_;
    QString binding_;
    bool trimming_ = false;
    double fontScale_ = 1.0;
    bool scaling_ = false;
};

} // namespace ui
