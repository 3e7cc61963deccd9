/*
 * Feeds archives from memory to the RAR reader and collects what it writes. A VolumeSet owns the
 * bytes and a stream over each volume, and openRar ties it to the archive opened from it, so both
 * live equally long. Output is kept whole or only hashed. The decoder helpers let a test tell an
 * absent decompressor from a real failure.
 */
#include "rar_test_util.h"

#include "formats/error.h"
#include "formats/rar/decoder.h"
#include "formats/rar/rar_archive.h"

#include "tests/support/temp_dir.h"

namespace rartest {

VolumeSet::VolumeSet(std::vector<QByteArray> volumes) : data_(std::move(volumes))
{
    for (const QByteArray& bytes : data_) {
        streams_.push_back(std::make_unique<formats::MemoryInputStream>(bytes.constData(),
                                                                             static_cast<std::size_t>(bytes.size())));
        // Growing streams_ moves the owning pointers and not the streams, so these raw pointers
        // stay valid.
        pointers_.push_back(streams_.back().get());
    }
}

VolumeSet VolumeSet::fromFiles(const QStringList& paths)
{
    std::vector<QByteArray> data;
    for (const QString& path : paths) {
        data.push_back(testsupport::readAll(path));
    }
    return VolumeSet(std::move(data));
}

void BufferOutput::write(const void* bytes, std::size_t size)
{
    data.append(static_cast<const char*>(bytes), static_cast<qsizetype>(size));
    largestWrite = std::max(largestWrite, size);
}

void HashingOutput::write(const void* data, std::size_t size)
{
    hash_.addData(QByteArrayView(static_cast<const char*>(data), static_cast<qsizetype>(size)));
    length_ += size;
}

QString HashingOutput::sha256Hex() const
{
    return QString::fromLatin1(hash_.result().toHex());
}

OpenedRar openRar(std::vector<QByteArray> volumes, std::optional<QString> password)
{
    OpenedRar opened;
    // Held on the heap so that the streams keep their address when the OpenedRar is moved.
    opened.volumes = std::make_unique<VolumeSet>(std::move(volumes));
    formats::OpenOptions options;
    options.password = std::move(password);
    opened.archive = formats::rar::open(opened.volumes->streams(), options);
    return opened;
}

OpenedRar openRar(const QByteArray& archive, std::optional<QString> password)
{
    return openRar(std::vector<QByteArray>{archive}, std::move(password));
}

QByteArray writeToBuffer(formats::Archive& archive, const formats::Entry& entry)
{
    BufferOutput out;
    archive.writeEntry(entry, out);
    return out.data;
}

bool isMissingDecoder(const std::string& message)
{
    // The exception type is shared with other failures, so only the wording tells them apart; a
    // reworded message must be changed here too.
    return message.find("unsupported compression version") != std::string::npos
        || message.find("not supported yet") != std::string::npos;
}

bool decoderAvailable(int unpackVersion)
{
    try {
        // Asks the factory itself; a null result and a formats::Error both count as unavailable.
        return formats::rar::makeDecoder(unpackVersion, 0x10000) != nullptr;
    } catch (const formats::Error&) {
        return false;
    }
}

QString withSlashes(QString key)
{
    return key.replace(QLatin1Char('\\'), QLatin1Char('/'));
}

} // namespace rartest
