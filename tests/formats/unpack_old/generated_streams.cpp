/*
 * Supplies the table of packed test entries with the size and digests each must unpack to, loads
 * an entry's packed bytes from disk, and formats checksums for comparison. The table holds only
 * file names and expected results, so nothing is read until streamData is called for an entry.
 * crcHex gives a computed CRC the same text form as the table's strings, which lets tests compare
 * the two directly.
 */
#include "generated_streams.h"

#include "tests/support/temp_dir.h"

namespace unpackold {

const std::vector<StreamCase>& streamCases()
{
    // Entries of a solid case must stay in order, since each one continues the decoder state left
    // by the one before. v20_wrap unpacks 150000 bytes through a 65536-byte window, so it passes
    // the window's end twice.
    static const std::vector<StreamCase> cases{
        {"v20_mixed", 20, 1u << 20, false,
         {{"v20_mixed.bin", 20000, "e2c05f18", "3b178e1b35a41402696d37d10f555b2484f41cd3ca811a66fa25cc30ad4af5d9"}}},
        {"v26_mixed", 26, 1u << 20, false,
         {{"v20_mixed.bin", 20000, "e2c05f18", "3b178e1b35a41402696d37d10f555b2484f41cd3ca811a66fa25cc30ad4af5d9"}}},
        {"v20_solid", 20, 1u << 20, true,
         {{"v20_solid_1.bin", 3000, "958873e3", "20a317c7469e396e0f384296281b4756e01e7face2b5d553bf1bca9e429af4a8"},
          {"v20_solid_2.bin", 2000, "8d02c124", "f7a9de4f88929786353dde90446eed95c52163c3fefa62e68b05af77bc68c6d1"},
          {"v20_solid_3.bin", 1500, "3a489526", "a784d24ead8d6f693b7421da6c213f762a11385a764e93e5cc4a5850084f15a1"}}},
        {"v20_wrap", 20, 1u << 16, false,
         {{"v20_wrap.bin", 150000, "ad1ae0a0", "575a556e8018a7fc333507872382a024fd6acc78353ba2e9142175c27fb7a35c"}}},
        {"v15_single", 15, 1u << 16, false,
         {{"v15_single.bin", 1784, "7e80fabb", "5cbbed23e84745d29fe59e25a6483f87796350b2fca8f75df6ecae0fd95fba45"}}},
        {"v15_solid", 15, 1u << 16, true,
         {{"v15_single.bin", 1784, "7e80fabb", "5cbbed23e84745d29fe59e25a6483f87796350b2fca8f75df6ecae0fd95fba45"},
          {"v15_solid_2.bin", 1078, "6e8c8180", "0f94362678c4469bd90a9c07b2f18a1d169028d9710fb871ae499dd63b4b7276"},
          {"v15_solid_3.bin", 926, "3049386e", "b2c37b4199bedb900c44a3d5841b2aba4e808da6ec895bfbe6c36066a2d7af51"}}},
    };
    return cases;
}

// googletest finds this by name and prints the case as its name instead of dumping the struct's
// bytes.
void PrintTo(const StreamCase& c, std::ostream* os)
{
    *os << c.name;
}

QByteArray streamData(const StreamEntry& entry)
{
    return testsupport::readAll(QStringLiteral(UNPACK_OLD_DATA_DIR "/") + QString::fromLatin1(entry.file));
}

QString crcHex(std::uint32_t crc)
{
    // Zero padding to eight digits matters because the comparison is textual: 0x1a2b becomes
    // "00001a2b".
    return QStringLiteral("%1").arg(crc, 8, 16, QLatin1Char('0'));
}

} // namespace unpackold
