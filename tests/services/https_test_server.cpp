/*
 * Runs a small HTTPS server inside the test process, with a certificate made on first use. The
 * certificate is also added to the process's default TLS configuration, so clients here accept the
 * server. Each connection collects bytes until one request is complete, records it, sends what the
 * test's function returns, and closes.
 */
#include "https_test_server.h"

#include "tests/support/temp_dir.h"

#include <QProcess>
#include <QSslConfiguration>
#include <QSslSocket>

#include <stdexcept>

namespace servicestest {

namespace {

// Needs the openssl program on the path. The address is in the subject alternative name because
// clients compare the host they connect to with it, and the tests connect by IP.
TestCertificate makeCertificate()
{
    testsupport::TempDir dir;
    QProcess openssl;
    openssl.start(QStringLiteral("openssl"),
                  {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj", "/CN=127.0.0.1", "-addext",
                   "subjectAltName=IP:127.0.0.1", "-keyout", dir.file("key.pem"), "-out", dir.file("cert.pem")});
    // The wait also returns false when the program cannot be started or takes over a minute.
    if (!openssl.waitForFinished(60000) || openssl.exitCode() != 0) {
        throw std::runtime_error("openssl cannot make a test certificate");
    }
    TestCertificate made;
    made.certificate = QSslCertificate::fromPath(dir.file("cert.pem")).value(0);
    QFile key(dir.file("key.pem"));
    key.open(QIODevice::ReadOnly);
    made.key = QSslKey(key.readAll(), QSsl::Rsa);
    return made;
}

// Head and body are in once the body reaches the announced length.
bool complete(const QByteArray& request)
{
    const qsizetype headEnd = request.indexOf("\r\n\r\n");
    if (headEnd < 0) {
        return false;
    }
    qsizetype length = 0;
    for (const QByteArray& line : request.left(headEnd).split('\n')) {
        if (line.toLower().startsWith("content-length:")) {
            // Skips the 15 characters of the header name. Trimming also removes the carriage
            // return that splitting at line feeds leaves behind.
            length = line.mid(15).trimmed().toLongLong();
        }
    }
    // The 4 is the blank line that ends the head: a head of 100 bytes and an announced body of 20
    // need 124 bytes. Without the header the length stays 0.
    return request.size() >= headEnd + 4 + length;
}

} // namespace

// The static makes the certificate once per process, so every server shares it and it joins the
// default configuration a single time.
const TestCertificate& TestCertificate::trusted()
{
    static const TestCertificate made = [] {
        TestCertificate c = makeCertificate();
        QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
        configuration.addCaCertificate(c.certificate);
        QSslConfiguration::setDefaultConfiguration(configuration);
        return c;
    }();
    return made;
}

HttpsTestServer::HttpsTestServer(std::function<QByteArray(const QByteArray&)> respond) : respond_(std::move(respond))
{
    // Comes before the default configuration is copied, so that the copy already includes the
    // added certificate authority.
    const TestCertificate& own = TestCertificate::trusted();
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setLocalCertificate(own.certificate);
    configuration.setPrivateKey(own.key);
    server_.setSslConfiguration(configuration);
    connect(&server_, &QSslServer::pendingConnectionAvailable, this, [this] {
        // One signal may stand for several waiting connections, so the loop takes them until none
        // is left.
        while (auto* socket = qobject_cast<QSslSocket*>(server_.nextPendingConnection())) {
            serve(socket);
        }
    });
    server_.listen(QHostAddress::LocalHost);
}

QString HttpsTestServer::url(const QString& path) const
{
    return QStringLiteral("https://127.0.0.1:%1%2").arg(port()).arg(path);
}

void HttpsTestServer::serve(QSslSocket* socket)
{
    socket->setParent(this);
    // A request can arrive in several pieces; the shared buffer lives as long as the handler that
    // captures it.
    auto received = std::make_shared<QByteArray>();
    connect(socket, &QSslSocket::readyRead, this, [this, socket, received] {
        *received += socket->readAll();
        if (complete(*received)) {
            requests_ << *received;
            socket->write(respond_(*received));
            // Closing waits until the written reply has gone out, and it limits a connection to
            // one request.
            socket->disconnectFromHost();
        }
    });
}

} // namespace servicestest
