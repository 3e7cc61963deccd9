/*
 * Decides at start-up whether this process hands its message to a running one, becomes the
 * listener or runs alone, and then serves later processes. handOverOrListen prepares the folder,
 * takes a lock file and tries to connect; it listens only when nobody answers. For the listener,
 * accept checks the peer and starts a timer, and readFrom waits for a whole message, replies with
 * one byte and emits the signal later. That byte joins the two sides: the sender reports a
 * handover only after reading it.
 */
#include "single_instance.h"

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QLoggingCategory>
#include <QTimer>

#include <cerrno>

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace appmodel {

Q_LOGGING_CATEGORY(lcInstance, "velmor.instance", QtInfoMsg)

namespace {

const char kAck = '\x06';
constexpr int kReadTimeoutMs = 5000;

// The kernel supplies these credentials, so the peer cannot choose them in its message. A failed
// query counts as a different user.
bool peerIsSameUser(const QLocalSocket* socket)
{
    ucred credentials{};
    socklen_t size = sizeof credentials;
    if (::getsockopt(static_cast<int>(socket->socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0) {
        return false;
    }
    return credentials.uid == ::getuid();
}

} // namespace

QString SingleInstance::defaultSocketFolder()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    // A relative path is ignored, because it would name a different folder for each working
    // directory.
    if (!runtime.isEmpty() && QDir::isAbsolutePath(runtime)) {
        return QDir(runtime).filePath(QStringLiteral("velmor"));
    }
    // The user ID keeps users apart in the shared temporary folder: user 1000 gets velmor-1000.
    return QDir(QDir::tempPath()).filePath(QStringLiteral("velmor-%1").arg(::getuid()));
}

SingleInstance::SingleInstance(QString socketFolder, QObject* parent) : QObject(parent), folder_(std::move(socketFolder))
{
}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::socketPath() const
{
    return QDir(folder_).filePath(QStringLiteral("instance"));
}

bool SingleInstance::ensurePrivateFolder() const
{
    const QByteArray path = QFile::encodeName(folder_);
    // An existing folder is fine and is checked below. mkdir makes only the last level, so a
    // missing parent ends here.
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST) {
        qCWarning(lcInstance) << "cannot create the instance folder" << folder_;
        return false;
    }
    struct stat st {};
    // lstat does not follow a symbolic link, so a link to a folder fails the S_ISDIR test even
    // when its target belongs to this user.
    if (::lstat(path.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) {
        qCWarning(lcInstance) << "the instance folder" << folder_ << "is not a folder of this user; not using it";
        return false;
    }
    // 077 selects the group and other bits: a 0755 folder leaves 055 and is changed to 0700, while
    // 0700 leaves 0 and is kept as it is.
    if ((st.st_mode & 077) != 0 && ::chmod(path.constData(), 0700) != 0) {
        qCWarning(lcInstance) << "cannot make the instance folder private" << folder_;
        return false;
    }
    return true;
}

// Blocks the caller. The timeout applies to each wait separately, so with the default the lock,
// connect, write and reply waits can add up to 20 seconds.
SingleInstance::Outcome SingleInstance::handOverOrListen(const HandoverMessage& message, int timeoutMs)
{
    if (!ensurePrivateFolder()) {
        return Outcome::Standalone;
    }
    // Two processes starting at once must not both decide to listen.
    QLockFile lock(QDir(folder_).filePath(QStringLiteral("instance.lock")));
    lock.setStaleLockTime(timeoutMs * 2);
    // Held until this method returns, so connecting and listening form one step. A process started
    // meanwhile waits here and then finds the first one's socket.
    if (!lock.tryLock(timeoutMs)) {
        qCWarning(lcInstance) << "the instance lock is busy; running on our own";
        return Outcome::Standalone;
    }

    QLocalSocket socket;
    socket.connectToServer(socketPath());
    if (socket.waitForConnected(timeoutMs)) {
        socket.write(message.encode());
        // The waitFor calls drive the socket themselves, so no event loop has to be running yet.
        if (socket.waitForBytesWritten(timeoutMs) && socket.waitForReadyRead(timeoutMs) &&
            socket.read(1) == QByteArray(1, kAck)) {
            socket.disconnectFromServer();
            return Outcome::HandedOver;
        }
        qCWarning(lcInstance) << "the running instance did not take the activation; running on our own";
        // Somebody does own the socket, so listening is no option here: listen would remove the
        // socket file of a live instance.
        return Outcome::Standalone;
    }
    return listen() ? Outcome::Primary : Outcome::Standalone;
}

bool SingleInstance::listen()
{
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    server_->setMaxPendingConnections(8);
    // Nobody answered, so a socket file left there belongs to a process that died.
    QLocalServer::removeServer(socketPath());
    if (!server_->listen(socketPath())) {
        qCWarning(lcInstance) << "cannot listen for other instances:" << server_->errorString();
        delete server_;
        server_ = nullptr;
        return false;
    }
    connect(server_, &QLocalServer::newConnection, this, &SingleInstance::accept);
    return true;
}

void SingleInstance::accept()
{
    // Takes everything that is pending, so a later signal may find the queue empty and do nothing.
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (!peerIsSameUser(socket)) {
            qCWarning(lcInstance) << "dropping a connection from another user";
            socket->abort();
            socket->deleteLater();
            continue;
        }
        auto* timer = new QTimer(socket);
        timer->setSingleShot(true);
        connect(timer, &QTimer::timeout, socket, [socket] {
            qCWarning(lcInstance) << "dropping an incomplete activation message";
            socket->abort();
        });
        // Incoming bytes do not restart it: a sender that trickles its data still has five seconds
        // in total. As a child of the socket, the timer goes away with it.
        timer->start(kReadTimeoutMs);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readFrom(socket); });
        // Bytes that arrived before the connect above have already had their signal, so they are
        // read here; otherwise a message complete by then would wait until the timeout.
        if (socket->bytesAvailable() > 0) {
            readFrom(socket);
        }
    }
}

