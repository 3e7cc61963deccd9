// The destination folder: picking one, taking the remembered one, and remembering it across runs.

#include "main_page.h"

#include "common/globals.h"
#include "platform/accesscache/future_access_list.h"
#include "platform/appmodel/fire_and_forget.h"
#include "platform/pickers/pickers.h"
#include "platform/settings/application_data.h"

#include <QLoggingCategory>
#include <QPointer>

namespace velmor {

namespace {

Q_LOGGING_CATEGORY(lcDestination, "velmor.page.destination", QtInfoMsg)

const QString kTokenKey = QStringLiteral("faltoken");

settings::PropertySet& localValues()
{
    return settings::ApplicationData::Current().LocalSettings().Values();
}

} // namespace

void MainPage::getLocalSettings()
{
    // An absent key leaves falToken without a value, which the restore takes as nothing to look
    // up.
    if (localValues().ContainsKey(kTokenKey)) {
        falToken = localValues().Lookup(kTokenKey);
    }
}

// An exception from the store passes through to the caller; in chooseDestination it ends the
// attempt before the operation starts.
void MainPage::setLocalSettings(const QString& key, const QString& value)
{
    localValues().Insert(key, value);
}

void MainPage::startPreviousDestinationFolder()
{
    appmodel::fireAndForget(getPreviousDestinationFolder());
}

QCoro::Task<void> MainPage::getPreviousDestinationFolder()
{
    const QPointer<MainPage> self(this);
    // The result stays in a local until the page is known to exist. It remains null without a
    // token or after a caught failure.
    StorageFolderPtr folder;
    try {
        if (falToken) {
            folder = co_await accesscache::StorageApplicationPermissions::FutureAccessList().GetFolderAsync(*falToken);
        }
    } catch (const std::exception& e) {
        // The page then offers no remembered folder, as at a first start.
        qCInfo(lcDestination).noquote() << "no remembered destination:" << e.what();
    }
    if (!self) {
        co_return;
    }
    previousDestinationFolder = std::move(folder);
    // Set after the folder is stored, so a coroutine resumed by it sees the final value. It is
    // also set when no folder was found; otherwise showDestinationAfterRestore would never go on
    // to the panel.
    restored_.set();
    co_await UpdateLastDestinationTile();
}

QCoro::Task<void> MainPage::restoreFinished()
{
    co_await restored_;
}

void MainPage::btnDestination_Click(QObject*, const ui::RoutedEventArgs&)
{
    appmodel::fireAndForget(chooseDestination());
}

QCoro::Task<void> MainPage::chooseDestination()
{
    const QPointer<MainPage> self(this);
    try {
        pickers::FolderPicker picker;
        picker.ViewMode = pickers::PickerViewMode::List;
        picker.SuggestedStartLocation = pickers::PickerLocationId::Desktop;
        picker.CommitButtonText = Common::Globals::localize(
            _actionType == actionUnpack ? QStringLiteral("strUnpackHere") : QStringLiteral("strPackHere"));
        picker.FileTypeFilter << QStringLiteral("*");
        picker.Owner = this;
        StorageFolderPtr folder = co_await picker.PickSingleFolderAsync();
        if (!self) {
            co_return;
        }
        destinationFolder = std::move(folder);
        // A cancelled pick clears destinationFolder but keeps the token and
        // previousDestinationFolder, so the remembered folder is still on offer.
        if (!destinationFolder) {
            co_return;
        }
        // The token stands for the folder across runs: it is saved under the key that
        // getLocalSettings reads at the next start, and getPreviousDestinationFolder turns it back
        // into a folder.
        falToken = accesscache::StorageApplicationPermissions::FutureAccessList().Add(destinationFolder,
                                                                                      destinationFolder->Name());
        setLocalSettings(kTokenKey, *falToken);
    } catch (const std::exception& e) {
        // The destination panel stays as it was; the user may pick again.
        qCWarning(lcDestination).noquote() << "the destination folder cannot be used:" << e.what();
        co_return;
    }
    // Reached only once the token has been saved, so a folder that could not be remembered does
    // not replace the previous one.
    previousDestinationFolder = destinationFolder;
    co_await UpdateLastDestinationTile();
    // Tested again because the page may have gone while the tile was updated.
    if (self) {
        co_await processIntoDestinationFolder();
    }
}

void MainPage::btnDefaultDestination_Click(QObject*, const ui::RoutedEventArgs&)
{
    if (previousDestinationFolder) {
        destinationFolder = previousDestinationFolder;
        appmodel::fireAndForget(processIntoDestinationFolder());
    } else {
        // Gives up the page's share of the engine object; another holder of the pointer keeps it
        // alive. With no remembered folder the button thus leads back to the welcome panel.
        currentPacker = nullptr;
        showWelcome();
    }
}

} // namespace velmor
