/*
 * Lets a new process either pass its command line to the one already listening on a local socket
 * or become the listener itself. handOverOrListen decides this under a lock file and then calls
 * handOver or listen. On the listening side accept checks who connects, and readFrom collects one
 * message, answers with a single byte and emits messageReceived. That byte settles who acts: the
 * sender reports HandedOver only after reading it, and the receiver goes on only if it could send
 * it. When the folder, the lock or the listening socket cannot be had, the outcome is Standalone.
 */
#include "single_instance.h"

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QLoggingCategory>
#include <QTimer>

#include <cerrno>
#include <csignal>

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace appmodel {

Q_LOGGING_CATEGORY(lcInstance, "velmor.instance", QtInfoMsg)

namespace {

const char kAck = '\x06';
constexpr int kReadTimeoutMs = 5000;

// SO_PEERCRED gives the user the kernel recorded for the other end, not one claimed in a message.
// If the query fails, the connection counts as another user's.
bool peerIsSameUser(const QLocalSocket* socket)
{
    ucred credentials{};
    socklen_t size = sizeof credentials;
    if (::getsockopt(static_cast<int>(socket->socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0) {
        return false;
    }
    return credentials.uid == ::getuid();
}

// Gives 0 when the process is unknown; peerAlive then goes by the socket's state alone.
pid_t peerPid(const QLocalSocket* socket)
{
    ucred credentials{};
    socklen_t size = sizeof credentials;
    if (::getsockopt(static_cast<int>(socket->socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0) {
        return 0;
    }
    return credentials.pid;
}

// A stopped process is alive: it reads once it goes on.
bool peerAlive(const QLocalSocket* socket, pid_t pid)
{
    if (socket->state() != QLocalSocket::ConnectedState) {
        return false;
    }
    // Signal 0 delivers nothing and only tests whether the process exists; EPERM means that it
    // exists but may not be signalled.
    return pid <= 0 || ::kill(pid, 0) == 0 || errno == EPERM;
}

} // namespace

// An unset or relative XDG_RUNTIME_DIR is passed over. With user id 1000 and /tmp as the temporary
// folder the result is then /tmp/velmor-1000, so users who share that folder get different names.
QString SingleInstance::defaultSocketFolder()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QDir::isAbsolutePath(runtime)) {
        return QDir(runtime).filePath(QStringLiteral("velmor"));
    }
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
    // mkdir makes the last level only, so the parent must exist; a folder that is already there
    // goes on to the checks below.
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST) {
        qCWarning(lcInstance) << "cannot create the instance folder" << folder_;
        return false;
    }
    struct stat st {};
    // lstat does not follow a symbolic link, so a link at this path fails the S_ISDIR test even
    // when it points to a folder of this user.
    if (::lstat(path.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) {
        qCWarning(lcInstance) << "the instance folder" << folder_ << "is not a folder of this user; not using it";
        return false;
    }
    // One group or other bit is enough: 0755 & 077 is 055, so such a folder is set back to 0700.
    if ((st.st_mode & 077) != 0 && ::chmod(path.constData(), 0700) != 0) {
        qCWarning(lcInstance) << "cannot make the instance folder private" << folder_;
        return false;
    }
    return true;
}

SingleInstance::Outcome SingleInstance::handOverOrListen(const HandoverMessage& message, int timeoutMs)
{
    if (!ensurePrivateFolder()) {
        return Outcome::Standalone;
    }
    // Two processes starting at once must not both decide to listen.
    QLockFile lock(QDir(folder_).filePath(QStringLiteral("instance.lock")));
    // Twice the wait below: with a timeout of 1000 ms, a lock counts as stale by age only after
    // 2000 ms.
    lock.setStaleLockTime(timeoutMs * 2);
    if (!lock.tryLock(timeoutMs)) {
        qCWarning(lcInstance) << "the instance lock is busy; running on our own";
        return Outcome::Standalone;
    }

    QLocalSocket socket;
    socket.connectToServer(socketPath());
    if (!socket.waitForConnected(timeoutMs)) {
        // The lock is still held while listen runs and is released on return, so the next process
        // to get it finds the socket already open.
        return listen() ? Outcome::Primary : Outcome::Standalone;
    }
    // Someone listens: a third process need not wait for our answer.
    lock.unlock();
    return handOver(socket, message, timeoutMs);
}

SingleInstance::Outcome SingleInstance::handOver(QLocalSocket& socket, const HandoverMessage& message, int timeoutMs)
{
    const pid_t peer = peerPid(&socket);
    bool toldWaiting = false;
    // A running instance may be busy for long in a synchronous call; once it
    // may have our message, running on our own could act on it twice.
    auto stillWorthWaiting = [&] {
        if (!peerAlive(&socket, peer)) {
            return false;
        }
        if (!toldWaiting) {
            toldWaiting = true;
            qCWarning(lcInstance).noquote() << QStringLiteral(
                "the running instance (process %1) is busy; waiting for it to take the activation").arg(peer);
        }
        return true;
    };
    socket.write(message.encode());
    while (socket.bytesToWrite() > 0) {
        // timeoutMs bounds one round, not the whole transfer: after a round without progress the
        // loop goes on as long as the peer is alive.
        if (!socket.waitForBytesWritten(timeoutMs) && !stillWorthWaiting()) {
            return giveUp(socket);
        }
    }
    while (socket.bytesAvailable() == 0) {
        if (!socket.waitForReadyRead(timeoutMs) && socket.bytesAvailable() == 0 && !stillWorthWaiting()) {
            return giveUp(socket);
        }
    }
    if (socket.read(1) != QByteArray(1, kAck)) {
        qCWarning(lcInstance) << "the running instance refused the activation";
        return Outcome::NotTaken;
    }
    socket.disconnectFromServer();
    return Outcome::HandedOver;
}

SingleInstance::Outcome SingleInstance::giveUp(QLocalSocket& socket)
{
    // Refusing further input first makes the running instance's answer fail
    // from now on, so either it sees that we gave up or its answer is here.
    if (socket.state() == QLocalSocket::ConnectedState) {
        ::shutdown(static_cast<int>(socket.socketDescriptor()), SHUT_RD);
        socket.waitForReadyRead(0);
    }
    // An answer that arrived before the shutdown still counts, since the running instance acts on
    // the message once it has sent it.
    if (socket.bytesAvailable() > 0 && socket.read(1) == QByteArray(1, kAck)) {
        return Outcome::HandedOver;
    }
    qCWarning(lcInstance) << "the running instance ended without taking the activation";
    return Outcome::NotTaken;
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
    // Several connections may be waiting by the time this slot runs, so the queue is emptied.
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (!peerIsSameUser(socket)) {
            qCWarning(lcInstance) << "dropping a connection from another user";
            socket->abort();
            socket->deleteLater();
            continue;
        }
        // The timer is the socket's child and goes with it. It is not restarted when bytes arrive,
        // so the 5000 ms cover the whole message.
        auto* timer = new QTimer(socket);
        timer->setSingleShot(true);
        connect(timer, &QTimer::timeout, socket, [this, socket] {
            // After a long busy spell the message may be complete but not yet read.
            readFrom(socket);
            if (!socket->property("velmorDone").toBool()) {
                qCWarning(lcInstance) << "dropping an incomplete activation message";
                socket->abort();
            }
        });
        timer->start(kReadTimeoutMs);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readFrom(socket); });
        // Bytes that came before readyRead was connected may raise no further signal, so they are
        // read here.
        if (socket->bytesAvailable() > 0) {
            readFrom(socket);
        }
    }
}

