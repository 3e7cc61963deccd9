/*
 * Makes repeatable test content and packs it into an archive held in memory. The generators depend
 * only on size and seed, so a test can call them again to get the expected bytes instead of
 * keeping a copy. pack covers the simple case in one call, while Packing leaves the writer and its
 * input streams within reach for tests that adjust them before saving.
 */
#pragma once

// Content and packing helpers shared by the ZIP writer's tests.

#include "formats/zip/zip_writer.h"
#include "memory_streams.h"

#include <QByteArray>
#include <QString>

#include <chrono>
#include <memory>
#include <random>
#include <vector>

namespace ziptest {

inline constexpr qsizetype kMiB = 1024 * 1024;

// The standard fixes the output of mt19937, so a seed gives the same bytes on every platform. The
// top eight bits of each number are used.
inline QByteArray randomBytes(qsizetype size, std::uint32_t seed)
{
    std::mt19937 engine(seed);
    QByteArray data(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i) {
        data[i] = char(engine() >> 24);
    }
    return data;
}

// Word salad with the statistics of prose: it compresses, but not to nothing.
inline QByteArray proseText(qsizetype size, std::uint32_t seed)
{
    static const char* const words[] = {"archive", "the",  "of",     "folder", "compress", "and",   "file",
                                        "entry",   "name", "stream", "a",      "deflate",  "block", "to",
                                        "header",  "data", "in",     "window", "central",  "record"};
    std::mt19937 engine(seed);
    QByteArray data;
    // The loop can overshoot by at most nine bytes, as the longest word and ending take ten, so
    // the spare 16 avoid a reallocation before the cut to the exact size.
    data.reserve(size + 16);
    while (data.size() < size) {
        data += words[engine() % std::size(words)];
        data += (engine() % 12 == 0) ? ".\n" : " ";
    }
    data.truncate(size);
    return data;
}

struct Source {
    QString key;
    QByteArray data;
};

// A constant time, so that results do not depend on the clock.
inline std::chrono::system_clock::time_point fixedMoment()
{
    return std::chrono::system_clock::from_time_t(1'700'000'000);
}

// A writer together with the streams it reads, which must outlive the save.
class Packing {
public:
    explicit Packing(formats::ZipWriterOptions options = {}) : writer(std::move(options)) {}

    MemoryInputStream& add(const QString& key, const QByteArray& data)
    {
        // Each stream has its own heap allocation, so the pointer given to the writer and the
        // returned reference stay valid when the vector grows.
        streams_.push_back(std::make_unique<MemoryInputStream>(data));
        writer.addEntry(key, streams_.back().get());
        return *streams_.back();
    }
    MemoryInputStream& stream(std::size_t index) { return *streams_.at(index); }

    QByteArray save()
    {
        MemoryOutputStream out;
        writer.save(out);
        return out.bytes;
    }

    // Public so that a test can save to an output stream of its own.
    formats::ZipWriter writer;

private:
    std::vector<std::unique_ptr<MemoryInputStream>> streams_;
};

inline QByteArray pack(const std::vector<Source>& sources, formats::ZipWriterOptions options = {})
{
    Packing packing(std::move(options));
    for (const Source& source : sources) {
        packing.add(source.key, source.data);
    }
    return packing.save();
}

} // namespace ziptest
