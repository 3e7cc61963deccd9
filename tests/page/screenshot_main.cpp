// Renders the page's views to PNG files for review: the welcome panel and,
// for the rest of the page's looks, the destination, password, running,
// succeeded and failed views, the support panel, the pin prompt and the
// pin confirmation. Usage: page_screenshot OUTDIR SUFFIX [WxH]. The scale
// comes from the environment (QT_SCALE_FACTOR), the platform from
// QT_QPA_PLATFORM (offscreen, or a real X server under xvfb-run).

#include "app/main_page.h"
#include "common/globals.h"
#include "tests/support/private_home.h"
#include "tests/support/tile_prompt_driver.h"

#include <QApplication>
#include <QDir>
#include <QPainter>
#include <QTemporaryDir>
#include <QTextStream>

#include <clocale>
#include <cstdlib>

namespace {

bool save(velmor::MainPage& page, const QDir& dir, const QString& view, const QString& suffix)
{
    QApplication::processEvents();
    const QString path = dir.filePath(QStringLiteral("%1-%2.png").arg(view, suffix));
    if (!page.window()->grab().save(path)) {
        QTextStream(stderr) << "cannot write " << path << "\n";
        return false;
    }
    return true;
}

// The page with the pin prompt over it, as the user sees both.
bool savePrompt(velmor::MainPage& page, const QDir& dir, const QString& suffix)
{
    QWidget* prompt = testsupport::tilePrompt();
    if (!prompt) {
        QTextStream(stderr) << "the pin prompt did not show\n";
        return false;
    }
    QApplication::processEvents();
    QPixmap shot = page.window()->grab();
    QPainter painter(&shot);
    painter.drawPixmap(prompt->mapToGlobal(QPoint()) - page.window()->mapToGlobal(QPoint()), prompt->grab());
    painter.end();
    const QString path = dir.filePath(QStringLiteral("pin-prompt-%1.png").arg(suffix));
    if (!shot.save(path)) {
        QTextStream(stderr) << "cannot write " << path << "\n";
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir home;
    if (!home.isValid() || argc < 3) {
        QTextStream(stderr) << "usage: page_screenshot OUTDIR SUFFIX [WxH]\n";
        return 2;
    }
    // A private home: building the page may write settings.
    testsupport::usePrivateHome(home.path());
    std::setlocale(LC_ALL, "C.UTF-8");

    QApplication app(argc, argv);
    const QDir out(QString::fromLocal8Bit(argv[1]));
    QDir().mkpath(out.path());
    const QString suffix = QString::fromLocal8Bit(argv[2]);

    velmor::MainPage page;
    const QStringList size = argc > 3 ? QString::fromLocal8Bit(argv[3]).split(QLatin1Char('x')) : QStringList();
    page.resize(size.size() == 2 ? QSize(size[0].toInt(), size[1].toInt()) : page.sizeHint());
    page.show();
    bool ok = save(page, out, QStringLiteral("welcome"), suffix);

    // The other views, with a few written files in the list.
    const QString files = home.filePath(QStringLiteral("Holiday photos"));
    QDir().mkpath(files);
    const auto folder = storage::StorageFolder::fromPath(files);
    const std::pair<const char*, std::uint64_t> rows[] = {
        {"beach.jpg", 2'345'678},
        {"notes from the trip with a long name that does not fit.txt", 812},
        {"map.pdf", 98'304},
        {"video.mp4", 1'610'612'736},
    };
    page.previousDestinationFolder = folder;
    page.showDestination(velmor::MainPage::actionUnpack);
    ok = save(page, out, QStringLiteral("destination"), suffix) && ok;

    page.showPasswordPrompt();
    ok = save(page, out, QStringLiteral("password"), suffix) && ok;

    page.showResults(true);
    page.updateProgress(Common::Globals::localize(QStringLiteral("strWorking")));
    page.progressBar->setValue(42.0);
    for (const auto& [name, size] : rows) {
        auto row = std::make_shared<Compress::fileItem>();
        row->setStorageFile(folder->createFile(QString::fromUtf8(name), storage::CreationCollisionOption::ReplaceExisting));
        row->parent = folder;
        row->setSize(size);
        page.resultsItem->Items()->Append(row);
    }
    ok = save(page, out, QStringLiteral("running"), suffix) && ok;

    page.updateResultsReady(folder);
    ok = save(page, out, QStringLiteral("succeeded"), suffix) && ok;

    page.updateResultsFailed(Common::Globals::localize(QStringLiteral("strErrorEncountered")));
    ok = save(page, out, QStringLiteral("failed"), suffix) && ok;

    page.showWelcome();
    page.gridSupport->setVisibility(ui::Visibility::Visible);
    ok = save(page, out, QStringLiteral("support"), suffix) && ok;

    page.gridSupport->setVisibility(ui::Visibility::Collapsed);
    QApplication::processEvents();
    page.btnPin->click();
    ok = savePrompt(page, out, suffix) && ok;
    ok = testsupport::answerTilePrompt(true) && ok;
    ok = save(page, out, QStringLiteral("pinned"), suffix) && ok;
    return ok ? 0 : 1;
}
