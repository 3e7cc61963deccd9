// Desktop entry files: string values and Exec command lines as the
// freedesktop.org desktop entry format quotes them.

#include "platform/notifications/desktop_entry.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

using notifications::DesktopEntry;

namespace {

// Checks that desktop entry text keeps its values through quoting, escaping and parsing. A table
// pairs single arguments with their quoted form, whole command lines go through execLine, the file
// text and splitExec, and awkward strings are set, written and parsed again. Two layers are at
// work: Exec quoting is applied first and the file's string escaping second, so reading has to
// undo them in the opposite order.
struct ExecCase {
    const char* argument;
    const char* quoted;
};

// GoogleTest finds this by argument lookup and names the failing case by its argument.
void PrintTo(const ExecCase& c, std::ostream* os)
{
    *os << c.argument;
}

class ExecArgument : public ::testing::TestWithParam<ExecCase> {};

TEST_P(ExecArgument, IsQuotedOnlyWhenItHoldsAReservedCharacter)
{
    EXPECT_EQ(DesktopEntry::quoteExecArgument(QString::fromUtf8(GetParam().argument)), QString::fromUtf8(GetParam().quoted));
}

// An empty argument needs quotes or it would vanish from the line. A percent sign is doubled
// because it starts a field code, but alone it asks for no quotes: /100%/velmor becomes
// /100%%/velmor, while the blank in "/50% off/v" brings both. Inside quotes, a backslash goes
// before $, backtick, double quote and backslash.
INSTANTIATE_TEST_SUITE_P(
    Arguments, ExecArgument,
    ::testing::Values(ExecCase{"lastfolder", "lastfolder"}, ExecCase{"--arguments", "--arguments"},
                      ExecCase{"/usr/bin/velmor", "/usr/bin/velmor"}, ExecCase{"", "\"\""},
                      ExecCase{"/opt/My Apps/velmor", "\"/opt/My Apps/velmor\""},
                      ExecCase{"/a/$HOME/`id`", "\"/a/\\$HOME/\\`id\\`\""},
                      ExecCase{"/say \"hi\"", "\"/say \\\"hi\\\"\""}, ExecCase{"/back\\slash", "\"/back\\\\slash\""},
                      ExecCase{"/100%/velmor", "/100%%/velmor"}, ExecCase{"/50% off/v", "\"/50%% off/v\""}));

TEST(DesktopEntryTest, AnExecLineSplitsBackIntoItsArguments)
{
    const QStringList commands[] = {
        {QStringLiteral("/usr/bin/velmor"), QStringLiteral("--arguments"), QStringLiteral("lastfolder")},
        {QStringLiteral("/opt/My Apps/velmor"), QStringLiteral("--arguments"), QStringLiteral("last folder")},
        {QStringLiteral("/a/$x/`y`/\"z\"/\\w/100%"), QStringLiteral("--arguments"), QString()},
    };
    for (const QStringList& command : commands) {
        const QString line = DesktopEntry::execLine(command);
        // Through the file's string escaping and back, as a menu reads it.
        DesktopEntry entry;
        // The single backslash in /\w/ is doubled by the Exec quoting and doubled again by the
        // file's escaping, so four stand in the text.
        entry.setValue(QStringLiteral("Exec"), line);
        const DesktopEntry read = DesktopEntry::parse(entry.toText());
        EXPECT_EQ(DesktopEntry::splitExec(read.value(QStringLiteral("Exec")).value()), command) << line.toStdString();
    }
}

TEST(DesktopEntryTest, StringValuesSurviveTheFile)
{
    DesktopEntry entry;
    const QString values[] = {QStringLiteral("Last destination: 📁 Downloads"), QStringLiteral(" leading blank"),
                              QStringLiteral("two\nlines\tand\r\\"), QStringLiteral("\r\n<tile>\r\n</tile>")};
    int n = 0;
    for (const QString& value : values) {
        entry.setValue(QStringLiteral("X-Key%1").arg(n++), value);
    }
    const QString text = entry.toText();
    EXPECT_TRUE(text.startsWith(QStringLiteral("[Desktop Entry]\n")));
    // One line for the group header and one for each of the four values makes five; a raw line
    // break inside a value would raise the count.
    EXPECT_EQ(text.count(QLatin1Char('\n')), 1 + static_cast<int>(std::size(values))) << "a value spilled over lines";
    const DesktopEntry read = DesktopEntry::parse(text);
    n = 0;
    for (const QString& value : values) {
        EXPECT_EQ(read.value(QStringLiteral("X-Key%1").arg(n++)), value);
    }
}

TEST(DesktopEntryTest, OnlyTheMainGroupIsRead)
{
    const DesktopEntry entry = DesktopEntry::parse(QStringLiteral(
        "# comment\n[Desktop Entry]\nName=Zip Velmor\nName=Second\n\n[Desktop Action other]\nName=Other\nExec=x\n"));
    // The later of two equal keys wins and replaces the first, which is why a single entry
    // remains. Exec stands only in the other group and so counts as absent.
    EXPECT_EQ(entry.value(QStringLiteral("Name")), QStringLiteral("Second"));
    EXPECT_EQ(entry.value(QStringLiteral("Exec")), std::nullopt);
    EXPECT_EQ(entry.entries().size(), 1u);
}

} // namespace
