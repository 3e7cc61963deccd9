// ZIP archives whose entries share their data are refused when opened, with a
// message that says why; sound archives laid out unusually still open.

#include "tests/formats/libarchive/archive_helpers.h"

#include "formats/error.h"
#include "tests/support/archive_builder.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tools.h"

#include <gtest/gtest.h>

using namespace archivetest;
using formats::Format;

namespace {

class OverlappingZip : public ::testing::TestWithParam<const char*> {};

TEST_P(OverlappingZip, IsRefusedWithAClearMessage)
{
    const testsupport::TempDir temp;
    const QString path = testsupport::makeOverlappingZip(GetParam(), temp.file("bomb.zip"));
    try {
        openFile(Format::Zip, path);
        FAIL() << "an archive of overlapping entries was opened";
    } catch (const formats::Error& error) {
        EXPECT_NE(std::string(error.what()).find("overlap"), std::string::npos) << error.what();
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, OverlappingZip, ::testing::Values("shared", "partial"));

TEST(OverlappingZip, ASoundArchiveBehindAStubOrWithDataDescriptorsStillOpens)
{
    const testsupport::TempDir temp;
    const QString plain = testsupport::makeArchive("zip", temp.file("plain.zip"),
                                                   {{"a.txt", QString(3000, QLatin1Char('a'))}, {"b.txt", "b"}, {"c/", "", "dir"}});
    // A self-extractor's stub before the archive leaves every offset short by its size.
    writeBytes(temp.file("stub.zip"), QByteArray(4096, '\x90') + fileBytes(plain));
    // zip reading from a pipe writes data descriptors after every entry's data.
    testsupport::mustRun("sh", {"-c", "printf 'streamed data' | zip -q streamed.zip -"}, temp.path());
    for (const char* name : {"plain.zip", "stub.zip", "streamed.zip"}) {
        EXPECT_NO_THROW(readEverything(Format::Zip, temp.file(name))) << name;
    }
}

} // namespace
