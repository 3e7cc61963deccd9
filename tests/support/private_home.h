#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <cstdlib>

namespace testsupport {

// Where the stand-in xdg-open of usePrivateHome records what it was asked
// to open, one line each.
inline QString openedLog(const QString& root)
{
    return root + QStringLiteral("/opened.log");
}

// Points HOME and the XDG folders below root, so that nothing a test or a
// test program does touches the user's files or session: no session bus
// (a test that needs one starts its own), and an xdg-open first on PATH that
// only records its arguments, so no real browser or file manager opens.
inline void usePrivateHome(const QString& root)
{
    const QByteArray base = QFile::encodeName(root);
    ::setenv("HOME", base.constData(), 1);
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME"}) {
        const QByteArray dir = base + "/" + QByteArray(name).toLower();
        QDir().mkpath(QFile::decodeName(dir));
        ::setenv(name, dir.constData(), 1);
    }
    ::setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + base + "/no-session-bus").constData(), 1);
    const QString bin = root + QStringLiteral("/bin");
    QDir().mkpath(bin);
    QFile opener(bin + QStringLiteral("/xdg-open"));
    if (opener.open(QIODevice::WriteOnly)) {
        opener.write("#!/bin/sh\nprintf '%s\\n' \"$*\" >> \"" + QFile::encodeName(openedLog(root)) + "\"\n");
        opener.close();
        opener.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    ::setenv("PATH", (QFile::encodeName(bin) + ":" + qgetenv("PATH")).constData(), 1);
}

} // namespace testsupport
