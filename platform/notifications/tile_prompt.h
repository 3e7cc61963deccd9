#pragma once

#include <QFrame>
#include <QPixmap>
#include <QRectF>

#include <QCoroTask>

class QLabel;
class QPushButton;

namespace notifications {

enum class Placement { Default = 0, Above = 1, Below = 2, Left = 3, Right = 4 };

// The small confirmation popup of pinning and unpinning: the tile's logo and
// name, a question and two buttons. It closes, declining, on Escape or a
// click elsewhere, like any popup.
class TilePrompt : public QFrame {
    Q_OBJECT
public:
    TilePrompt(const QPixmap& logo, const QString& name, const QString& question, const QString& acceptText);

    // Shows the prompt next to the rectangle (window coordinates of the
    // active window), yields whether the user accepted, and deletes it.
    static QCoro::Task<bool> ask(TilePrompt* prompt, QRectF selection, Placement placement);

    // Where the prompt goes for a rectangle in global coordinates within the
    // available screen area.
    static QPoint positionFor(const QSize& size, const QRect& anchor, Placement placement, const QRect& screen);

signals:
    void decided(bool accepted);

protected:
    void hideEvent(QHideEvent* event) override;

private:
    void decide(bool accepted);

    bool decided_ = false;
};

} // namespace notifications
