#pragma once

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
// Setting Text replaces the inlines by one plain run.
class TextBlock : public QLabel {
    Q_OBJECT
public:
    explicit TextBlock(QWidget* parent = nullptr);

    QString Text() const;
    void setText(const QString& text);

    const QList<Run>& Inlines() const { return inlines_; }
    void appendInline(const Run& run);
    void clearInlines();

private:
    void render();

    QList<Run> inlines_;
};

} // namespace ui
