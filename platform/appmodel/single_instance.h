#pragma once

#include "handover_message.h"

#include <QObject>
#include <QString>

class QLocalServer;
class QLocalSocket;

namespace appmodel {

// One running app per user. The first process listens on a local socket in a
// folder only the user can enter; a later process hands its command line over
// and exits. Messages are length-bounded and validated; a malformed one, or a
// connection from another user, is dropped with a log line.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    enum class Outcome {
        HandedOver, // a running instance took the message: this process ends
        Primary,    // this process listens now and receives later activations
        Standalone, // neither worked (logged): this process runs on its own
        NotTaken,   // a running instance may have the message but did not take
                    // it (logged): this process ends without acting on it
    };

    // $XDG_RUNTIME_DIR/velmor, or a private folder in the temporary folder
    // when the session has no runtime folder.
    static QString defaultSocketFolder();

    explicit SingleInstance(QString socketFolder, QObject* parent = nullptr);
    ~SingleInstance() override;

    // Once a running instance has been reached, waits for its answer as long
    // as it is alive, also past timeoutMs.
    Outcome handOverOrListen(const HandoverMessage& message, int timeoutMs = 5000);
    QString socketPath() const;

signals:
    // A validated message from a later process, delivered on this object's thread.
    void messageReceived(const appmodel::HandoverMessage& message);

private:
    bool ensurePrivateFolder() const;
    bool listen();
    Outcome handOver(QLocalSocket& socket, const HandoverMessage& message, int timeoutMs);
    static Outcome giveUp(QLocalSocket& socket);
    void accept();
    void readFrom(QLocalSocket* socket);

    QString folder_;
    QLocalServer* server_ = nullptr;
};

} // namespace appmodel
