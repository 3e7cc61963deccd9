/*
 * Checks finished ZIP archives through independent programs instead of the project's own code.
 * inspectWithPython runs an embedded script whose JSON report becomes one InspectedEntry per
 * archive member, while expectToolsAccept turns the verdicts of other archivers into test
 * failures. The two time helpers work on the inspected fields, bringing the date and time fields
 * and the extended timestamp to epoch seconds so that they can be compared.
 */
#include "zip_inspect.h"

#include "tests/support/tools.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <ctime>

namespace ziptest {

namespace {

// Reading each member to its end makes zipfile verify the CRC, and 1 MiB pieces keep large members
// out of memory. Extras are walked as little-endian id and length pairs, each followed by its
// data. The report is printed only after all members were read, so a bad archive gives a failing
// exit code and no partial JSON.
const char* const kInspectScript = R"PY(
import hashlib, json, struct, sys, zipfile
result = {"entries": []}
with zipfile.ZipFile(sys.argv[1]) as archive:
    for info in archive.infolist():
        digest = hashlib.sha256()
        with archive.open(info) as member:
            while True:
                chunk = member.read(1 << 20)
                if not chunk:
                    break
                digest.update(chunk)
        extras = {}
        rest = info.extra
        while len(rest) >= 4:
            tag, size = struct.unpack("<HH", rest[:4])
            extras[str(tag)] = rest[4:4 + size].hex()
            rest = rest[4 + size:]
        result["entries"].append({
            "name": info.filename, "flags": info.flag_bits, "method": info.compress_type,
            "needed": info.extract_version, "date_time": list(info.date_time), "crc": info.CRC,
            "size": info.file_size, "compressed": info.compress_size, "offset": info.header_offset,
            "extras": extras, "sha256": digest.hexdigest()})
json.dump(result, sys.stdout)
)PY";

} // namespace

Inspected inspectWithPython(const QString& zipPath)
{
    const testsupport::ToolResult run = testsupport::runTool("python3", {"-c", kInspectScript, zipPath});
    Inspected result;
    // A failed run leaves ok false and the entry list empty, with python's error text for the test
    // to print.
    if (run.exitCode != 0) {
        result.error = QString::fromUtf8(run.err);
        return result;
    }
    const QJsonObject root = QJsonDocument::fromJson(run.out).object();
    for (const QJsonValue& value : root.value("entries").toArray()) {
        const QJsonObject object = value.toObject();
        InspectedEntry entry;
        entry.name = object.value("name").toString();
        entry.flags = object.value("flags").toInt();
        entry.method = object.value("method").toInt();
        entry.versionNeeded = object.value("needed").toInt();
        for (const QJsonValue& part : object.value("date_time").toArray()) {
            entry.dateTime.push_back(part.toInt());
        }
        // Read as a double because a CRC or size can exceed an int; whole numbers up to 2^53 stay
        // exact.
        entry.crc = std::uint32_t(object.value("crc").toDouble());
        entry.size = std::uint64_t(object.value("size").toDouble());
        entry.compressedSize = std::uint64_t(object.value("compressed").toDouble());
        entry.headerOffset = std::uint64_t(object.value("offset").toDouble());
        const QJsonObject extras = object.value("extras").toObject();
        for (auto it = extras.begin(); it != extras.end(); ++it) {
            // JSON keys are text, so id 0x5455 arrives as "21589" and is turned back into a number
            // here.
            entry.centralExtras[it.key().toInt()] = QByteArray::fromHex(it.value().toString().toLatin1());
        }
        entry.sha256 = object.value("sha256").toString();
        result.entries.push_back(std::move(entry));
    }
    result.ok = true;
    return result;
}

void expectToolsAccept(const QString& zipPath, bool hasEntries)
{
    using testsupport::runTool;
    if (hasEntries) {
        const auto unzip = runTool("unzip", {"-t", "-qq", zipPath});
        EXPECT_EQ(unzip.exitCode, 0) << "unzip -t: " << unzip.out.toStdString() << unzip.err.toStdString();
    }
    const auto sevenZip = runTool("7zz", {"t", "-bd", zipPath});
    EXPECT_EQ(sevenZip.exitCode, 0) << "7zz t: " << sevenZip.out.toStdString() << sevenZip.err.toStdString();
    // The exit code alone is not enough: the success line must be present, and a warning in any
    // letter case fails the test.
    EXPECT_TRUE(sevenZip.out.contains("Everything is Ok")) << sevenZip.out.toStdString();
    EXPECT_FALSE(sevenZip.out.toLower().contains("warning")) << sevenZip.out.toStdString();
    const auto bsdtar = runTool("bsdtar", {"-tf", zipPath});
    EXPECT_EQ(bsdtar.exitCode, 0) << "bsdtar -tf: " << bsdtar.err.toStdString();
    // Any message on the error stream counts as a failure, even when bsdtar exits with zero.
    EXPECT_TRUE(bsdtar.err.isEmpty()) << "bsdtar -tf: " << bsdtar.err.toStdString();
}

QStringList bsdtarNames(const QString& zipPath)
{
    const QByteArray out = testsupport::mustRun("bsdtar", {"-tf", zipPath});
    // Skipping empty parts drops the piece after the final newline.
    return QString::fromUtf8(out).split(u'\n', Qt::SkipEmptyParts);
}

std::int64_t localSeconds(const std::vector<int>& dateTime)
{
    if (dateTime.size() != 6) {
        return -1;
    }
    std::tm local {};
    // std::tm counts years from 1900 and months from zero, so the year 2000 becomes 100 and
    // December becomes 11.
    local.tm_year = dateTime[0] - 1900;
    local.tm_mon = dateTime[1] - 1;
    local.tm_mday = dateTime[2];
    local.tm_hour = dateTime[3];
    local.tm_min = dateTime[4];
    local.tm_sec = dateTime[5];
    // A negative value lets mktime work out daylight saving from the local zone; zero would put
    // summer times off by an hour.
    local.tm_isdst = -1;
    return std::int64_t(std::mktime(&local));
}

std::int64_t extendedTime(const InspectedEntry& entry)
{
    const auto it = entry.centralExtras.find(0x5455);
    // Accepts only one flags byte equal to 1, meaning just a modification time, followed by four
    // bytes of time. Anything else gives -1.
    if (it == entry.centralExtras.end() || it->second.size() != 5 || it->second.at(0) != 1) {
        return -1;
    }
    const auto* bytes = reinterpret_cast<const unsigned char*>(it->second.constData()) + 1;
    // Little-endian: bytes 00 F1 53 65 give 0x6553F100, which is 1700000000. The top byte is
    // widened first because shifting it as an int could reach the sign bit.
    const std::uint32_t value = bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) | (std::uint32_t(bytes[3]) << 24);
    // Going through a signed 32-bit value keeps times before 1970 negative.
    return std::int32_t(value);
}

} // namespace ziptest
