#pragma once

#include <QObject>

class QSocketNotifier;

namespace appmodel {

// Turns the ends of a session into signals on the UI thread: SIGTERM and
// SIGINT (through a self-pipe: the handler only writes one byte) into
// terminationRequested, the session manager's request to save before logging
// out, which does not end the app by itself, into saveRequested.
class TerminationWatcher : public QObject {
    Q_OBJECT
public:
    explicit TerminationWatcher(QObject* parent = nullptr);
    ~TerminationWatcher() override;

signals:
    void terminationRequested();
    void saveRequested();

private:
    void drain();

    QSocketNotifier* notifier_ = nullptr;
};

} // namespace appmodel
