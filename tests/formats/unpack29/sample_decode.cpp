/*
 * Feeds packed RAR entries from memory to the decoder and reduces what comes out to a size and two
 * checksums. loadSample pairs the entries of an archive with their recorded answers by position
 * and marks those that can be decoded. decodeSample then runs the marked ones in order through a
 * decoder that lives across entries, because solid entries need the state left by the one before.
 * Each entry gets a fresh input and output, so only the decoder carries anything over.
 */
#include "sample_decode.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <stdexcept>

namespace unpack29test {

MemoryInput::MemoryInput(QByteArray data, std::size_t chunk)
    : data_(std::move(data))
    , chunk_(chunk)
{
}

// The end is told only by a return of 0, never together with the last bytes: 3 bytes in chunks of
// 2 come as 2, 1, 0. Calls after that 0 are the ones counted.
std::size_t MemoryInput::read(std::uint8_t* buffer, std::size_t size)
{
    if (ended_) {
        ++readsAfterEnd_;
        return 0;
    }
    std::size_t n = std::min(size, static_cast<std::size_t>(data_.size()) - at_);
    if (chunk_ != 0) {
        n = std::min(n, chunk_);
    }
    if (n == 0) {
        ended_ = true;
        return 0;
    }
    std::memcpy(buffer, data_.constData() + at_, n);
    at_ += n;
    return n;
}

void HashingOutput::write(const std::uint8_t* data, std::size_t size)
{
    size_ += size;
    // The running value goes back in as the start value, so the checksum does not depend on how
    // the output is split into writes.
    crc_ = static_cast<std::uint32_t>(::crc32(crc_, data, static_cast<uInt>(size)));
    sha_.addData(QByteArrayView(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
}

QString HashingOutput::sha256() const
{
    return QString::fromLatin1(sha_.result().toHex());
}

void CollectingOutput::write(const std::uint8_t* bytes, std::size_t size)
{
    data.append(reinterpret_cast<const char*>(bytes), static_cast<qsizetype>(size));
}

Sample loadSample(const QString& fixturesRoot, const QString& id)
{
    const QDir root(fixturesRoot);
    QFile json(root.filePath(QStringLiteral("expected/%1.json").arg(id)));
    if (!json.open(QIODevice::ReadOnly)) {
        throw std::runtime_error("no answers for " + id.toStdString());
    }
    const QJsonObject answers = QJsonDocument::fromJson(json.readAll()).object();
    const QString file = answers.value("files").toArray().at(0).toString();
    const testsupport::RawRarArchive archive = testsupport::readRawRarFile(root.filePath(file));
    const QJsonArray expected = answers.value("entries").toArray();
    // Entries are matched by index alone, so the counts have to agree before any is looked at.
    if (static_cast<qsizetype>(archive.entries.size()) != expected.size()) {
        throw std::runtime_error("entries of " + id.toStdString() + " do not pair up with the answers");
    }
    Sample sample;
    sample.id = id;
    for (qsizetype i = 0; i < expected.size(); ++i) {
        const QJsonObject e = expected.at(i).toObject();
        SampleEntry entry;
        entry.raw = archive.entries[static_cast<std::size_t>(i)];
        entry.path = e.value("path").toString();
        entry.sha256 = e.value("sha256").toString();
        // Size and CRC act as a check that both lists are in the same order. The CRC is
        // hexadecimal text in the answers, and text that cannot be parsed counts as 0.
        const bool sizeMatches = static_cast<std::uint64_t>(e.value("size").toInteger()) == entry.raw.unpackedSize;
        const bool crcMatches = e.value("crc32").toString().toUInt(nullptr, 16) == entry.raw.crc32;
        if (!sizeMatches || !crcMatches) {
            throw std::runtime_error("entry " + entry.path.toStdString() + " of " + id.toStdString()
                                     + " does not match its answer");
        }
        // Directories and entries with method 0x30 are left out whatever their version says.
        entry.decodable = !entry.raw.isDirectory && entry.raw.method != 0x30
            && (entry.raw.unpackVersion == 29 || entry.raw.unpackVersion == 36);
        sample.entries.push_back(std::move(entry));
    }
    return sample;
}

// Skipped entries leave no gap in the results, so an index here counts decodable entries only.
// Exceptions from the decoder pass through to the caller.
std::vector<DecodeResult> decodeSample(const Sample& sample, std::size_t chunk, const QByteArray& trailing)
{
    std::vector<DecodeResult> results;
    std::unique_ptr<formats::rar::Decoder> decoder;
    std::size_t decoderWindow = 0;
    for (const SampleEntry& entry : sample.entries) {
        if (!entry.decodable) {
            continue;
        }
        // A solid entry with no decoder before it has no state to continue and is decoded as a
        // fresh start.
        const bool solid = entry.raw.isSolid && decoder != nullptr;
        // Non-solid entries with the same dictionary reuse the decoder, so its
        // reset is exercised too.
        if (!solid && (decoder == nullptr || decoderWindow != entry.raw.windowSize)) {
            decoder = formats::rar::makeDecoder(entry.raw.unpackVersion, entry.raw.windowSize);
            decoderWindow = entry.raw.windowSize;
        }
        // The trailing bytes lie beyond the entry's own data, so a decoder that stops at the
        // unpacked size gives the same result with or without them.
        MemoryInput input(entry.raw.packed + trailing, chunk);
        HashingOutput output;
        decoder->decode(input, entry.raw.unpackedSize, output, solid);
        results.push_back(DecodeResult{output.size(), output.crc32(), output.sha256()});
    }
    return results;
}

bool isPpmdMissing(const std::exception& e)
{
    // The match is on the message text, so the wording here and in the stub must change together.
    return std::strstr(e.what(), "PPMd blocks are not supported yet") != nullptr;
}

} // namespace unpack29test
