#pragma once

#include <QObject>
#include <QString>

class QTimer;

namespace appmodel {

// For an outside test driver that presses the app's buttons with real input
// events: keeps a JSON file up to date with every visible named widget of
// every window, with its place on the screen in device pixels, its text and
// whether it is enabled. Off unless the environment variable VELMOR_WIDGET_MAP
// names the file.
class WidgetMap : public QObject {
    Q_OBJECT
public:
    // Starts the map when the variable is set; null otherwise.
    static WidgetMap* startFromEnvironment(QObject* parent);

    WidgetMap(QString filePath, QObject* parent);

private:
    void write();

    QString filePath_;
    QByteArray last_;
    QTimer* timer_ = nullptr;
};

} // namespace appmodel
