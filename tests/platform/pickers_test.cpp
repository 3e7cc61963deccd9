// The pickers over Qt's file dialog: modality, start folders, captions, filters, order and cancel.

#include "platform/pickers/pickers.h"
#include "tests/support/file_dialog.h"
#include "tests/support/temp_dir.h"

#include <QCoroTask>
#include <QStandardPaths>
#include <QWidget>

#include <gtest/gtest.h>

#include <optional>

using testsupport::TempDir;

namespace {

// Gives the picker tests an owner window and an empty download folder. A test starts a pick, waits
// for the dialog, answers or cancels it, then spins the event loop until the result arrives.
class Pickers : public ::testing::Test {
protected:
    void SetUp() override
    {
        // With Qt's own dialog the tests can find the QFileDialog and read its widgets; a native
        // dialog would be out of their reach.
        pickers::setUseNativeDialogs(false);
        owner.show();
        downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
        // Files left by an earlier run would change the listings that the filter tests compare
        // name by name.
        QDir(downloads).removeRecursively();
        QDir().mkpath(downloads);
    }
    void TearDown() override { QDir(downloads).removeRecursively(); }

    // Creates an empty file in the download folder and returns its full path. A failed open is
    // reported but does not stop the test.
    QString touch(const QString& name)
    {
        QFile file(QDir(downloads).filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        return file.fileName();
    }

    // Starts the pick; the result arrives once the dialog is answered.
    template <typename T>
    void start(QCoro::Task<T> task, std::optional<T>& result)
    {
        // The lambda captures nothing because the closure dies at the end of this statement while
        // the coroutine may still be suspended. The task is moved into the coroutine's frame, but
        // the result is held by reference, so the caller's optional must outlive the pick.
        running_ = [](QCoro::Task<T> inner, std::optional<T>& out) -> QCoro::Task<void> {
            out = co_await std::move(inner);
        }(std::move(task), result);
    }

    QWidget owner;
    QString downloads;
    // Holds the wrapper coroutine while the dialog is open. A second start replaces the previous
    // one, so the earlier pick should have finished by then.
    std::optional<QCoro::Task<void>> running_;
};

using Files = std::vector<std::shared_ptr<storage::StorageFile>>;

TEST_F(Pickers, FilesComeBackInTheOrderTypedFromAModalDialogWithTheCommitCaption)
{
    // Creation order (2, 1, 3), name order (1, 2, 3) and the typed order below (3, 1, 2) all
    // differ, so a sorted result cannot pass by chance.
    for (const char* name : {"set.part2.rar", "set.part1.rar", "set.part3.rar"}) {
        touch(QLatin1String(name));
    }
    pickers::FileOpenPicker picker;
    picker.CommitButtonText = QStringLiteral("Take these");
    picker.FileTypeFilter << QStringLiteral(".rar");
    picker.Owner = &owner;
    std::optional<Files> files;
    start(picker.PickMultipleFilesAsync(), files);

    QFileDialog* dialog = testsupport::waitForFileDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->testOption(QFileDialog::DontUseNativeDialog));
    EXPECT_TRUE(dialog->isModal());
    EXPECT_EQ(dialog->parentWidget(), &owner);
    EXPECT_EQ(dialog->labelText(QFileDialog::Accept), "Take these");
    // No start location was set, so this checks the default. Canonical paths keep a symlink in
    // either path from causing a mismatch.
    EXPECT_EQ(QDir(dialog->directory()).canonicalPath(), QDir(downloads).canonicalPath());
    EXPECT_EQ(dialog->viewMode(), QFileDialog::List);

