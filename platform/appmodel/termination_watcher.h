#pragma once

#include <QObject>

class QSocketNotifier;

namespace appmodel {

// Turns the ends of a session into one signal on the UI thread: SIGTERM and
// SIGINT (through a self-pipe: the handler only writes one byte) and the
// session manager's request to save before logging out.
class TerminationWatcher : public QObject {
    Q_OBJECT
public:
    explicit TerminationWatcher(QObject* parent = nullptr);
    ~TerminationWatcher() override;

signals:
    void terminationRequested();

private:
    void drain();

    QSocketNotifier* notifier_ = nullptr;
};

} // namespace appmodel
