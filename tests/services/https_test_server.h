#pragma once

#include <QByteArray>
#include <QList>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslServer>

#include <functional>

namespace servicestest {

// A self-signed certificate for 127.0.0.1, made by openssl at first use, and
// made trusted for every later request of this process.
struct TestCertificate {
    QSslCertificate certificate;
    QSslKey key;
    static const TestCertificate& trusted();
};

// An HTTPS server on 127.0.0.1 that records each request (head and body as
// received) and answers it with what respond gives for it.
class HttpsTestServer : public QObject {
public:
    explicit HttpsTestServer(std::function<QByteArray(const QByteArray& request)> respond);

    quint16 port() const { return server_.serverPort(); }
    QString url(const QString& path) const;
    const QList<QByteArray>& requests() const { return requests_; }

private:
    void serve(QSslSocket* socket);

    QSslServer server_;
    std::function<QByteArray(const QByteArray&)> respond_;
    QList<QByteArray> requests_;
};

} // namespace servicestest
