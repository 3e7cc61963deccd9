// The launcher tile of the last destination: pinning, unpinning, its content, and launches from it.

#include "main_page.h"

#include "common/globals.h"
#include "platform/appmodel/fire_and_forget.h"
#include "platform/notifications/tile_updater.h"
#include "platform/ui/dispatcher_timer.h"

#include <chrono>

namespace velmor {

using Common::Globals;
using notifications::SecondaryTile;
using notifications::TileUpdateManager;

namespace {

// The tile is found by this id when it is checked, created, updated and removed. With a changed
// id, a tile pinned earlier would no longer be recognised.
const QString kTileId = QStringLiteral("11500");
// Stored in the tile when it is pinned and compared in handleTileActivation; a tile pinned with
// another value would start the app without opening the folder.
const QString kTileArguments = QStringLiteral("lastfolder");
const QUrl kSquareLogo(QStringLiteral("ms-appx:///Assets/Square150x150Logo.png"));
const QUrl kWideLogo(QStringLiteral("ms-appx:///Assets/Wide310x150Logo.png"));
constexpr std::chrono::seconds kConfirmationTime{5};

} // namespace

// UpdateSecondaryTile fills the two empty text elements by position, heading first and folder
// second, so their number and order must stay the same in both templates.
const QString MainPage::tileTemplateMedium = QStringLiteral(
    "\r\n<tile>"
    "\r\n<visual branding='name'>"
    "\r\n<binding template='TileMedium'>"
    "\r\n    <text hint-style='subtitle' hint-wrap='false'></text>"
    "\r\n    <text hint-style='caption' hint-wrap='true'></text>"
    "\r\n</binding>"
    "\r\n</visual>"
    "\r\n</tile>");

const QString MainPage::tileTemplateWide = QStringLiteral(
    "\r\n<tile>"
    "\r\n<visual branding='name'>"
    "\r\n<binding template='TileWide'>"
    "\r\n    <text hint-style='subtitle' hint-wrap='true'></text>"
    "\r\n    <text hint-style='caption' hint-wrap='true'></text>"
    "\r\n</binding>"
    "\r\n</visual>"
    "\r\n</tile>");

// Leaves exactly one of the two buttons visible, according to whether the tile exists, and hides
// the confirmation text.
void MainPage::setupUIVisibility()
{
    textAdded->setVisibility(ui::Visibility::Collapsed);
    bool pinned = false;
    try {
        pinned = SecondaryTile::Exists(kTileId);
    } catch (...) {
        // An unreadable tile counts as none: the pin button offers to make one.
    }
    btnPin->setVisibility(pinned ? ui::Visibility::Collapsed : ui::Visibility::Visible);
    btnUnpin->setVisibility(pinned ? ui::Visibility::Visible : ui::Visibility::Collapsed);
}

void MainPage::btnPin_Click(QObject* sender, const ui::RoutedEventArgs&)
{
    // A sender that is not a widget becomes null here, and GetElementRect turns that into an empty
    // rectangle.
    appmodel::fireAndForget(pinTile(qobject_cast<QWidget*>(sender)));
}

QCoro::Task<void> MainPage::pinTile(QPointer<QWidget> button)
{
    const QPointer<MainPage> self(this);
    Globals::logEvent(QStringLiteral("pintostart"));
    try {
        auto tile = std::make_shared<SecondaryTile>(kTileId, Globals::appName, kTileArguments, kSquareLogo,
                                                    notifications::TileSize::Wide310x150);
        tile->setShortName(Globals::appName);
        tile->setSmallLogo(kSquareLogo);
        tile->setWideLogo(kWideLogo);
        tile->setForegroundText(notifications::ForegroundText::Light);
        const bool pinned =
            co_await tile->RequestCreateForSelectionAsync(GetElementRect(button), notifications::Placement::Above);
        // The request suspends, so the page may be gone by now; the members below may be used only
        // after this test. A declined request leaves the buttons as they were.
        if (!pinned || !self) {
            co_return;
        }
        TileUpdateManager::CreateTileUpdaterForSecondaryTile(kTileId)->EnableNotificationQueue(true);
        // UpdateSecondaryTile has no suspension point of its own, so the page cannot vanish during
        // this await. If it ever gains one, self must be checked again before the lines below.
        co_await UpdateSecondaryTile(tile);
        btnPin->setVisibility(ui::Visibility::Collapsed);
        // Kept hidden while the confirmation shows; fadeText swaps the text for this button after
        // kConfirmationTime, five seconds.
        btnUnpin->setVisibility(ui::Visibility::Collapsed);
        textAdded->setVisibility(ui::Visibility::Visible);
        // The page owns the timer so it goes with the page; fadeText lets it go.
        auto* timer = new ui::DispatcherTimer(this);
        timer->setInterval(kConfirmationTime);
        connect(timer, &ui::DispatcherTimer::Tick, this, &MainPage::fadeText);
        timer->Start();
    } catch (...) {
        // Pinning gives up silently; what was done stays.
    }
}

// Ends the confirmation started by pinTile. The timer is stopped so it does not tick again, and
// deleted through deleteLater because this runs inside its own signal.
void MainPage::fadeText(QObject* sender, const ui::EventArgs&)
{
    if (auto* timer = qobject_cast<ui::DispatcherTimer*>(sender)) {
        timer->Stop();
        timer->deleteLater();
    }
    textAdded->setVisibility(ui::Visibility::Collapsed);
    btnUnpin->setVisibility(ui::Visibility::Visible);
}

void MainPage::btnUnpin_Click(QObject* sender, const ui::RoutedEventArgs&)
{
    appmodel::fireAndForget(unpinTile(qobject_cast<QWidget*>(sender)));
}

QCoro::Task<void> MainPage::unpinTile(QPointer<QWidget> button)
{
    const QPointer<MainPage> self(this);
    Globals::logEvent(QStringLiteral("unpinfromstart"));
    try {
        if (!SecondaryTile::Exists(kTileId)) {
            co_return;
        }
        auto tile = std::make_shared<SecondaryTile>(kTileId);
        const bool removed =
            co_await tile->RequestDeleteForSelectionAsync(GetElementRect(button), notifications::Placement::Above);
        // The buttons swap only when the tile was really removed and the page still exists; a
        // declined request changes nothing.
        if (removed && self) {
            btnUnpin->setVisibility(ui::Visibility::Collapsed);
            btnPin->setVisibility(ui::Visibility::Visible);
        }
    } catch (...) {
        // Unpinning gives up silently.
    }
}

// Gives the element's rectangle in the coordinates of its window. A button of 80 by 32 at (30, 10)
// inside a panel at (100, 200) of the window yields (130, 210) with size 80 by 32.
QRectF MainPage::GetElementRect(const QWidget* element)
{
    if (!element) {
        return {};
    }
    const QPointF topLeft = element->mapTo(element->window(), QPointF(0, 0));
    return QRectF(topLeft, QSizeF(element->width(), element->height()));
}

QCoro::Task<void> MainPage::UpdateSecondaryTile(std::shared_ptr<SecondaryTile> tile)
{
    try {
        const auto updater = TileUpdateManager::CreateTileUpdaterForSecondaryTile(kTileId);
        // Drops the earlier content first, so the notifications sent below do not join ones that
        // name an older folder.
        updater->Clear();
        tile->setBackgroundColor(QColor(0x47, 0xA1, 0xF3, 0xFF));
        const QString folderText = previousDestinationFolder ? previousDestinationFolder->Name()
                                                             : Globals::localize(QStringLiteral("strNoneYet"));
        // Sends one notification for each tile size, both with the same texts. Listing pointers
        // avoids copying the templates into the initializer list.
        for (const QString* tileTemplate : {&tileTemplateMedium, &tileTemplateWide}) {
            auto tileXml = std::make_shared<notifications::XmlDocument>();
            tileXml->LoadXml(*tileTemplate);
            const notifications::XmlNodeList texts = tileXml->GetElementsByTagName(QStringLiteral("text"));
            texts.Item(0).setInnerText(Globals::localize(QStringLiteral("strLastArchive")));
            // For a folder named "Photos" the second line is the folder symbol, a space and
            // "Photos"; with no previous folder it is the symbol and the strNoneYet text.
            texts.Item(1).setInnerText(QStringLiteral("\U0001F4C1 ") + folderText);
            updater->Update(std::make_shared<notifications::TileNotification>(tileXml));
        }
    } catch (...) {
        // A tile that cannot be refreshed keeps what it showed.
    }
    // There is no co_await in this body, so this statement is what makes it a coroutine and lets
    // it return a Task.
    co_return;
}

// Builds a tile object from the id alone, to refresh a tile pinned earlier, and swallows any
// exception so callers can await it without a handler.
QCoro::Task<void> MainPage::UpdateLastDestinationTile()
{
    try {
        co_await UpdateSecondaryTile(std::make_shared<SecondaryTile>(kTileId));
    } catch (...) {
        // No tile, or none readable: nothing to refresh.
    }
}

// Opens the last destination when the launch came from the tile. Other arguments, including the
// empty string OnNavigatedTo passes when there is no parameter, end it at once.
QCoro::Task<void> MainPage::handleTileActivation(QString arguments)
{
    if (arguments != kTileArguments) {
        co_return;
    }
    const QPointer<MainPage> self(this);
    // The previous destination is read only after this wait; reading it earlier could miss a
    // folder that is still being restored.
    co_await restoreFinished();
    if (!self || !previousDestinationFolder) {
        co_return;
    }
    co_await LaunchFolder(previousDestinationFolder);
    if (self) {
        co_await UpdateLastDestinationTile();
    }
}

void MainPage::OnNavigatedTo(const ui::NavigationEventArgs& e)
{
    appmodel::fireAndForget(handleTileActivation(e.Parameter.value_or(QString())));
}

} // namespace velmor
