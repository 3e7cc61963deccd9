/*
 * Masks the entry and offers each real key release to KeyUp handlers before the line edit sees it.
 */
#include "password_box.h"

#include <QKeyEvent>

namespace ui {

PasswordBox::PasswordBox(QWidget* parent) : Element<QLineEdit>(parent)
{
    setEchoMode(QLineEdit::Password);
    // Keep the typed secret out of input-method history and prediction.
    setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
}

void PasswordBox::keyReleaseEvent(QKeyEvent* event)
{
    // A held key sends repeated releases; these skip the signal.
    if (event->isAutoRepeat()) {
        QLineEdit::keyReleaseEvent(event);
        return;
    }
    KeyRoutedEventArgs args;
    args.Key = virtualKeyFromQt(event->key());
    emit KeyUp(this, args);
    // A handler that sets Handled keeps the release from QLineEdit.
    if (args.Handled) {
        event->accept();
        return;
    }
    QLineEdit::keyReleaseEvent(event);
}

} // namespace ui
