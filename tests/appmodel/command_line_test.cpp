/*
 * Tests the two steps between a process's arguments and an activation event. The table feeds
 * argument lists to parseCommandLine and flattens the nested variant it returns into one string,
 * so a single comparison covers both the kind and its payload. The MakeActivation tests start from
 * request structs instead, so they do not depend on the parser. They check the event-args object
 * built from each request, using real files on disk where the kind of storage item matters.
 */
#include "platform/appmodel/command_line.h"
#include "platform/appmodel/missing_item.h"
#include "platform/storage/storage_file.h"
#include "platform/storage/storage_folder.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

namespace {

using namespace appmodel;

const QString kScheme = QStringLiteral("velmor");
// The expected paths in the table spell this folder out, so a change here has to be made in those
// rows too.
const QString kWorkDir = QStringLiteral("/home/user/Downloads");

// The name becomes the suffix of the generated test name, so it must be unique in the table and
// use just letters, digits and underscores.
struct CommandLineCase {
    const char* name;
    QStringList arguments;
    // "launch:ARGS", "prelaunch", "file:PATH|PATH", "protocol:URI" or "error"
    QString expected;
};

// GoogleTest finds this through argument-dependent lookup, so it has to stay in the namespace of
// the struct. Without it a failing case would be printed as raw bytes.
void PrintTo(const CommandLineCase& value, std::ostream* os)
{
    *os << '"' << value.name << '"';
}

// Unwraps in two stages: error or request first, then which request. A prelaunch hides its
// arguments in this text, so a row expecting "prelaunch" does not check them.
QString summary(const ParsedCommandLine& parsed)
{
    if (std::holds_alternative<CommandLineError>(parsed)) {
        return QStringLiteral("error");
    }
    const auto& request = std::get<ActivationRequest>(parsed);
    if (const auto* launch = std::get_if<LaunchRequest>(&request)) {
        return launch->prelaunch ? QStringLiteral("prelaunch") : QStringLiteral("launch:") + launch->arguments;
    }
    if (const auto* protocol = std::get_if<ProtocolRequest>(&request)) {
        return QStringLiteral("protocol:") + protocol->uri;
    }
    // The last alternative is taken without a test. If another request kind were added, std::get
    // would throw here and fail the case instead of passing it off as files.
    return QStringLiteral("file:") + std::get<FileRequest>(request).paths.join(QLatin1Char('|'));
}

class CommandLineMapping : public ::testing::TestWithParam<CommandLineCase> {};

TEST_P(CommandLineMapping, GivesTheActivation)
{
    const CommandLineCase& c = GetParam();
    EXPECT_EQ(summary(parseCommandLine(c.arguments, kWorkDir, kScheme)), c.expected);
}

const CommandLineCase kCases[] = {
    {"NothingIsALaunchWithEmptyArguments", {}, "launch:"},
    {"ArgumentsOptionIsALaunchWithThem", {"--arguments", "lastfolder"}, "launch:lastfolder"},
    {"ArgumentsOptionMayBeEmpty", {"--arguments", ""}, "launch:"},
    {"PrelaunchOption", {"--prelaunch"}, "prelaunch"},
    {"RelativePathsAreTakenFromTheWorkFolderInOrder", {"b.zip", "a.rar", "sub/../c.7z"},
     "file:/home/user/Downloads/b.zip|/home/user/Downloads/a.rar|/home/user/Downloads/c.7z"},
    {"AbsolutePathStays", {"/data/x.tar"}, "file:/data/x.tar"},
    {"FileUrlIsALocalPath", {"file:///data/My%20Archive.zip"}, "file:/data/My Archive.zip"},
    {"SchemeAddressIsAProtocolActivation", {"velmor:open?x=1"}, "protocol:velmor:open?x=1"},
    {"SchemeIsCaseInsensitive", {"VELMOR:open"}, "protocol:VELMOR:open"},
    {"AfterDoubleDashEverythingIsAPath", {"--", "--prelaunch", "velmor:x"},
     "file:/home/user/Downloads/--prelaunch|/home/user/Downloads/velmor:x"},
    {"ArgumentsWithoutValueIsAnError", {"--arguments"}, "error"},
    {"UnknownOptionIsAnError", {"--frobnicate"}, "error"},
    {"FilesAndAddressCannotMix", {"a.zip", "velmor:x"}, "error"},
    {"PrelaunchAndFilesCannotMix", {"--prelaunch", "a.zip"}, "error"},
    {"PrelaunchAndArgumentsCannotMix", {"--prelaunch", "--arguments", "x"}, "error"},
    {"TwoAddressesAreAnError", {"velmor:a", "velmor:b"}, "error"},
    {"AnEmptyPathIsAnError", {""}, "error"},
};

INSTANTIATE_TEST_SUITE_P(Table, CommandLineMapping, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(MakeActivation, FilesKeepTheirOrderAndNonFilesStayAtTheirPlace)
{
    testsupport::TempDir dir;
    const QString archive = dir.write("one.zip", "PK");
    const QString folder = dir.file("folder");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString missing = dir.file("missing.rar");

    // The missing path comes first on purpose of position: if it were dropped instead of kept as a
    // MissingItem, the archive and the folder would each move up one place and the checks below
    // would fail.
    const auto args = makeActivation(FileRequest{{missing, archive, folder}});
    ASSERT_EQ(args->Kind(), ActivationKind::File);
    // The cast is unchecked, which is why the kind is asserted, not just expected, on the line
    // before.
    const auto& files = static_cast<const FileActivatedEventArgs&>(*args).Files();
    ASSERT_EQ(files.size(), 3u);
    EXPECT_NE(std::dynamic_pointer_cast<MissingItem>(files[0]), nullptr);
    EXPECT_EQ(files[0]->Name(), "missing.rar");
    EXPECT_EQ(files[0]->Path(), missing);
    const auto file = std::dynamic_pointer_cast<storage::StorageFile>(files[1]);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->Path(), archive);
    EXPECT_NE(std::dynamic_pointer_cast<storage::StorageFolder>(files[2]), nullptr);
}

TEST(MakeActivation, LaunchAndProtocolCarryTheirText)
{
    const auto launch = makeActivation(LaunchRequest{"lastfolder", false});
    ASSERT_EQ(launch->Kind(), ActivationKind::Launch);
    EXPECT_EQ(static_cast<const LaunchActivatedEventArgs&>(*launch).Arguments(), "lastfolder");
    EXPECT_FALSE(static_cast<const LaunchActivatedEventArgs&>(*launch).PrelaunchActivated());

    const auto protocol = makeActivation(ProtocolRequest{"velmor:open"});
    // Pins the number behind the enumerator, so reordering or renumbering the enum fails here even
    // though code using the names would still compile.
    EXPECT_EQ(static_cast<int>(protocol->Kind()), 4);
    EXPECT_EQ(static_cast<const ProtocolActivatedEventArgs&>(*protocol).Uri(), "velmor:open");
}

} // namespace
