#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace testsupport {

// A D-Bus session bus of the test's own: a dbus-daemon with no service
// folders, so nothing on it is started on demand and only the fakes a test
// registers answer.
class PrivateBus {
public:
    PrivateBus() = default;
    ~PrivateBus();
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    // Starts the daemon; the empty string when it cannot be started.
    QString start();
    void stop();
    const QString& address() const { return address_; }

private:
    QTemporaryDir folder_;
    QProcess daemon_;
    QString address_;
};

// Starts a private bus before the first test and makes it the process's
// session bus (DBUS_SESSION_BUS_ADDRESS), before anything connects to one.
// Register in a test file:
//   const auto* bus = ::testing::AddGlobalTestEnvironment(new testsupport::PrivateBusEnvironment);
class PrivateBusEnvironment : public ::testing::Environment {
public:
    void SetUp() override;
    void TearDown() override;

private:
    PrivateBus bus_;
};

} // namespace testsupport
