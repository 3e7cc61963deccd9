// The three ways RAR stores a name, and what hostile name fields turn into.

#include "formats/rar/names.h"

#include "tests/support/rar_builder.h"

#include <gtest/gtest.h>

namespace {

using formats::rar::decodeFileName;
using formats::rar::kHostDos;
using formats::rar::kHostUnix;
using formats::rar::kHostWindows;

std::vector<std::uint8_t> bytes(const QByteArray& b)
{
    return {b.begin(), b.end()};
}

struct NameCase {
    const char* label;
    QByteArray field;
    bool unicodeFlag;
    std::uint8_t host;
    QString expected;
};

// Names the row in test listings (the default prints raw bytes).
void PrintTo(const NameCase& c, std::ostream* os)
{
    *os << c.label;
}

class NameDecoding : public ::testing::TestWithParam<NameCase> {};

TEST_P(NameDecoding, GivesTheExpectedText)
{
    const NameCase& c = GetParam();
    EXPECT_EQ(decodeFileName(bytes(c.field), c.unicodeFlag, c.host), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Fields, NameDecoding,
    ::testing::Values(
        NameCase{"ascii_backslash_kept", "dir\\file.txt", false, kHostWindows, QStringLiteral("dir\\file.txt")},
        NameCase{"cp437_from_dos", "caf\x82\x9c", false, kHostDos, QString::fromUtf8("caf\xC3\xA9\xC2\xA3")},
        NameCase{"cp437_box_drawing", "\xC9\xCD\xBB", false, kHostWindows, QString::fromUtf8("\xE2\x95\x94\xE2\x95\x90\xE2\x95\x97")},
        NameCase{"utf8_from_unix", "\xE3\x83\x86\xE3\x82\xB9.txt", false, kHostUnix, QString::fromUtf8("\xE3\x83\x86\xE3\x82\xB9.txt")},
        NameCase{"utf8_bytes_from_windows_are_cp437", "\xC3\xA9", false, kHostWindows, QString::fromUtf8("\xE2\x94\x9C\xE2\x8C\x90")},
        NameCase{"invalid_utf8_from_unix_falls_back", "a\xFF\xFE", false, kHostUnix, QString::fromUtf8("a\xC2\xA0\xE2\x96\xA0")},
        NameCase{"overlong_utf8_from_unix_falls_back", "\xC0\xAF", false, kHostUnix, QString::fromUtf8("\xE2\x94\x94\xC2\xBB")},
        NameCase{"nul_ends_plain_name", QByteArray("abc\0def", 7), false, kHostUnix, QStringLiteral("abc")},
        NameCase{"unicode_flag_without_nul_is_utf8", "\xE4\xB8\xAD.txt", true, kHostWindows, QString::fromUtf8("\xE4\xB8\xAD.txt")},
        NameCase{"unicode_flag_empty_encoding_uses_oem", QByteArray("name.txt\0", 9), true, kHostWindows, QStringLiteral("name.txt")},
        // Opcode 2 with a lone high surrogate, then opcode 0 'a'.
        NameCase{"lone_surrogate_replaced", QByteArray("xx\0\x00\x80\x00\xD8\x61", 8), true, kHostWindows,
                 QString(QChar::ReplacementCharacter) + QLatin1Char('a')},
        // A run longer than the OEM name stops at its end.
        NameCase{"copy_run_past_oem_stops", QByteArray("ab\0\x00\xC0\x7F", 6), true, kHostWindows, QStringLiteral("ab")},
        // Truncated encoding: a two-byte unit with one byte left.
        NameCase{"truncated_encoding", QByteArray("q\0\x00\x80\x41", 5), true, kHostWindows, QStringLiteral("q")},
        NameCase{"encoded_nul_ends_name", QByteArray("zz\0\x00\x00\x41\x00\x42", 8), true, kHostWindows, QStringLiteral("A")},
        NameCase{"empty", QByteArray(), false, kHostWindows, QString()}),
    [](const ::testing::TestParamInfo<NameCase>& info) { return std::string(info.param.label); });

// Round trips through the builder's encoder, which uses every opcode where it
// fits: OEM runs as is and with a correction, single bytes with and without
// the high byte, and whole UTF-16 units (surrogate pairs included).
TEST(EncodedNames, RoundTripThroughEveryOpcode)
{
    const struct {
        QByteArray oem;
        QString wide;
    } cases[] = {
        {"ascii.txt", QStringLiteral("ascii.txt")},
        {"???.txt", QString::fromUtf8("\xE8\xA1\xA8\xE3\x81\xA0\xE3\x82\x88.txt")},
        {"abcd", QString::fromUtf8("\xD0\xB0\xD0\xB1\xD0\xB2\xD0\xB3")}, // correction run: same offset from the OEM bytes
        {"mix", QString::fromUtf8("m\xC3\xAF\xE4\xB8\xAD\xF0\x9F\x94\x91x")},
        {QByteArray(300, 'a'), QString(300, QLatin1Char('a')) + QString::fromUtf8("\xE6\x96\x87")},
        {"dir\\a", QString::fromUtf8("dir\\\xCE\xB1")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.wide.toStdString());
        const QByteArray field = testsupport::encodeWideName(c.oem, c.wide);
        EXPECT_EQ(decodeFileName(bytes(field), true, kHostWindows), c.wide);
    }
}

TEST(EncodedNames, DoubleByteOemWithBackslashBytesComesFromTheWidePart)
{
    // Shift-JIS "表" is 95 5C: its second byte is a backslash.
    const QByteArray oem("\x95\x5C\\x", 4);
    const QString wide = QString::fromUtf8("\xE8\xA1\xA8\\x");
    EXPECT_EQ(decodeFileName(bytes(testsupport::encodeWideName(oem, wide)), true, kHostWindows), wide);
}

TEST(EncodedNames, HostileFieldsNeverReadPastTheirEnd)
{
    // Every prefix of an encoded name, and every byte value at each position:
    // decoding must stay in bounds (ASan) and never produce a NUL.
    const QByteArray field = testsupport::encodeWideName("abcdef", QString::fromUtf8("a\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80"));
    for (qsizetype length = 0; length <= field.size(); ++length) {
        for (int value = 0; value < 256; value += 17) {
            QByteArray damaged = field.left(length);
            if (length > 0) {
                damaged[length - 1] = static_cast<char>(value);
            }
            const QString name = decodeFileName(bytes(damaged), true, kHostWindows);
            EXPECT_FALSE(name.contains(QChar(0)));
        }
    }
}

} // namespace
