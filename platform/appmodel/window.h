#pragma once

#include "frame.h"

#include <QPointer>

class QMainWindow;

namespace appmodel {

// The app's one main window. Its content is the root frame, shown as the
// window's central widget.
class Window {
public:
    static Window& Current();

    Frame* Content() const;
    // Takes the frame into the window; null removes and destroys the content.
    void Content(Frame* frame);

    // Shows the window and brings it to the front. The first time, sizes it
    // from its content's size hint, within the screen's free area.
    void Activate();
    bool isActivated() const;

    // Destroys the window and its content; the next use makes a new one.
    void Close();

    QMainWindow* mainWindow();

private:
    QPointer<QMainWindow> window_;
    QPointer<Frame> content_;
    bool sized_ = false;
};

} // namespace appmodel
