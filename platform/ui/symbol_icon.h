#pragma once

#include "element.h"

#include <QIcon>
#include <QWidget>

namespace ui {

// A square picture from the icon theme (with the bundled fallback, see
// themeIcon). Its side is Size times the height of a line of its font, so it
// grows with the text.
class SymbolIcon : public Element<QWidget> {
    Q_OBJECT
    Q_PROPERTY(QString Symbol READ Symbol WRITE setSymbol)
    Q_PROPERTY(double Size READ Size WRITE setSize)
public:
    explicit SymbolIcon(QWidget* parent = nullptr);

    QString Symbol() const { return symbol_; }
    void setSymbol(const QString& name);
    double Size() const { return size_; }
    void setSize(double lines);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QString symbol_;
    QIcon icon_;
    double size_ = 1.0;
};

} // namespace ui
