/*
 * Polls the application's widgets on a timer and publishes a JSON snapshot of them. At each tick,
 * write walks the visible windows and their named descendants, describe turns each into an object,
 * and the result goes to the file only if it differs from the last one saved. The timer must live
 * on the UI thread, because widgets are read directly.
 */
#include "widget_map.h"

#include <QAbstractButton>
#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QSaveFile>
#include <QTimer>
#include <QWidget>

namespace appmodel {

namespace {

constexpr int kIntervalMs = 100;

QString textOf(const QWidget* widget)
{
    if (const auto* button = qobject_cast<const QAbstractButton*>(widget)) {
        return button->text();
    }
    if (const auto* label = qobject_cast<const QLabel*>(widget)) {
        return label->text();
    }
    if (const auto* edit = qobject_cast<const QLineEdit*>(widget); edit && edit->echoMode() == QLineEdit::Normal) {
        return edit->text();  // never what a password box holds
    }
    return {};
}

QJsonObject describe(const QWidget* widget)
{
    // Qt reports logical pixels, so position and size are scaled: at ratio 1.5, a global x of 101
    // gives 151.5 and is written as 152.
    const qreal ratio = widget->devicePixelRatioF();
    const QPoint origin = widget->mapToGlobal(QPoint(0, 0));
    return QJsonObject{
        {QStringLiteral("name"), widget->objectName()},
        {QStringLiteral("class"), QString::fromLatin1(widget->metaObject()->className())},
        {QStringLiteral("window"), QString::fromLatin1(widget->window()->metaObject()->className())},
        {QStringLiteral("x"), qRound(origin.x() * ratio)},
        {QStringLiteral("y"), qRound(origin.y() * ratio)},
        {QStringLiteral("width"), qRound(widget->width() * ratio)},
        {QStringLiteral("height"), qRound(widget->height() * ratio)},
        {QStringLiteral("enabled"), widget->isEnabled()},
        {QStringLiteral("text"), textOf(widget)},
    };
}

} // namespace

WidgetMap* WidgetMap::startFromEnvironment(QObject* parent)
{
    const QString path = qEnvironmentVariable("VELMOR_WIDGET_MAP");
    return path.isEmpty() ? nullptr : new WidgetMap(path, parent);
}

WidgetMap::WidgetMap(QString filePath, QObject* parent) : QObject(parent), filePath_(std::move(filePath))
{
    timer_ = new QTimer(this);
    connect(timer_, &QTimer::timeout, this, &WidgetMap::write);
    timer_->start(kIntervalMs);
}

void WidgetMap::write()
{
    QJsonArray widgets;
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (!top->isVisible()) {
            continue;
        }
        // A visible window is listed even without an object name; its descendants need one.
        widgets.append(describe(top));
        for (const QWidget* child : top->findChildren<QWidget*>()) {
            if (!child->objectName().isEmpty() && child->isVisible()) {
                widgets.append(describe(child));
            }
        }
    }
    QJsonObject map{{QStringLiteral("widgets"), widgets},
                    {QStringLiteral("active"), QApplication::activeWindow()
                                                   ? QString::fromLatin1(QApplication::activeWindow()->metaObject()->className())
                                                   : QString()}};
    const QByteArray content = QJsonDocument(map).toJson(QJsonDocument::Compact);
    // last_ changes only after a successful commit, so a failed save is tried again on the next
    // tick even if no widget changed.
    if (content == last_) {
        return;
    }
    // QSaveFile replaces the target at commit, so a reader finds the whole old map or the whole
    // new one, not a half-written file.
    QSaveFile file(filePath_);
    if (file.open(QIODevice::WriteOnly) && file.write(content) == content.size() && file.commit()) {
        last_ = content;
    }
}

} // namespace appmodel
