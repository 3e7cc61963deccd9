#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <cstdlib>

namespace testsupport {

// Points HOME and the XDG folders below root, so that nothing a test or a
// test program does touches the user's files.
inline void usePrivateHome(const QString& root)
{
    const QByteArray base = QFile::encodeName(root);
    ::setenv("HOME", base.constData(), 1);
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME"}) {
        const QByteArray dir = base + "/" + QByteArray(name).toLower();
        QDir().mkpath(QFile::decodeName(dir));
        ::setenv(name, dir.constData(), 1);
    }
}

} // namespace testsupport
