// Secondary tiles: pinning through the prompt, the desktop entry they become,
// and the payloads their updater keeps.

#include "platform/notifications/desktop_entry.h"
#include "platform/notifications/secondary_tile.h"
#include "platform/notifications/tile_entry.h"
#include "platform/notifications/tile_updater.h"
#include "tests/support/run_coro.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tile_prompt_driver.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTest>

#include <gtest/gtest.h>

using namespace notifications;

namespace {

// Drives secondary tiles from the prompt to the desktop entry on disk and checks what each step
// leaves there. A request shows its prompt at once, a helper answers it, and only then is the
// request run to its result; accepting writes or removes the entry for the tile id. Updaters
// change that same entry, so they need a pinned tile by the time they update. The tests share this
// one id, and the fixture removes its entry before and after each of them.
const QString kId = QStringLiteral("11500");

class TileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Placed well below the top of the screen to leave room for a prompt above the rectangles
        // the tests pass.
        window.setGeometry(200, 300, 400, 300);
        window.show();
        QApplication::processEvents();
        // Clears an entry left by an interrupted run, which would make Exists true from the start.
        tile_entry::remove(kId);
    }
    void TearDown() override { tile_entry::remove(kId); }

    SecondaryTile newTile() const
    {
        SecondaryTile tile(kId, QStringLiteral("Zip Velmor"), QStringLiteral("lastfolder"),
                           QUrl(QStringLiteral("ms-appx:///Assets/Square150x150Logo.png")), TileSize::Wide310x150);
        tile.setShortName(QStringLiteral("Zip Velmor"));
        tile.setSmallLogo(QUrl(QStringLiteral("ms-appx:///Assets/Square150x150Logo.png")));
        tile.setWideLogo(QUrl(QStringLiteral("ms-appx:///Assets/Wide310x150Logo.png")));
        tile.setForegroundText(ForegroundText::Light);
        return tile;
    }

    // The answer has to come between the request and run: the prompt is already open when the
    // request returns, and running first would wait for an answer nobody gives. The tile stays in
    // scope until the request has finished.
    bool pin(bool accept)
    {
        SecondaryTile tile = newTile();
        auto request = tile.RequestCreateForSelectionAsync(QRectF(50, 200, 80, 30), Placement::Above);
        EXPECT_TRUE(testsupport::answerTilePrompt(accept));
        return testsupport::run(std::move(request));
    }

    // Builds a tile document with two text elements. The texts are set on the parsed nodes and not
    // pasted into the string, so characters such as & or < in them can't break the markup.
    std::shared_ptr<TileNotification> payload(const QString& bindingTemplate, const QString& first,
                                              const QString& second) const
    {
        auto document = std::make_shared<XmlDocument>();
        document->LoadXml(QStringLiteral("<tile><visual><binding template='%1'><text/><text/></binding></visual></tile>")
                              .arg(bindingTemplate));
        document->GetElementsByTagName(QStringLiteral("text")).Item(0).setInnerText(first);
        document->GetElementsByTagName(QStringLiteral("text")).Item(1).setInnerText(second);
        return std::make_shared<TileNotification>(document);
    }

    // A missing entry reads as an empty one, so a lookup gives nullopt and the expectation fails
    // instead of an exception ending the test.
    DesktopEntry entry() const { return tile_entry::read(kId).value_or(DesktopEntry()); }

    QWidget window;
};

