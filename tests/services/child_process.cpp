/*
 * Runs a helper program in its own process with private folders and collects what it printed and
 * how it ended. ChildHome creates the folders and builds the environment that points to them, and
 * runChild starts the program with it. Runs that are given the same ChildHome share its files, so
 * a later run or the test itself can read what an earlier one left.
 */
#include "child_process.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace servicestest {

ChildHome::ChildHome()
{
    // These names have to match the folders that environment() hands out.
    for (const char* name : {"config", "data", "state", "cache"}) {
        QDir().mkpath(dir_.file(QString::fromLatin1(name)));
    }
}

QProcessEnvironment ChildHome::environment() const
{
    // Starts from the inherited environment so that things like PATH still work. An insert
    // replaces an inherited value of the same name, which keeps the tester's own settings for
    // these names from the child.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", dir_.path());
    env.insert("XDG_CONFIG_HOME", dir_.file("config"));
    env.insert("XDG_DATA_HOME", dir_.file("data"));
    env.insert("XDG_STATE_HOME", dir_.file("state"));
    env.insert("XDG_CACHE_HOME", dir_.file("cache"));
    // The constructor does not create this file.
    env.insert("VELMOR_DEPLOYMENT_FILE", dir_.file("no-deployment.ini"));
    env.insert("VELMOR_CRASH_APP_ID", "0123456789abcdef0123456789abcdef");
    env.insert("VELMOR_CRASH_ENDPOINT", "");
    env.insert("VELMOR_ATTRIBUTION_ACCOUNT", "abc");
    env.insert("VELMOR_ATTRIBUTION_SECRET", "Xq7-never-shown-secret");
    env.insert("VELMOR_ATTRIBUTION_ENDPOINT", "");
    return env;
}

QString ChildHome::config(const QString& relative) const
{
    // Only builds the path; the velmor folder exists once something has created it.
    return dir_.file("config/velmor/" + relative);
}

QString ChildHome::data(const QString& relative) const
{
    return dir_.file("data/velmor/" + relative);
}

QString ChildHome::state(const QString& relative) const
{
    return dir_.file("state/velmor/" + relative);
}

ChildResult runChild(const ChildHome& home, const QStringList& arguments, const QMap<QString, QString>& extraEnvironment)
{
    QProcess process;
    QProcessEnvironment env = home.environment();
    // Added last, so a test can override any value set by the home.
    for (auto it = extraEnvironment.begin(); it != extraEnvironment.end(); ++it) {
        env.insert(it.key(), it.value());
    }
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(SERVICES_CHILD), arguments);
    ChildResult result;
    // On a failed start or a timeout crashed stays false and exitCode stays -1, so the message in
    // err tells the case apart. Waiting after the kill lets the process end before its QProcess is
    // destroyed.
    if (!process.waitForStarted(30000) || !process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished();
        result.err = "the child did not run to its end";
        return result;
    }
    result.crashed = process.exitStatus() == QProcess::CrashExit;
    // Only meaningful when crashed is false, as Qt gives no valid exit code for a crash.
    result.exitCode = process.exitCode();
    result.out = process.readAllStandardOutput();
    result.err = process.readAllStandardError();
    return result;
}

QStringList queuedEventNames(const QString& queueFile)
{
    QFile file(queueFile);
    QStringList names;
    // A file that cannot be opened gives an empty list, the same as an empty queue. Broken JSON
    // does too, since it parses to a document without an array.
    if (!file.open(QIODevice::ReadOnly)) {
        return names;
    }
    for (const QJsonValue& value : QJsonDocument::fromJson(file.readAll()).array()) {
        names << value.toObject().value("name").toString();
    }
    return names;
}

} // namespace servicestest
