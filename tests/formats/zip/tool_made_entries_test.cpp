// The decoders over what real tools write: 7zz's BZip2, LZMA and XZ entries
// (7zz cannot write Zstandard ones) and the zstd tool's streams.

#include "formats/zip/decompressors.h"
#include "library_streams.h"
#include "zip_test_data.h"

#include "tests/support/temp_dir.h"
#include "tests/support/tools.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace formats::zip;
using ziptest::decodeAll;
using ziptest::sameBytes;

// What 7zz writes: prose, and a file of some megabytes packed with all threads.
class ToolMadeEntry : public testing::TestWithParam<const char*> {};

TEST_P(ToolMadeEntry, DecodesToTheFile)
{
    const QString method = QString::fromLatin1(GetParam());
    const std::uint16_t wantMethod = method == "BZip2" ? kMethodBzip2 : method == "LZMA" ? kMethodLzma : kMethodXz;
    testsupport::TempDir dir;
    const struct {
        const char* name;
        QByteArray data;
        QStringList options;
    } files[] = {
        {"prose.txt", ziptest::proseText(300 * 1024, 9), {}},
        {"large.txt", ziptest::proseText(6 * ziptest::kMiB, 10) + ziptest::randomBytes(ziptest::kMiB, 11),
         {"-mmt=on"}},
    };
    for (const auto& file : files) {
        SCOPED_TRACE(file.name);
        dir.write(file.name, file.data);
        const QString zipPath = dir.file(QString::fromLatin1(file.name) + ".zip");
        testsupport::mustRun("7zz", QStringList{"a", "-tzip", "-bd", "-mm=" + method} + file.options +
                                        QStringList{zipPath, dir.file(file.name)});
        const ziptest::LocalEntry entry = ziptest::firstLocalEntry(testsupport::readAll(zipPath));
        ASSERT_EQ(entry.method, wantMethod);
        ASSERT_EQ(entry.uncompressedSize, std::uint64_t(file.data.size()));
        EXPECT_TRUE(sameBytes(decodeAll(entry.method, entry.flags, entry.uncompressedSize, entry.data), file.data));
        EXPECT_TRUE(sameBytes(decodeAll(entry.method, entry.flags, entry.uncompressedSize, entry.data + "PK\x07\x08"),
                              file.data));
    }
}

INSTANTIATE_TEST_SUITE_P(Methods, ToolMadeEntry, testing::Values("BZip2", "LZMA", "XZ"),
                         [](const testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

// 7zz cannot write Zstandard entries: the zstd tool's stream is what such an entry holds.
TEST(ZstdDecoder, DecodesWhatTheZstdToolWrites)
{
    const QByteArray file = ziptest::proseText(6 * ziptest::kMiB, 12) + ziptest::randomBytes(ziptest::kMiB, 13);
    for (const QStringList& options : {QStringList{"-T0"}, QStringList{"-9", "--no-check"}}) {
        SCOPED_TRACE(options.join(' ').toStdString());
        const testsupport::ToolResult zstd = testsupport::runTool("zstd", QStringList{"-q", "-c"} + options, {}, file);
        ASSERT_EQ(zstd.exitCode, 0) << zstd.err.toStdString();
        EXPECT_TRUE(sameBytes(decodeAll(kMethodZstd, 0, std::uint64_t(file.size()), zstd.out), file));
    }
}

} // namespace
