/*
 * Checks the files that ship with the program: the desktop entry and the metadata in the source
 * tree, and the result of an install. The install test works from the build directory, so the
 * program must have been built first; the other two read only the sources.
 */
#include "tests/support/temp_dir.h"
#include "tests/support/tools.h"

#include <QSettings>
#include <QStandardPaths>

#include <gtest/gtest.h>

namespace {

const QString kSource = QStringLiteral(VELMOR_SOURCE_DIR);

TEST(Packaging, TheDesktopEntryOpensArchivesAndTheAppsAddresses)
{
    QSettings entry(kSource + "/packaging/org.velmor.Velmor.desktop", QSettings::IniFormat);
    entry.beginGroup("Desktop Entry");
    EXPECT_EQ(entry.value("Exec").toString(), "velmor %U");
    EXPECT_EQ(entry.value("Type").toString(), "Application");
    EXPECT_FALSE(entry.value("Icon").toString().isEmpty());
    // QSettings splits the list at ';' only for quoted values, so read the raw line.
    const QByteArray raw = testsupport::readAll(kSource + "/packaging/org.velmor.Velmor.desktop");
    // The semicolon is part of the match, so application/x-rar is not satisfied by a longer type
    // that begins the same way, and the last entry of the list needs one too.
    for (const char* type : {"application/zip", "application/x-7z-compressed", "application/vnd.rar",
                             "application/x-rar", "application/x-tar", "application/gzip",
                             "application/x-compressed-tar", "x-scheme-handler/velmor"}) {
        EXPECT_TRUE(raw.contains(QByteArray(type) + ';')) << type;
    }
}

TEST(Packaging, TheMetadataIsValid)
{
    const QString validator = QStandardPaths::findExecutable("appstreamcli");
    // Without the tool there is nothing to judge the file by, so the test is skipped, not failed.
    if (validator.isEmpty()) {
        GTEST_SKIP() << "appstreamcli is not installed";
    }
    const auto result =
        testsupport::runTool(validator, {"validate", "--no-net", kSource + "/packaging/org.velmor.Velmor.metainfo.xml"});
    EXPECT_EQ(result.exitCode, 0) << result.out.toStdString() << result.err.toStdString();
}

TEST(Packaging, InstallPutsEverythingInPlace)
{
    testsupport::TempDir root;
    // The prefix is usr inside a temporary folder, which is why the expected paths below begin
    // with usr/.
    const auto result = testsupport::runTool(QStringLiteral(VELMOR_CMAKE_COMMAND),
                                             {"--install", QStringLiteral(VELMOR_BUILD_DIR), "--prefix",
                                              root.file("usr")});
    ASSERT_EQ(result.exitCode, 0) << result.err.toStdString();
    const QStringList installed = testsupport::listFiles(root.path());
    // Further installed files do not fail the test.
    for (const char* file : {"usr/bin/velmor", "usr/share/applications/org.velmor.Velmor.desktop",
                             "usr/share/metainfo/org.velmor.Velmor.metainfo.xml",
                             "usr/share/velmor/velmor-deployment.ini"}) {
        EXPECT_TRUE(installed.contains(file)) << file << "\n" << installed.join('\n').toStdString();
    }
}

} // namespace
