#pragma once

// Shared pieces of the RAR reader tests: in-memory volume sets, output
// streams that hash or keep what they get, and the test for decoders that
// have not landed yet.

#include "formats/archive.h"
#include "formats/memory_stream.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace rartest {

// Volumes held in memory with a stream over each, in the given order.
class VolumeSet {
public:
    explicit VolumeSet(std::vector<QByteArray> volumes);
    static VolumeSet fromFiles(const QStringList& paths);

    const std::vector<storage::InputStream*>& streams() const { return pointers_; }
    std::size_t size() const { return data_.size(); }

private:
    std::vector<QByteArray> data_;
    std::vector<std::unique_ptr<formats::MemoryInputStream>> streams_;
    std::vector<storage::InputStream*> pointers_;
};

// Keeps everything written.
class BufferOutput final : public storage::OutputStream {
public:
    void write(const void* data, std::size_t size) override;
    void flush() override {}
    std::uint64_t length() const override { return static_cast<std::uint64_t>(data.size()); }
    void close() override {}

    QByteArray data;
    std::size_t largestWrite = 0;
};

// Hashes what is written instead of keeping it.
class HashingOutput final : public storage::OutputStream {
public:
    void write(const void* data, std::size_t size) override;
    void flush() override {}
    std::uint64_t length() const override { return length_; }
    void close() override {}

    QString sha256Hex() const;

private:
    QCryptographicHash hash_{QCryptographicHash::Sha256};
    std::uint64_t length_ = 0;
};

// An archive together with the volumes it reads.
struct OpenedRar {
    std::unique_ptr<VolumeSet> volumes;
    std::unique_ptr<formats::Archive> archive;
    formats::Archive* operator->() const { return archive.get(); }
};

OpenedRar openRar(std::vector<QByteArray> volumes, std::optional<QString> password = std::nullopt);
OpenedRar openRar(const QByteArray& archive, std::optional<QString> password = std::nullopt);

// Writes the entry into a buffer and returns it; lets exceptions pass.
QByteArray writeToBuffer(formats::Archive& archive, const formats::Entry& entry);

// True when the failure comes from a decompressor that is still a stub.
bool isMissingDecoder(const std::string& message);
bool decoderAvailable(int unpackVersion);

QString withSlashes(QString key);

} // namespace rartest