    testsupport::answerFileDialog({QStringLiteral("set.part3.rar"), QStringLiteral("set.part1.rar"),
                                   QStringLiteral("set.part2.rar")});
    ASSERT_TRUE(QTest::qWaitFor([&] { return files.has_value(); }, 5000));
    ASSERT_EQ(files->size(), 3u);
    EXPECT_EQ((*files)[0]->Name(), "set.part3.rar");
    EXPECT_EQ((*files)[1]->Name(), "set.part1.rar");
    EXPECT_EQ((*files)[2]->Name(), "set.part2.rar");
}

TEST_F(Pickers, ExtensionFiltersIgnoreLetterCaseAndStarOffersEverything)
{
    for (const char* name : {"photos.zip", "PHOTOS.ZIP", "Mixed.Zip", "notes.txt", "data.7z.001"}) {
        touch(QLatin1String(name));
    }
    // The digit has no other case and stays as it is, while the letter becomes a set of both: .7z
    // turns into *.7[zZ].
    EXPECT_EQ(pickers::caseInsensitivePattern(QStringLiteral(".7z")), "*.7[zZ]");
    {
        pickers::FileOpenPicker picker;
        picker.FileTypeFilter << QStringLiteral(".zip") << QStringLiteral(".001");
        std::optional<Files> files;
        start(picker.PickMultipleFilesAsync(), files);
        QFileDialog* dialog = testsupport::waitForFileDialog();
        ASSERT_NE(dialog, nullptr);
        // Capitals sort before small letters here, and notes.txt is missing because neither filter
        // matches it.
        EXPECT_EQ(testsupport::namesShown(dialog, 4),
                  (QStringList{"Mixed.Zip", "PHOTOS.ZIP", "data.7z.001", "photos.zip"}));
        testsupport::cancelFileDialog();
        ASSERT_TRUE(QTest::qWaitFor([&] { return files.has_value(); }, 5000));
        // A cancelled multiple pick still completes, with an empty list.
        EXPECT_TRUE(files->empty());
    }
    {
        pickers::FileOpenPicker picker;
        picker.FileTypeFilter << QStringLiteral("*");
        std::optional<Files> files;
        start(picker.PickMultipleFilesAsync(), files);
        QFileDialog* dialog = testsupport::waitForFileDialog();
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(testsupport::namesShown(dialog, 5).size(), 5);
        testsupport::cancelFileDialog();
        // The coroutine writes into files by reference, so it has to finish before this scope
        // ends.
        ASSERT_TRUE(QTest::qWaitFor([&] { return files.has_value(); }, 5000));
    }
}

TEST_F(Pickers, TheFolderPickerStartsOnTheDesktopAndGivesOneFolderOrNone)
{
    const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    QDir().mkpath(desktop + QStringLiteral("/Target"));
    pickers::FolderPicker picker;
    picker.SuggestedStartLocation = pickers::PickerLocationId::Desktop;
    picker.Owner = &owner;
    // The optional tells a pick still running (no value) from one that was cancelled (a null
    // pointer inside).
    std::optional<std::shared_ptr<storage::StorageFolder>> folder;
    start(picker.PickSingleFolderAsync(), folder);
    QFileDialog* dialog = testsupport::waitForFileDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(QDir(dialog->directory()).canonicalPath(), QDir(desktop).canonicalPath());
    testsupport::answerFileDialog({desktop + QStringLiteral("/Target")});
    ASSERT_TRUE(QTest::qWaitFor([&] { return folder.has_value(); }, 5000));
    ASSERT_NE(*folder, nullptr);
    EXPECT_EQ((*folder)->Name(), "Target");

    // Without the reset the wait below would return at once on the first pick's folder.
    folder.reset();
    start(picker.PickSingleFolderAsync(), folder);
    testsupport::cancelFileDialog();
    ASSERT_TRUE(QTest::qWaitFor([&] { return folder.has_value(); }, 5000));
    EXPECT_EQ(*folder, nullptr);
}

TEST(PickerStart, AMissingStartFolderFallsBackToHome)
{
    const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    // Removing the folder forces the fallback; a leftover Desktop from another test would hide it.
    QDir(desktop).removeRecursively();
    EXPECT_EQ(pickers::startFolder(pickers::PickerLocationId::Desktop), QDir::homePath());
}

} // namespace
