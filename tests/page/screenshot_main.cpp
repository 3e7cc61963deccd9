// Renders the page's views to PNG files for review: the welcome panel and,
// for the rest of the page's looks, the destination, password, running,
// succeeded and failed views, the support panel, the pin prompt and the
// pin confirmation, then the app's window as it first opens. Fails when a
// caption is cut or the window does not fit on the screen. Usage:
// page_screenshot OUTDIR SUFFIX [WxH]. The scale
// comes from the environment (QT_SCALE_FACTOR), the platform from
// QT_QPA_PLATFORM (offscreen, or a real X server under xvfb-run).

#include "app/main_page.h"
#include "common/globals.h"
#include "platform/appmodel/frame.h"
#include "platform/appmodel/window.h"
#include "tests/support/private_home.h"
#include "tests/support/tile_prompt_driver.h"

#include <QApplication>
#include <QDir>
#include <QMainWindow>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <clocale>
#include <cstdlib>

namespace {

// Where every widget of the window is now.
QList<QRect> geometries(const QWidget* window)
{
    QList<QRect> all{window->geometry()};
    for (const QWidget* child : window->findChildren<QWidget*>()) {
        all << (child->isVisible() ? child->geometry() : QRect());
    }
    return all;
}

// A change of text or visibility posts a layout request, and laying out one
// widget anew may post more: a grab before they are all done shows old sizes
// (a caption cut to its first letter). Runs the requests until a pass moves
// nothing.
void settle(QWidget* window)
{
    QList<QRect> before;
    for (int pass = 0; pass < 20; ++pass) {
        window->ensurePolished();
        QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QApplication::processEvents();
        QList<QRect> now = geometries(window);
        if (now == before) {
            return;
        }
        before = std::move(now);
    }
    QTextStream(stderr) << "the layout did not settle\n";
}

bool save(velmor::MainPage& page, const QDir& dir, const QString& view, const QString& suffix)
{
    settle(page.window());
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

// The app's own window as it first opens, sized from its page within the
// screen's free area; under a real X server the picture is the whole screen.
bool showInTheAppWindow(const QDir& dir, const QString& suffix)
{
    appmodel::Window& window = appmodel::Window::Current();
    auto* frame = new appmodel::Frame;
    window.Content(frame);
    if (!frame->Navigate(appmodel::PageType::of<velmor::MainPage>(QStringLiteral("velmor.MainPage")))) {
        QTextStream(stderr) << "cannot show the page in the window\n";
        return false;
    }
    window.Activate();
    QMainWindow* shown = window.mainWindow();
    settle(shown);
    QScreen* screen = shown->screen();
    QPixmap picture = screen->grabWindow(0);
    if (picture.isNull()) {
        picture = shown->grab(); // the offscreen platform grabs single windows only
    }
    bool ok = picture.save(dir.filePath(QStringLiteral("window-%1.png").arg(suffix)));
    // Larger only where the layout's minimum (its height for the width it has)
    // does not fit, and then with its top left on the screen.
    const QRect free = screen->availableGeometry();
    QSize limit = free.size().expandedTo(shown->minimumSizeHint());
    const QWidget* content = shown->centralWidget();
    if (content->hasHeightForWidth()) {
        const int around = shown->frameGeometry().height() - content->height();
        limit.setHeight(std::max(limit.height(), content->heightForWidth(content->width()) + around));
    }
    const QRect frameRect = shown->frameGeometry();
    if (frameRect.width() > limit.width() || frameRect.height() > limit.height() || !free.contains(frameRect.topLeft())) {
        QTextStream(stderr) << "the window (" << frameRect.width() << "x" << frameRect.height()
                            << ") does not fit the screen's free area (" << free.width() << "x" << free.height() << ")\n";
        ok = false;
    }
    window.Close();
    return ok;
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
    // The cancel caption changed just before: the picture must show it whole.
    if (page.textblockCancel->width() < page.textblockCancel->sizeHint().width()) {
        QTextStream(stderr) << "the cancel caption is cut: " << page.textblockCancel->width() << " of "
                            << page.textblockCancel->sizeHint().width() << " pixels\n";
        ok = false;
    }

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

    page.hide();
    return showInTheAppWindow(out, suffix) && ok ? 0 : 1;
}
