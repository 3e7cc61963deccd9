// 7-Zip writes PPMd variant H in .7z archives with its own range coder but the
// same model and memory management RAR uses. Decoding its streams with our
// model checks the model against an independent encoder, memory-full restarts
// included, which no RAR sample reaches.

#include "formats/rar/ppmd_decode.h"
#include "formats/rar/ppmd_model.h"
#include "tests/formats/ppmd/ppmd_test_data.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tools.h"

#include <QFile>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

using namespace ppmdtest;

// The .7z PPMd range decoder: Code and Range only, a leading zero byte.
class SevenZipRangeDecoder {
public:
    bool init(formats::rar::ByteInput& in)
    {
        code_ = 0;
        range_ = 0xFFFFFFFF;
        if (in.getByte() != 0)
            return false;
        for (int i = 0; i < 4; ++i)
            code_ = (code_ << 8) | byte(in);
        return code_ < 0xFFFFFFFF;
    }
    bool threshold(std::uint32_t total, std::uint32_t& count)
    {
        if ((range_ /= total) == 0)
            return false;
        count = code_ / range_;
        return count < total;
    }
    void decode(std::uint32_t start, std::uint32_t size)
    {
        code_ -= start * range_;
        range_ *= size;
    }
    unsigned decodeBit(std::uint32_t size0)
    {
        const std::uint32_t bound = (range_ >> 14) * size0;
        if (code_ < bound) {
            range_ = bound;
            return 0;
        }
        code_ -= bound;
        range_ -= bound;
        return 1;
    }
    void normalize(formats::rar::ByteInput& in)
    {
        while (range_ < (1u << 24)) {
            code_ = (code_ << 8) | byte(in);
            range_ <<= 8;
        }
    }

private:
    static std::uint32_t byte(formats::rar::ByteInput& in)
    {
        const int b = in.getByte();
        return b < 0 ? 0 : static_cast<std::uint32_t>(b);
    }
    std::uint32_t code_ = 0;
    std::uint32_t range_ = 0;
};

struct SevenZipPpmd {
    Bytes stream;
    int order = 0;
    std::uint32_t memory = 0;
};

// The packed stream of a one-file archive written with header compression
// off: it starts right after the 32-byte start header and ends where the
// header begins; the coder's properties are order and memory size.
SevenZipPpmd readSevenZip(const QByteArray& file)
{
    SevenZipPpmd out;
    if (file.size() < 32)
        return out;
    std::uint64_t nextHeader = 0;
    for (int i = 7; i >= 0; --i)
        nextHeader = (nextHeader << 8) | static_cast<std::uint8_t>(file[12 + i]);
    if (nextHeader > static_cast<std::uint64_t>(file.size() - 32))
        return out;
    static const QByteArray coder("\x23\x03\x04\x01\x05", 5);
    const qsizetype at = file.indexOf(coder, static_cast<qsizetype>(32 + nextHeader));
    if (at < 0 || at + 10 > file.size())
        return out;
    out.order = static_cast<std::uint8_t>(file[at + 5]);
    for (int i = 3; i >= 0; --i)
        out.memory = (out.memory << 8) | static_cast<std::uint8_t>(file[at + 6 + i]);
    out.stream.assign(file.begin() + 32, file.begin() + 32 + static_cast<qsizetype>(nextHeader));
    return out;
}

struct CrossCase {
    const char* name;
    int order;
    const char* memory; // as 7-Zip takes it
};

void PrintTo(const CrossCase& c, std::ostream* os)
{
    *os << "order " << c.order << ", memory " << c.memory;
}

class PpmdSevenZipCrossCheck : public testing::TestWithParam<CrossCase> {};

TEST_P(PpmdSevenZipCrossCheck, OurModelDecodesSevenZipsPpmdStreams)
{
    if (QStandardPaths::findExecutable("7zz").isEmpty())
        GTEST_SKIP() << "7zz is not installed";
    const CrossCase& c = GetParam();
    const Bytes data = mixedInput(9);
    testsupport::TempDir dir;
    dir.write("input.bin", QByteArray(reinterpret_cast<const char*>(data.data()), static_cast<qsizetype>(data.size())));
    testsupport::mustRun("7zz", {"a", "-t7z", "-mhc=off", "-mmt=1",
                                 QString("-m0=PPMd:o=%1:mem=%2").arg(c.order).arg(c.memory), "out.7z", "input.bin"},
                         dir.path());
    const SevenZipPpmd packed = readSevenZip(testsupport::readAll(dir.file("out.7z")));
    ASSERT_EQ(packed.order, c.order);
    ASSERT_FALSE(packed.stream.empty());

    formats::rar::ppmd::Model model;
    model.reserve(packed.memory);
    model.start(packed.order);
    SevenZipRangeDecoder coder;
    VectorInput in(packed.stream);
    ASSERT_TRUE(coder.init(in));
    std::size_t same = 0;
    for (; same < data.size(); ++same) {
        const int symbol = formats::rar::ppmd::decodeSymbol(model, coder, in);
        if (symbol != data[same])
            break;
    }
    EXPECT_EQ(same, data.size()) << "first difference at this offset";
    EXPECT_GT(model.restarts(), 0u) << "the memory never filled up";
}

INSTANTIATE_TEST_SUITE_P(Orders, PpmdSevenZipCrossCheck,
                         testing::Values(CrossCase{"O2", 2, "1m"}, CrossCase{"O4", 4, "1m"},
                                         CrossCase{"O6", 6, "1m"}, CrossCase{"O8", 8, "2m"},
                                         CrossCase{"O16", 16, "1m"}, CrossCase{"O32", 32, "1m"},
                                         CrossCase{"O6Tiny", 6, "64k"}),
                         [](const testing::TestParamInfo<CrossCase>& info) { return std::string(info.param.name); });

} // namespace
