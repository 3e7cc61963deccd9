// Every test binary starts here: a private home and XDG folders, the UTF-8
// locale the archive layer expects, and one Qt application for widgets and
// the event loop.

#include <QApplication>
#include <QByteArray>
#include <QDir>
#include <QTemporaryDir>

#include "tests/support/private_home.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>

int main(int argc, char** argv)
{
    QTemporaryDir home;
    if (!home.isValid()) {
        return 2;
    }
    testsupport::usePrivateHome(home.path());
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    std::setlocale(LC_ALL, "C.UTF-8");

    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
