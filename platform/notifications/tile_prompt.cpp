/*
 * Shows a popup beside a rectangle and turns its outcome into one boolean for a waiting coroutine.
 * Both buttons and the hiding of the popup lead to the same decision step, which lets only the
 * first outcome through. The coroutine sizes and places the popup, shows it, suspends until the
 * decision signal arrives and then schedules the deletion. The prompt must therefore be created on
 * the heap and not be deleted by the caller.
 */
#include "tile_prompt.h"

#include <QApplication>

#include <algorithm>
#include <QCoroSignal>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace notifications {

namespace {

constexpr int kGap = 6;

QWidget* anchorWindow()
{
    if (QWidget* active = QApplication::activeWindow()) {
        return active;
    }
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->isVisible() && !(widget->windowFlags() & Qt::Popup) && !qobject_cast<TilePrompt*>(widget)) {
            return widget;
        }
    }
    // Without a window, ask leaves the rectangle's coordinates unmapped and places the prompt on
    // the primary screen.
    return nullptr;
}

} // namespace

TilePrompt::TilePrompt(const QPixmap& logo, const QString& name, const QString& question, const QString& acceptText)
    : QFrame(nullptr, Qt::Popup)
{
    setObjectName(QStringLiteral("tilePrompt"));
    setFrameShape(QFrame::StyledPanel);

    auto* logoLabel = new QLabel(this);
    // The logo box follows the font: a text height of 16 gives a side of 48, and a 96x48 logo is
    // then scaled to 48x24.
    const int side = fontMetrics().height() * 3;
    if (!logo.isNull()) {
        logoLabel->setPixmap(logo.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    }
    auto* nameLabel = new QLabel(name, this);
    QFont bold = nameLabel->font();
    bold.setBold(true);
    nameLabel->setFont(bold);
    auto* questionLabel = new QLabel(question, this);
    questionLabel->setObjectName(QStringLiteral("tilePromptQuestion"));

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* accept = buttons->addButton(acceptText, QDialogButtonBox::AcceptRole);
    accept->setObjectName(QStringLiteral("tilePromptAccept"));
    accept->setDefault(true);
    QPushButton* decline = buttons->addButton(QDialogButtonBox::Cancel);
    decline->setObjectName(QStringLiteral("tilePromptDecline"));
    decline->setIcon(QIcon());  // like the accept button, which has none
    connect(accept, &QPushButton::clicked, this, [this] { decide(true); });
    connect(decline, &QPushButton::clicked, this, [this] { decide(false); });

    auto* texts = new QVBoxLayout;
    texts->addWidget(nameLabel);
    texts->addWidget(questionLabel);
    auto* top = new QHBoxLayout;
    top->addWidget(logoLabel);
    top->addLayout(texts, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(buttons);
}

void TilePrompt::decide(bool accepted)
{
    if (decided_) {
        return;
    }
    // Set before the signal and hide, because hide comes back here through hideEvent with false;
    // the flag stops that from overriding an acceptance.
    decided_ = true;
    // The waiting coroutine may resume inside this emit. It uses deleteLater, so the prompt still
    // exists for the hide that follows.
    emit decided(accepted);
    hide();
}

void TilePrompt::hideEvent(QHideEvent* event)
{
    QFrame::hideEvent(event);
    // Closing by Escape or a click elsewhere reaches no button, so hiding has to count as a
    // refusal or ask would wait on. After a button press this does nothing.
    decide(false);
}

QPoint TilePrompt::positionFor(const QSize& size, const QRect& anchor, Placement placement, const QRect& screen)
{
    const int centredX = anchor.left() + (anchor.width() - size.width()) / 2;
    const int centredY = anchor.top() + (anchor.height() - size.height()) / 2;
    // Above is the starting position. A 200x100 prompt for an 80x40 anchor at (500, 300) gets x =
    // 500 + (80 - 200) / 2 = 440 and y = 300 - 6 - 100 = 194.
    QPoint position(centredX, anchor.top() - kGap - size.height());
    switch (placement) {
    case Placement::Below:
        position.setY(anchor.bottom() + kGap);
        break;
    case Placement::Left:
        position = {anchor.left() - kGap - size.width(), centredY};
        break;
    case Placement::Right:
        position = {anchor.right() + kGap, centredY};
        break;
    case Placement::Default:
    case Placement::Above:
        // Only these two placements switch sides. With the same anchor at top 50 and a screen top
        // of 0, y would be -56, so the prompt goes below: bottom 89 + 6 = 95.
        if (position.y() < screen.top()) {
            position.setY(anchor.bottom() + kGap);
        }
        break;
    }
    // The inner max keeps the upper bound from falling under the lower one, which std::clamp does
    // not allow. A prompt larger than the screen therefore starts at its left or top edge.
    position.setX(std::clamp(position.x(), screen.left(), std::max(screen.left(), screen.right() - size.width())));
    position.setY(std::clamp(position.y(), screen.top(), std::max(screen.top(), screen.bottom() - size.height())));
    return position;
}

QCoro::Task<bool> TilePrompt::ask(TilePrompt* prompt, QRectF selection, Placement placement)
{
    QRect anchor = selection.toAlignedRect();
    QRect screen;
    if (QWidget* window = anchorWindow()) {
        anchor.moveTopLeft(window->mapToGlobal(anchor.topLeft()));
        screen = window->screen()->availableGeometry();
    } else if (QScreen* primary = QGuiApplication::primaryScreen()) {
        screen = primary->availableGeometry();
    }
    // Polished and laid out first, so the size it is placed by is the one it shows with.
    prompt->ensurePolished();
    prompt->layout()->activate();
    prompt->adjustSize();
    prompt->move(positionFor(prompt->size(), anchor, placement, screen));
    prompt->show();
    // Showing can still change the size or position, so the place is worked out again from the
    // current size and corrected if it differs.
    if (prompt->pos() != positionFor(prompt->size(), anchor, placement, screen)) {
        prompt->move(positionFor(prompt->size(), anchor, placement, screen));
    }
    const bool accepted = co_await qCoro(prompt, &TilePrompt::decided);
    // Only once the decision has reached this coroutine may the prompt go.
    prompt->deleteLater();
    co_return accepted;
}

} // namespace notifications
