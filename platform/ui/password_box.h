#pragma once

#include "element.h"
#include "events.h"

#include <QLineEdit>

namespace ui {

// A one-line entry that masks what is typed. KeyUp reports each released key
// (auto-repeat excluded).
class PasswordBox : public Element<QLineEdit> {
    Q_OBJECT
    Q_PROPERTY(QString Password READ Password WRITE setPassword)
    Q_PROPERTY(QString PlaceholderText READ placeholderText WRITE setPlaceholderText)
public:
    explicit PasswordBox(QWidget* parent = nullptr);

    QString Password() const { return text(); }
    void setPassword(const QString& password) { setText(password); }

signals:
    void KeyUp(QObject* sender, ui::KeyRoutedEventArgs& e);

protected:
    void keyReleaseEvent(QKeyEvent* event) override;
};

} // namespace ui
