/*
 * Runs a dbus-daemon of the tests' own, so that they do not touch the user's session bus. start()
 * writes a bus configuration, launches the daemon and returns the address it prints, or an empty
 * string on failure. The environment class does this before the tests and exports the address, so
 * D-Bus clients must connect after SetUp to reach this bus.
 */
#include "private_bus.h"

#include <QFile>

#include <csignal>
#include <cstdlib>

#include <sys/prctl.h>

namespace testsupport {

PrivateBus::~PrivateBus()
{
    stop();
}

QString PrivateBus::start()
{
    const QString config = folder_.filePath(QStringLiteral("bus.conf"));
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly)) {
        return {};
    }
    file.write(QStringLiteral("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                              " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                              "<busconfig>\n"
                              "  <type>session</type>\n"
                              "  <listen>unix:dir=%1</listen>\n"
                              "  <auth>EXTERNAL</auth>\n"
                              "  <policy context=\"default\">\n"
                              "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                              "    <allow eavesdrop=\"true\"/>\n"
                              "    <allow own=\"*\"/>\n"
                              "  </policy>\n"
                              "</busconfig>\n")
                   .arg(folder_.path())
                   .toUtf8());
    file.close();
    // The daemon ends with the test even when the test crashes.
    daemon_.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    // With --nofork the daemon remains the direct child of this QProcess, so stop() can signal it
    // and wait for it.
    daemon_.start(QStringLiteral("dbus-daemon"),
                  {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"), QStringLiteral("--nopidfile"),
                   QStringLiteral("--print-address=1")});
    if (!daemon_.waitForStarted(10000)) {
        return {};
    }
    // Output may arrive in pieces, so this waits for a whole line. If the daemon exits or stays
    // silent for 10 seconds, the loop ends and the address can come out empty.
    while (!daemon_.canReadLine() && daemon_.waitForReadyRead(10000)) {
    }
    address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
    return address_;
}

void PrivateBus::stop()
{
    // The state check makes a second call harmless, as when TearDown has stopped the daemon and
    // the destructor runs later.
    if (daemon_.state() != QProcess::NotRunning) {
        daemon_.terminate();
        if (!daemon_.waitForFinished(5000)) {
            daemon_.kill();
            daemon_.waitForFinished(5000);
        }
    }
}

void PrivateBusEnvironment::SetUp()
{
    const QString address = bus_.start();
    // A failed assertion returns from SetUp, so the environment variable is not replaced by an
    // empty address.
    ASSERT_FALSE(address.isEmpty()) << "cannot start a private dbus-daemon";
    ::setenv("DBUS_SESSION_BUS_ADDRESS", address.toUtf8().constData(), 1);
}

void PrivateBusEnvironment::TearDown()
{
    bus_.stop();
}

} // namespace testsupport