void SingleInstance::readFrom(QLocalSocket* socket)
{
    // The property marks a socket whose message has been judged, good or bad, so that a later
    // readyRead or the timeout does not judge it again; late bytes are thrown away.
    if (socket->property("velmorDone").toBool()) {
        socket->readAll();
        return;
    }
    if (socket->bytesAvailable() < HandoverMessage::kHeaderSize) {
        return;
    }
    // peek leaves the header in the buffer, so the next call starts from the same place. A payload
    // of 100 bytes gives a total of 108; while only 60 are there, nothing is consumed.
    const auto length = HandoverMessage::payloadLength(socket->peek(HandoverMessage::kHeaderSize));
    if (!length) {
        qCWarning(lcInstance) << "dropping a malformed activation message (bad header or length)";
        socket->setProperty("velmorDone", true);
        socket->abort();
        return;
    }
    const qint64 total = HandoverMessage::kHeaderSize + static_cast<qint64>(*length);
    if (socket->bytesAvailable() < total) {
        return;
    }
    const QByteArray raw = socket->read(total);
    socket->setProperty("velmorDone", true);
    // A connection carries one message, so extra bytes void the whole of it.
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
    // Sent directly: it fails once the sender has closed its end or refused
    // further input, that is once it gave up and told its user nothing was done.
    if (::send(static_cast<int>(socket->socketDescriptor()), &kAck, 1, MSG_NOSIGNAL | MSG_DONTWAIT) != 1) {
        qCWarning(lcInstance) << "dropping an activation whose sender gave up waiting";
        socket->abort();
        return;
    }
    socket->disconnectFromServer();
    // After the reply, so the other process can end while the activation runs.
    QTimer::singleShot(0, this, [this, received = *message] { emit messageReceived(received); });
}

} // namespace appmodel
