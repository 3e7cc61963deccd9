#pragma once

// Finding and answering the app's (non-native) Qt file dialog from a test, as
// a user would: type into its name field, press Enter, or press Escape.

#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QDir>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace testsupport {

// The file dialog that is open now; null (and a failed test) when none opens in time.
inline QFileDialog* waitForFileDialog(int timeoutMs = 5000)
{
    QFileDialog* found = nullptr;
    const bool opened = QTest::qWaitFor(
        [&] {
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                if (auto* dialog = qobject_cast<QFileDialog*>(widget); dialog && dialog->isVisible()) {
                    found = dialog;
                    return true;
                }
            }
            return false;
        },
        timeoutMs);
    EXPECT_TRUE(opened) << "no file dialog opened";
    return found;
}

inline bool noFileDialogOpen()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (qobject_cast<QFileDialog*>(widget) && widget->isVisible()) {
            return false;
        }
    }
    return true;
}

// Puts the text into the name field and presses Enter.
inline void typeIntoFileDialog(QFileDialog* dialog, const QString& text)
{
    auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(edit, nullptr);
    // The dialog rewrites its name field from the list's selection unless the
    // field has the focus, as it has when a user types.
    dialog->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(dialog));
    edit->setFocus();
    // Pasted rather than typed key by key: the dialog's completion reacts to
    // every key and can swallow a leading quote.
    edit->setText(text);
    QTest::keyClick(edit, Qt::Key_Return);
}

// Chooses the files (quoted when several, in this order) or the one folder.
inline void answerFileDialog(const QStringList& paths)
{
    QFileDialog* dialog = waitForFileDialog();
    ASSERT_NE(dialog, nullptr);
    QStringList quoted;
    for (const QString& path : paths) {
        quoted << (paths.size() == 1 ? path : QLatin1Char('"') + path + QLatin1Char('"'));
    }
    typeIntoFileDialog(dialog, quoted.join(QLatin1Char(' ')));
    EXPECT_TRUE(QTest::qWaitFor([] { return noFileDialogOpen(); }, 5000)) << "the dialog did not take the answer";
}

inline void cancelFileDialog()
{
    QFileDialog* dialog = waitForFileDialog();
    ASSERT_NE(dialog, nullptr);
    QTest::keyClick(dialog, Qt::Key_Escape);
    EXPECT_TRUE(QTest::qWaitFor([] { return noFileDialogOpen(); }, 5000));
}

// The names the dialog lists in the folder it shows, once it has read it.
inline QStringList namesShown(QFileDialog* dialog, int expectAtLeast = 1)
{
    auto* view = dialog->findChild<QAbstractItemView*>(QStringLiteral("listView"));
    EXPECT_NE(view, nullptr);
    if (!view) {
        return {};
    }
    (void)QTest::qWaitFor([&] { return view->model()->rowCount(view->rootIndex()) >= expectAtLeast; }, 5000);
    QTest::qWait(200);  // the model may still be adding rows
    QStringList names;
    const QModelIndex root = view->rootIndex();
    for (int row = 0; row < view->model()->rowCount(root); ++row) {
        names << view->model()->index(row, 0, root).data().toString();
    }
    names.sort();
    return names;
}

} // namespace testsupport
