#pragma once

#include "element.h"
#include "events.h"

#include <QPushButton>

namespace ui {

// A push button. Its Content is either a caption (with an optional theme icon,
// Symbol) or, when the markup gives the button a layout, the elements inside
// it; those never take the mouse, so a press anywhere is the button's.
class Button : public Element<QPushButton> {
    Q_OBJECT
    Q_PROPERTY(QString Content READ Content WRITE setContent)
    Q_PROPERTY(QString Symbol READ Symbol WRITE setSymbol)
public:
    explicit Button(QWidget* parent = nullptr);

    QString Content() const { return text(); }
    void setContent(const QString& content) { setText(content); }

    QString Symbol() const { return symbol_; }
    void setSymbol(const QString& name);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

signals:
    void Click(QObject* sender, const ui::RoutedEventArgs& e);

protected:
    bool event(QEvent* event) override;
    void childEvent(QChildEvent* event) override;

private:
    void fitIconToFont();
    void nameAfterContent();

    QString symbol_;
    QString contentName_;
};

} // namespace ui
