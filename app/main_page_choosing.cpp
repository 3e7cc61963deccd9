// Choosing the input: archives, files or a folder through the pickers, or the files of an activation.

#include "main_page.h"

#include "common/globals.h"
#include "platform/appmodel/fire_and_forget.h"
#include "platform/pickers/pickers.h"

#include <QLoggingCategory>
#include <QPointer>

namespace velmor {

namespace {

Q_LOGGING_CATEGORY(lcChoosing, "velmor.page.choosing", QtInfoMsg)

template <typename Picker>
Picker newPicker(MainPage* owner, const QString& commitKey, QStringList fileTypes)
{
    // Both picker classes are filled through members of the same names, so the template needs no
    // common base class.
    Picker picker;
    picker.ViewMode = pickers::PickerViewMode::List;
    picker.SuggestedStartLocation = pickers::PickerLocationId::Downloads;
    picker.CommitButtonText = Common::Globals::localize(commitKey);
    picker.FileTypeFilter = std::move(fileTypes);
    picker.Owner = owner;
    return picker;
}

// A null pointer stands for an exception that does not derive from std::exception and so has no
// text.
void logPickFailure(const std::exception* e)
{
    qCWarning(lcChoosing).noquote() << "the pick failed:" << (e ? e->what() : "an unknown error");
}

} // namespace

const QStringList& MainPage::archiveFileTypes()
{
    // Built once, by the lambda at the first call: 8 named extensions followed by 50 numbered
    // ones, 58 in all. Callers share this one list, and chooseFiles takes its own copy.
    static const QStringList types = [] {
        QStringList list = {QStringLiteral(".gz"), QStringLiteral(".gzip"), QStringLiteral(".zip"),
                            QStringLiteral(".rar"), QStringLiteral(".tar"), QStringLiteral(".7z"),
                            QStringLiteral(".bz"), QStringLiteral(".bz2")};
        // Numbered volumes: .000 to .049.
        for (int i = 0; i < 50; ++i) {
            // Pads the number to two digits after the fixed zero: 7 gives .007 and 49 gives .049.
            list << QStringLiteral(".0%1").arg(i, 2, 10, QLatin1Char('0'));
        }
        return list;
    }();
    return types;
}

void MainPage::btnUnpack_Click(QObject*, const ui::RoutedEventArgs&)
{
    appmodel::fireAndForget(chooseFiles(archiveFileTypes(), QStringLiteral("String12\\Content"), actionUnpack));
}

void MainPage::btnPack_Click(QObject*, const ui::RoutedEventArgs&)
{
    appmodel::fireAndForget(chooseFiles({QStringLiteral("*")}, QStringLiteral("String16\\Content"), actionPack));
}

void MainPage::btnPackFolder_Click(QObject*, const ui::RoutedEventArgs&)
{
    appmodel::fireAndForget(chooseFolderToPack());
}

// The parameters are taken by value because a coroutine keeps its own copies across a wait,
// whereas a reference could outlive what it refers to.
QCoro::Task<void> MainPage::chooseFiles(QStringList fileTypes, QString commitKey, actionType action)
{
    // The page may be destroyed while the picker is open. This pointer then reads as null, and it
    // lives in the coroutine, so it can be tested without touching the page.
    const QPointer<MainPage> self(this);
    try {
        auto picker = newPicker<pickers::FileOpenPicker>(this, commitKey, std::move(fileTypes));
        std::vector<StorageFilePtr> files = co_await picker.PickMultipleFilesAsync();
        // An empty pick leaves the earlier input and the current panel as they were.
        if (!self || files.empty()) {
            co_return;
        }
        // A new list: a running operation keeps the one it was given.
        stashedFiles = std::make_shared<std::vector<StorageFilePtr>>(std::move(files));
        // Comes after the list is stored, since the operation begun from that panel works on the
        // stored input.
        showDestination(action);
    } catch (const std::exception& e) {
        logPickFailure(&e);
    } catch (...) {
        logPickFailure(nullptr);
    }
}

QCoro::Task<void> MainPage::chooseFolderToPack()
{
    const QPointer<MainPage> self(this);
    try {
        auto picker = newPicker<pickers::FolderPicker>(this, QStringLiteral("String16\\Content"), {QStringLiteral("*")});
        StorageFolderPtr folder = co_await picker.PickSingleFolderAsync();
        if (!self || !folder) {
            co_return;
        }
        stashedFolder = std::move(folder);
        // The folder has its own field and its own action, so a file list chosen earlier is left
        // in place.
        showDestination(actionPackFolder);
    } catch (const std::exception& e) {
        logPickFailure(&e);
    } catch (...) {
        logPickFailure(nullptr);
    }
}

void MainPage::NavigateToFilePage()
{
    // Without files nothing changes, including a list stored earlier.
    if (!_fileEventArgs || _fileEventArgs->Files().empty()) {
        return;
    }
    auto files = std::make_shared<std::vector<StorageFilePtr>>();
    for (const auto& item : _fileEventArgs->Files()) {
        // An item that is not a file stays as an empty entry at its place.
        files->push_back(std::dynamic_pointer_cast<storage::StorageFile>(item));
    }
    stashedFiles = std::move(files);
    appmodel::fireAndForget(showDestinationAfterRestore());
}

QCoro::Task<void> MainPage::showDestinationAfterRestore()
{
    const QPointer<MainPage> self(this);
    // A cold start offers the remembered folder just as a warm one does.
    co_await restoreFinished();
    // The page may have gone during the wait, so it is tested before the panel is switched.
    if (self) {
        showDestination(actionUnpack);
    }
}

} // namespace velmor