void SingleInstance::readFrom(QLocalSocket* socket)
{
    // readyRead can fire again after a message has been judged. The property on the socket marks
    // that, and further bytes are discarded.
    if (socket->property("velmorDone").toBool()) {
        socket->readAll();
        return;
    }
    if (socket->bytesAvailable() < HandoverMessage::kHeaderSize) {
        return;
    }
    // peek leaves the header in the buffer, so every call can parse it afresh and the read below
    // gets header and payload together.
    const auto length = HandoverMessage::payloadLength(socket->peek(HandoverMessage::kHeaderSize));
    if (!length) {
        qCWarning(lcInstance) << "dropping a malformed activation message (bad header or length)";
        socket->setProperty("velmorDone", true);
        socket->abort();
        return;
    }
    const qint64 total = HandoverMessage::kHeaderSize + static_cast<qint64>(*length);
    // Not an error: the next readyRead calls again. A payload of 300 bytes waits until 308 are
    // there.
    if (socket->bytesAvailable() < total) {
        return;
    }
    const QByteArray raw = socket->read(total);
    socket->setProperty("velmorDone", true);
    // One connection carries one message, so extra bytes reject the whole of it before any reply
    // is sent.
    if (socket->bytesAvailable() > 0) {
        qCWarning(lcInstance) << "dropping an activation message with trailing bytes";
        socket->abort();
        return;
    }
    const auto message = HandoverMessage::decode(raw);
    if (!message) {
        qCWarning(lcInstance) << "dropping a malformed activation message (bad content)";
        socket->abort();
        return;
    }
    // Sent only after decode has succeeded; on every rejected path the sender sees the connection
    // close without this byte and runs on its own.
    socket->write(QByteArray(1, kAck));
    socket->flush();
    socket->disconnectFromServer();
    // After the reply, so the other process can end while the activation runs.
    QTimer::singleShot(0, this, [this, received = *message] { emit messageReceived(received); });
}

} // namespace appmodel
