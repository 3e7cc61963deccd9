#pragma once

// Drives the page along the user's road: real clicks on its buttons, the real
// file dialogs answered by typing, archives made by real tools.

#include "page_fixture.h"

#include "platform/pickers/pickers.h"
#include "platform/settings/application_data.h"
#include "tests/support/file_dialog.h"
#include "tests/support/tools.h"

#include <QStandardPaths>
#include <QTest>

namespace pagetest {

inline void click(QWidget* button)
{
    ASSERT_TRUE(button->isVisible()) << button->objectName().toStdString() << " is not on screen";
    ASSERT_TRUE(button->isEnabled()) << button->objectName().toStdString() << " is disabled";
    QTest::mouseClick(button, Qt::LeftButton);
}

class RoadFixture : public PageFixture {
protected:
    void SetUp() override
    {
        pickers::setUseNativeDialogs(false);
        PageFixture::SetUp();
        downloadsDir = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
        QDir().mkpath(downloadsDir);
        QDir().mkpath(QStandardPaths::writableLocation(QStandardPaths::DesktopLocation));
        QDir().mkpath(out());
    }

    // The folder the tests unpack and pack into.
    QString out(const QString& relative = {}) const
    {
        return dir.file(QStringLiteral("Out")) + (relative.isEmpty() ? QString() : QLatin1Char('/') + relative);
    }

    // A ZIP in Downloads made by zip(1) from name -> content, encrypted when a password is given.
    QString zipOf(const QString& name, const std::vector<std::pair<QString, QByteArray>>& files,
                  const QString& password = {})
    {
        testsupport::TempDir source;
        QStringList names;
        for (const auto& [file, content] : files) {
            source.write(file, content);
            names << file;
        }
        QStringList arguments = {QStringLiteral("-q")};
        if (!password.isEmpty()) {
            arguments << QStringLiteral("-P") << password;
        }
        const QString target = downloadsDir + QLatin1Char('/') + name;
        arguments << target << names;
        testsupport::mustRun(QStringLiteral("zip"), arguments, source.path());
        return target;
    }

    // On screen: the element and every container around it are visible.
    bool shows(const char* name) const
    {
        const auto* widget = qobject_cast<const QWidget*>(page->elementOf(page->connectionIdOf(QLatin1String(name))));
        EXPECT_NE(widget, nullptr) << name;
        return widget && widget->isVisible();
    }

    // Unpack, pack or pack-folder through the welcome panel's button and the dialog.
    void choose(QWidget* button, const QStringList& answer)
    {
        click(button);
        testsupport::answerFileDialog(answer);
        ASSERT_TRUE(QTest::qWaitFor([&] { return shows("gridDestination"); }, 5000)) << "no destination panel";
    }

    void pickDestination(const QString& path)
    {
        click(page->btnDestination);
        testsupport::answerFileDialog({path});
    }

    // Waits until the operation has an outcome or asks for a password.
    void waitForOutcome()
    {
        ASSERT_TRUE(QTest::qWaitFor([&] { return shows("gridResultsReady") || shows("gridPassword"); }, 20000))
            << "the operation did not end";
    }

    QStringList rowNames() const
    {
        QStringList names;
        for (const auto& row : *page->resultsItem->Items()) {
            names << row->name();
        }
        return names;
    }

    static std::optional<QString> storedToken()
    {
        return settings::ApplicationData::Current().LocalSettings().Values().Lookup(QStringLiteral("faltoken"));
    }

    QString downloadsDir;
};

} // namespace pagetest
