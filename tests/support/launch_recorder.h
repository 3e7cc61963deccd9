#pragma once

#include "platform/launcher/launcher.h"

#include <QStringList>
#include <QUrl>

#include <stdexcept>
#include <vector>

namespace testsupport {

// Stands in for xdg-open while it exists: records what the launcher would
// open, and starts nothing.
class LaunchRecorder {
public:
    enum class Outcome { Started, NotStarted, Throws };

    LaunchRecorder()
    {
        launcher::Launcher::setProcessStarter([this](const QString& program, const QStringList& arguments) {
            if (outcome == Outcome::Throws) {
                throw std::runtime_error("the opener failed");
            }
            for (const QString& argument : arguments) {
                opened.push_back(program + QLatin1Char(' ') + argument);
            }
            return outcome == Outcome::Started;
        });
    }
    ~LaunchRecorder() { launcher::Launcher::setProcessStarter({}); }
    LaunchRecorder(const LaunchRecorder&) = delete;
    LaunchRecorder& operator=(const LaunchRecorder&) = delete;

    // What opening a local path hands to xdg-open.
    static QString openerOf(const QString& path)
    {
        return QStringLiteral("xdg-open ") + QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded);
    }

    std::vector<QString> opened;
    Outcome outcome = Outcome::Started;
};

} // namespace testsupport