TEST_F(TileTest, APinnedTileIsADesktopEntryThatStartsTheAppWithItsArguments)
{
    EXPECT_FALSE(SecondaryTile::Exists(kId));
    ASSERT_TRUE(pin(true));
    EXPECT_TRUE(SecondaryTile::Exists(kId));

    const QString file = tile_entry::path(kId);
    EXPECT_EQ(QFileInfo(file).absolutePath(),
              QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/applications"));
    EXPECT_EQ(QFileInfo(file).fileName(), QStringLiteral("org.velmor.Velmor.Tile11500.desktop"));
    const DesktopEntry pinned = entry();
    EXPECT_EQ(pinned.value(QStringLiteral("Type")), QStringLiteral("Application"));
    EXPECT_EQ(pinned.value(QStringLiteral("Name")), QStringLiteral("Zip Velmor"));
    EXPECT_EQ(DesktopEntry::splitExec(pinned.value(QStringLiteral("Exec")).value()),
              (QStringList{QCoreApplication::applicationFilePath(), QStringLiteral("--arguments"),
                           QStringLiteral("lastfolder")}));
    const QString icon = pinned.value(QStringLiteral("Icon")).value();
    // The logo was given as an ms-appx address, which a desktop can't resolve, so the entry has to
    // name a real file.
    EXPECT_TRUE(QDir::isAbsolutePath(icon) && QFileInfo(icon).isFile()) << icon.toStdString();
    // The key is present with an empty value; a missing key would give nullopt and fail the
    // comparison.
    EXPECT_EQ(pinned.value(QStringLiteral("Comment")), QString());

    // The object made from the id alone stands for the pinned tile.
    const SecondaryTile read(kId);
    EXPECT_EQ(read.DisplayName(), QStringLiteral("Zip Velmor"));
    EXPECT_EQ(read.Arguments(), QStringLiteral("lastfolder"));
    EXPECT_EQ(read.ShortName(), QStringLiteral("Zip Velmor"));
    EXPECT_EQ(read.WideLogo(), QUrl(QStringLiteral("ms-appx:///Assets/Wide310x150Logo.png")));
    EXPECT_EQ(read.ForegroundText(), ForegroundText::Light);
    EXPECT_EQ(read.DesiredSize(), TileSize::Wide310x150);
    EXPECT_EQ(QDir(QFileInfo(file).absolutePath()).entryList(QDir::Files).size(), 1) << "a temporary file was left";
}

TEST_F(TileTest, ThePinnedEntryPassesTheDesktopEntryValidator)
{
    if (QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate")).isEmpty()) {
        GTEST_SKIP() << "desktop-file-validate is missing (desktop-file-utils; scripts/install-deps installs it)";
    }
    ASSERT_TRUE(pin(true));
    auto updater = TileUpdateManager::CreateTileUpdaterForSecondaryTile(kId);
    updater->EnableNotificationQueue(true);
    // Puts a payload into the file before it is validated, with an emoji and a semicolon, the
    // character that separates list items in this format.
    updater->Update(payload(QStringLiteral("TileWide"), QStringLiteral("Last destination"), QStringLiteral("📁 A; B")));
    QProcess validator;
    validator.start(QStringLiteral("desktop-file-validate"), {tile_entry::path(kId)});
    ASSERT_TRUE(validator.waitForFinished(30000));
    const QByteArray report = validator.readAllStandardOutput() + validator.readAllStandardError();
    EXPECT_EQ(validator.exitCode(), 0) << report.toStdString();
    // The wording is checked besides the exit code, and the report joins both output streams.
    EXPECT_FALSE(report.contains("error")) << report.toStdString();
}

TEST_F(TileTest, ThePromptShowsAboveTheRectangle)
{
    SecondaryTile tile = newTile();
    auto request = tile.RequestCreateForSelectionAsync(QRectF(50, 200, 80, 30), Placement::Above);
    QWidget* prompt = testsupport::tilePrompt();
    ASSERT_NE(prompt, nullptr);
    // The request's rectangle is in window coordinates. It runs from x 50 to 130, so its middle
    // lies 40 to the right of this anchor; the tolerance of 2 below allows for rounding.
    const QPoint anchor = window.mapToGlobal(QPoint(50, 200));
    EXPECT_LE(prompt->geometry().bottom(), anchor.y());
    EXPECT_NEAR(prompt->geometry().center().x(), anchor.x() + 40, 2);
    // Answering ends the request while the tile it was made from still exists.
    ASSERT_TRUE(testsupport::answerTilePrompt(false));
    EXPECT_FALSE(testsupport::run(std::move(request)));
}

TEST_F(TileTest, PositionsStayOnTheScreen)
{
    const QRect screen(0, 0, 1000, 800);
    const QSize size(200, 100);
    // Centred on the rectangle: 400 + 50 - 100 gives x 350. Above it with a gap of 6: 400 - 100 -
    // 6 gives y 294.
    EXPECT_EQ(TilePrompt::positionFor(size, QRect(400, 400, 100, 40), Placement::Above, screen), QPoint(350, 294));
    // No room above: below instead.
    EXPECT_EQ(TilePrompt::positionFor(size, QRect(400, 20, 100, 40), Placement::Above, screen), QPoint(350, 65));
    // At the left edge: moved in.
    EXPECT_EQ(TilePrompt::positionFor(size, QRect(0, 400, 40, 40), Placement::Above, screen).x(), 0);
}

TEST_F(TileTest, DecliningOrDismissingPinsNothing)
{
    EXPECT_FALSE(pin(false));
    EXPECT_FALSE(SecondaryTile::Exists(kId));

    SecondaryTile tile = newTile();
    auto request = tile.RequestCreateForSelectionAsync(QRectF(50, 200, 80, 30), Placement::Above);
    QWidget* prompt = testsupport::tilePrompt();
    ASSERT_NE(prompt, nullptr);
    // Escape closes the prompt without either button, and the request still has to finish, with
    // false.
    QTest::keyClick(prompt, Qt::Key_Escape);
    EXPECT_FALSE(testsupport::run(std::move(request)));
    EXPECT_FALSE(SecondaryTile::Exists(kId));
}

TEST_F(TileTest, UnpinningAsksAndRemovesTheEntry)
{
    ASSERT_TRUE(pin(true));
    SecondaryTile pinned(kId);
    auto declined = pinned.RequestDeleteForSelectionAsync(QRectF(0, 0, 10, 10), Placement::Above);
    ASSERT_TRUE(testsupport::answerTilePrompt(false));
    EXPECT_FALSE(testsupport::run(std::move(declined)));
    EXPECT_TRUE(SecondaryTile::Exists(kId));

    // The same object can ask again after a refusal.
    auto accepted = pinned.RequestDeleteForSelectionAsync(QRectF(0, 0, 10, 10), Placement::Above);
    ASSERT_TRUE(testsupport::answerTilePrompt(true));
    EXPECT_TRUE(testsupport::run(std::move(accepted)));
    EXPECT_FALSE(SecondaryTile::Exists(kId));
}

TEST_F(TileTest, TileIdsThatCouldLeaveTheFolderAreRefused)
{
    // The id becomes part of a file name, so separators, blanks and an empty id are refused at
    // both entry points. The id ending in a line break catches a pattern whose end anchor would
    // accept one.
    for (const char* id : {"", "../x", "a/b", "a b", "x\n"}) {
        EXPECT_THROW(SecondaryTile::Exists(QLatin1String(id)), TileError) << id;
        EXPECT_THROW(TileUpdateManager::CreateTileUpdaterForSecondaryTile(QLatin1String(id)), TileError) << id;
    }
}

TEST_F(TileTest, TheEntryShowsTheLatestPayloadsTexts)
{
    auto updater = TileUpdateManager::CreateTileUpdaterForSecondaryTile(kId);
    // An updater can be made before the tile exists; only the update throws. The same updater
    // works once the tile is pinned, so it has to look for the entry at each update.
    EXPECT_THROW(updater->Update(payload(QStringLiteral("TileWide"), QStringLiteral("a"), QStringLiteral("b"))),
                 TileError)
        << "no tile is pinned";
    ASSERT_TRUE(pin(true));

    updater->Update(payload(QStringLiteral("TileMedium"), QStringLiteral("Last destination"), QStringLiteral("📁 A")));
    updater->Update(payload(QStringLiteral("TileWide"), QStringLiteral("Last destination"), QStringLiteral("📁 B")));
    // The payload's two texts are joined with a colon and a blank.
    EXPECT_EQ(entry().value(QStringLiteral("Comment")), QStringLiteral("Last destination: 📁 B"));
    EXPECT_EQ(entry().value(TileUpdater::payloadKey(QStringLiteral("TileMedium"))), std::nullopt)
        << "without the queue only the latest payload stays";

    // With the queue on, payloads of different templates stay side by side, each under the key of
    // its template.
    updater->EnableNotificationQueue(true);
    updater->Update(payload(QStringLiteral("TileMedium"), QStringLiteral("Last destination"), QStringLiteral("📁 C")));
    updater->Update(payload(QStringLiteral("TileWide"), QStringLiteral("Last destination"), QStringLiteral("📁 C")));
    XmlDocument medium;
    // The payload is kept as XML text, so it is parsed again to compare the text itself and not
    // its serialized form.
    medium.LoadXml(entry().value(TileUpdater::payloadKey(QStringLiteral("TileMedium"))).value());
    EXPECT_EQ(medium.GetElementsByTagName(QStringLiteral("text")).Item(1).InnerText(), QStringLiteral("📁 C"));
    EXPECT_TRUE(entry().value(TileUpdater::payloadKey(QStringLiteral("TileWide"))).has_value());

    updater->Clear();
    // Clearing empties the comment but keeps its key, while the payload keys go away altogether;
    // the tile itself stays pinned.
    EXPECT_EQ(entry().value(QStringLiteral("Comment")), QString());
    EXPECT_EQ(entry().value(TileUpdater::payloadKey(QStringLiteral("TileMedium"))), std::nullopt);
    EXPECT_EQ(entry().value(TileUpdater::payloadKey(QStringLiteral("TileWide"))), std::nullopt);
    EXPECT_TRUE(SecondaryTile::Exists(kId));
}

} // namespace
