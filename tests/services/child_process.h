#pragma once

#include "tests/support/temp_dir.h"

#include <QByteArray>
#include <QMap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

namespace servicestest {

// Private XDG folders for a group of child processes (one "installation"),
// with deployment values that send nothing anywhere.
class ChildHome {
public:
    ChildHome();
    QProcessEnvironment environment() const;
    QString config(const QString& relative) const;
    QString data(const QString& relative) const;
    QString state(const QString& relative) const;
    const testsupport::TempDir& dir() const { return dir_; }

private:
    testsupport::TempDir dir_;
};

struct ChildResult {
    bool crashed = false;
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// Runs the scenario in services_child and waits for its end.
ChildResult runChild(const ChildHome& home, const QStringList& arguments,
                     const QMap<QString, QString>& extraEnvironment = {});

// The names of the queued attribution events, oldest first.
QStringList queuedEventNames(const QString& queueFile);

} // namespace servicestest
