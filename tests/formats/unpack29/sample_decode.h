#pragma once

// Shared by the unpack29 tests: in-memory packed input, a hashing output, and
// the shared RAR samples paired with their expected answers.

#include "formats/rar/decoder.h"
#include "tests/support/rar_raw.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QString>

#include <cstdint>
#include <vector>

namespace unpack29test {

// Hands out data in chunks of at most `chunk` bytes (0: everything asked for)
// and counts how often it is asked again after it has said "end".
class MemoryInput : public formats::rar::PackedInput {
public:
    explicit MemoryInput(QByteArray data, std::size_t chunk = 0);
    std::size_t read(std::uint8_t* buffer, std::size_t size) override;
    int readsAfterEnd() const { return readsAfterEnd_; }

private:
    QByteArray data_;
    std::size_t chunk_;
    std::size_t at_ = 0;
    bool ended_ = false;
    int readsAfterEnd_ = 0;
};

// Keeps only the size, CRC-32 and SHA-256 of what it receives.
class HashingOutput : public formats::rar::UnpackedOutput {
public:
    void write(const std::uint8_t* data, std::size_t size) override;
    std::uint64_t size() const { return size_; }
    std::uint32_t crc32() const { return crc_; }
    QString sha256() const;

private:
    std::uint64_t size_ = 0;
    std::uint32_t crc_ = 0;
    QCryptographicHash sha_{QCryptographicHash::Sha256};
};

// Keeps everything it receives.
class CollectingOutput : public formats::rar::UnpackedOutput {
public:
    void write(const std::uint8_t* data, std::size_t size) override;
    QByteArray data;
};

struct SampleEntry {
    testsupport::RawRarEntry raw;
    QString path;   // as the answers list it
    QString sha256; // empty for directories
    bool decodable = false; // compressed with unpack version 29 or 36
};

struct Sample {
    QString id;
    std::vector<SampleEntry> entries;
};

// Reads expected/<id>.json and the sample's (first) file below the RAR
// fixtures folder; throws std::runtime_error when they do not pair up.
Sample loadSample(const QString& fixturesRoot, const QString& id);

struct DecodeResult {
    std::uint64_t size = 0;
    std::uint32_t crc32 = 0;
    QString sha256;
};

// Decodes every decodable entry in archive order, solid ones continuing the
// state, each with `trailing` appended to its packed bytes.
std::vector<DecodeResult> decodeSample(const Sample& sample, std::size_t chunk = 0, const QByteArray& trailing = {});

// The PPMd model is written separately; until it is there its stub says so.
bool isPpmdMissing(const std::exception& e);

} // namespace unpack29test
