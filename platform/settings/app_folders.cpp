/*
 * Resolves a folder kind to a path below its XDG base directory and, through appFolder, creates it
 * on the way. appFolder returns the path whatever makePrivateFolder reports, so getting a path is
 * no promise that the folder exists.
 */
#include "app_folders.h"

#include <QDir>
#include <QFile>

namespace settings {

namespace {

QString baseFolder(const char* variable, const char* fallbackBelowHome)
{
    const QString value = qEnvironmentVariable(variable);
    // With a home of /home/u, an XDG_DATA_HOME that is unset, empty or "data" gives
    // /home/u/.local/share.
    if (!value.isEmpty() && QDir::isAbsolutePath(value)) {
        return value;
    }
    return QDir::homePath() + QLatin1Char('/') + QLatin1String(fallbackBelowHome);
}

} // namespace

QString appFolderPath(AppFolder kind)
{
    QString base;
    switch (kind) {
    case AppFolder::Config:
        base = baseFolder("XDG_CONFIG_HOME", ".config");
        break;
    case AppFolder::Data:
        base = baseFolder("XDG_DATA_HOME", ".local/share");
        break;
    case AppFolder::State:
        base = baseFolder("XDG_STATE_HOME", ".local/state");
        break;
    }
    return QDir::cleanPath(base + QStringLiteral("/velmor"));
}

bool makePrivateFolder(const QString& path)
{
    // A folder that already exists keeps its permissions.
    if (QFileInfo(path).isDir()) {
        return true;
    }
    if (!QDir().mkpath(path)) {
        return false;
    }
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return true;
}

QString appFolder(AppFolder kind)
{
    const QString path = appFolderPath(kind);
    makePrivateFolder(path);
    return path;
}

} // namespace settings
