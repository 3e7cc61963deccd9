#include "window.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QMainWindow>
#include <QScreen>
#include <QStyle>

#include <algorithm>

namespace appmodel {

namespace {

// Room for the window manager's title bar and borders, which are not known
// before the window is shown.
constexpr QSize kFrameAllowance(16, 48);

// The content's preferred size, no larger than the screen's free area, centred
// on it.
QRect fittingGeometry(const QMainWindow& window)
{
    QSize size = window.sizeHint();
    if (!size.isValid()) {
        size = window.size();
    }
    const QScreen* screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
    if (!screen) {
        return QRect(window.pos(), size);
    }
    const QRect free = screen->availableGeometry();
    // The layout keeps its minimum; on a screen too small even for that, the
    // top left with the title stays on the screen.
    size = size.boundedTo((free.size() - kFrameAllowance).expandedTo(QSize(1, 1))).expandedTo(window.minimumSizeHint());
    QRect geometry = QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, size, free);
    geometry.moveTopLeft(QPoint(std::max(geometry.left(), free.left()), std::max(geometry.top(), free.top())));
    return geometry;
}

} // namespace

Window& Window::Current()
{
    static Window window;
    return window;
}

QMainWindow* Window::mainWindow()
{
    if (!window_) {
        window_ = new QMainWindow;
        window_->setObjectName(QStringLiteral("velmorMainWindow"));
        window_->resize(960, 680);
        // Widgets must go while the application object exists; its destructor
        // runs the post routines first.
        static bool cleanupRegistered = false;
        // The window can be built again after Close, but the routine must be registered only once.
        if (!cleanupRegistered) {
            cleanupRegistered = true;
            qAddPostRoutine([] { Window::Current().Close(); });
        }
    }
    return window_;
}

Frame* Window::Content() const
{
    return content_;
}

void Window::Content(Frame* frame)
{
    // Has to come first: the same frame passed again would be deleted below and then installed.
    if (frame == content_) {
        return;
    }
    QMainWindow* window = mainWindow();
    if (content_) {
        // takeCentralWidget gives up the window's ownership, so the old frame has to be deleted
        // here.
        delete window->takeCentralWidget();
    }
    content_ = frame;
    if (frame) {
        window->setCentralWidget(frame);
    }
}

void Window::Activate()
{
    QMainWindow* window = mainWindow();
    if (!window->isVisible() && !sized_) {
        // Once, before the first show: later the user's size stands.
        sized_ = true;
        window->setGeometry(fittingGeometry(*window));
    }
    if (window->isMinimized()) {
        window->showNormal();
    } else {
        window->show();
    }
    window->raise();
    window->activateWindow();
}

bool Window::isActivated() const
{
    return window_ && window_->isVisible();
}

void Window::Close()
{
    delete window_.data();
    window_ = nullptr;
    sized_ = false;
    content_ = nullptr;
}

} // namespace appmodel
