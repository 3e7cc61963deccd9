#pragma once

#include <QObject>
#include <QStringList>
#include <QUrl>

class QNetworkAccessManager;

namespace services::crash {

// Sends the reports left by earlier runs, one HTTPS POST each, and removes a
// report once the endpoint has taken it (2xx). A report that could not be sent
// stays for the next start.
class CrashUploader : public QObject {
    Q_OBJECT
public:
    CrashUploader(QUrl endpoint, QString appId, QStringList reports, QObject* parent = nullptr);
    void start();

signals:
    void finished();

private:
    void sendNext();

    QUrl endpoint_;
    QString appId_;
    QStringList reports_;
    QNetworkAccessManager* network_;
};

} // namespace services::crash
