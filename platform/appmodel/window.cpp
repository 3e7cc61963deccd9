/*
 * Creates the main window on first use and manages the frame shown in it. Content, Activate and
 * outside callers all reach the window through mainWindow, so after Close the next of these calls
 * builds a new one.
 */
#include "window.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QMainWindow>

namespace appmodel {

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
    // Takes the frame along, since the central widget is a child of the window. With no window
    // this deletes null, which does nothing.
    delete window_.data();
    window_ = nullptr;
    content_ = nullptr;
}

} // namespace appmodel
