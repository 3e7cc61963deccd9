#pragma once

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QWidget>

namespace testsupport {

// The pin or unpin prompt on screen, once it shows; null when none does.
inline QWidget* tilePrompt(int timeoutMs = 5000)
{
    QWidget* found = nullptr;
    (void)QTest::qWaitFor(
        [&found] {
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                if (widget->objectName() == QLatin1String("tilePrompt") && widget->isVisible()) {
                    found = widget;
                    return true;
                }
            }
            return false;
        },
        timeoutMs);
    return found;
}

// Clicks the prompt's accept or decline button; false when no prompt shows.
inline bool answerTilePrompt(bool accept)
{
    QWidget* prompt = tilePrompt();
    if (!prompt) {
        return false;
    }
    auto* button = prompt->findChild<QPushButton*>(accept ? QStringLiteral("tilePromptAccept")
                                                          : QStringLiteral("tilePromptDecline"));
    if (!button) {
        return false;
    }
    QTest::mouseClick(button, Qt::LeftButton);
    return true;
}

} // namespace testsupport
