/*
 * Posts a list of report files to one endpoint, strictly one after another. start sends the first,
 * and the completion handler of each request calls sendNext for the following one until the list
 * is empty and finished is emitted. That signal can fire inside start when there is nothing to
 * send, so connect to it beforehand.
 */
#include "crash_uploader.h"

#include <QFile>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace services::crash {

Q_LOGGING_CATEGORY(lcUpload, "velmor.services.crash", QtInfoMsg)

namespace {

constexpr int kTransferTimeoutMs = 30000;
constexpr qint64 kMaxReportBytes = 256 * 1024;

} // namespace

CrashUploader::CrashUploader(QUrl endpoint, QString appId, QStringList reports, QObject* parent)
    : QObject(parent),
      endpoint_(std::move(endpoint)),
      appId_(std::move(appId)),
      reports_(std::move(reports)),
      network_(new QNetworkAccessManager(this))
{
}

void CrashUploader::start()
{
    sendNext();
}

void CrashUploader::sendNext()
{
    if (reports_.isEmpty()) {
        emit finished();
        return;
    }
    // Taken off the list before sending, so a failed report is not tried again in this run.
    const QString path = reports_.takeFirst();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        sendNext();
        return;
    }
    const QByteArray body = file.read(kMaxReportBytes);
    file.close();

    QNetworkRequest request(endpoint_);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("text/plain; charset=utf-8"));
    request.setRawHeader("X-Velmor-App-Id", appId_.toLatin1());
    // Redirects may not lead from https to plain http.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setTransferTimeout(kTransferTimeoutMs);
    QNetworkReply* reply = network_->post(request, body);
    connect(reply, &QNetworkReply::finished, this, [this, reply, path] {
        reply->deleteLater();
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        // The status reads as 0 when no HTTP answer came, which keeps the file.
        if (reply->error() == QNetworkReply::NoError && status >= 200 && status < 300) {
            QFile::remove(path);
        } else {
            qCWarning(lcUpload) << "a crash report could not be sent; it is kept for the next start:"
                                << reply->errorString();
        }
        sendNext();
    });
}

} // namespace services::crash
