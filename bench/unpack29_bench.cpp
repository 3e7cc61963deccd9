// Decode throughput of the RAR 2.9-4.x decompressor against libarchive's RAR
// reader on the large entries of the shared samples (output discarded).
//
// usage: unpack29_bench [RAR_FIXTURES_DIR] [--runs N]

#include "formats/error.h"
#include "formats/rar/decoder.h"

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// One compressed entry held in memory: the packed bytes plus the three header values that the
// decoder needs.
struct Entry {
    std::vector<std::uint8_t> packed;
    std::uint64_t unpackedSize = 0;
    int version = 0;
    std::size_t window = 0;
};

// Reads up to four bytes as a little-endian number, going from the last byte down: 34 12 with
// bytes = 2 gives 0x12, then 0x1234. at() throws when the range leaves the buffer, so a cut-off
// header ends as a skipped sample in main.
std::uint32_t le(const std::vector<std::uint8_t>& d, std::size_t at, int bytes)
{
    std::uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) {
        v = (v << 8) | d.at(at + static_cast<std::size_t>(i));
    }
    return v;
}

// The first compressed file entry of an unencrypted single-volume archive.
Entry firstEntry(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    const std::vector<std::uint8_t> d((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    static const std::uint8_t marker[] = {0x52, 0x61, 0x72, 0x21, 0x1A, 0x07, 0x00};
    auto it = std::search(d.begin(), d.end(), std::begin(marker), std::end(marker));
    // Headers are walked from the marker onwards, so data in front of it is passed over. When the
    // marker is not found, pos equals the size, the loop does not start and the function throws.
    std::size_t pos = static_cast<std::size_t>(it - d.begin());
    while (pos + 7 <= d.size()) {
        const int type = d[pos + 2];
        const std::uint32_t flags = le(d, pos + 3, 2);
        const std::uint32_t headSize = le(d, pos + 5, 2);
        // Bytes that follow the header and are not counted in headSize. Without flag 0x8000 there
        // are none, and the next header starts right after this one.
        std::uint64_t add = (flags & 0x8000) ? le(d, pos + 7, 4) : 0;
        // Takes the first 0x74 block that is not a directory (all three 0x00E0 bits set) and whose
        // method byte is not 0x30, which marks stored data with nothing to decompress.
        if (type == 0x74 && (flags & 0x00E0) != 0x00E0 && d.at(pos + 25) != 0x30) {
            Entry e;
            std::uint64_t packSize = le(d, pos + 7, 4);
            e.unpackedSize = le(d, pos + 11, 4);
            // With flag 0x0100 the header carries the upper halves of both sizes, so a low part of
            // 0 and a high part of 1 make 4294967296 bytes.
            if (flags & 0x0100) {
                packSize |= std::uint64_t{le(d, pos + 32, 4)} << 32;
                e.unpackedSize |= std::uint64_t{le(d, pos + 36, 4)} << 32;
            }
            e.version = d.at(pos + 24);
            // The three flag bits are a power-of-two exponent over 64 KiB: flags 0x0040 give 2, so
            // the window is 0x10000 << 2 = 256 KiB. The value 7 cannot occur here, since it means
            // a directory and was excluded above.
            e.window = std::size_t{0x10000} << ((flags & 0x00E0) >> 5);
            const auto from = d.begin() + static_cast<std::ptrdiff_t>(pos + headSize);
            e.packed.assign(from, from + static_cast<std::ptrdiff_t>(packSize));
            return e;
        }
        // An entry passed over has its packed data behind the header, so that size must be added
        // or the next step would land inside the data.
        if (type == 0x74) {
            add = le(d, pos + 7, 4);
        }
        pos += headSize + add;
    }
    throw std::runtime_error("no compressed entry in " + path);
}

// Feeds the decoder from memory, so no disk access falls into the measured time. It keeps a
// reference, and the vector must outlive it.
class Input : public formats::rar::PackedInput {
public:
    explicit Input(const std::vector<std::uint8_t>& data)
        : data_(data)
    {
    }
    std::size_t read(std::uint8_t* buffer, std::size_t size) override
    {
        // Hands out what is left when less than size remains, and 0 once the data is used up.
        const std::size_t n = std::min(size, data_.size() - at_);
        std::memcpy(buffer, data_.data() + at_, n);
        at_ += n;
        return n;
    }

private:
    const std::vector<std::uint8_t>& data_;
    std::size_t at_ = 0;
};

class Discard : public formats::rar::UnpackedOutput {
public:
    void write(const std::uint8_t* data, std::size_t size) override
    {
        total += size;
        // The size test keeps data[size - 1] from being evaluated for an empty chunk.
        last ^= size ? data[size - 1] : 0;
    }
    std::uint64_t total = 0;
    std::uint8_t last = 0;
};

double seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Best of runs; negative when decoding failed.
double ours(const Entry& e, int runs, std::string& note)
{
    double best = 1e30;
    for (int i = 0; i < runs; ++i) {
        // Decoder, input and output are new in each run, since a used Input is already at its end.
        // They are built before the clock starts, so setup is not measured.
        auto decoder = formats::rar::makeDecoder(e.version, e.window);
        Input in(e.packed);
        Discard out;
        const auto start = std::chrono::steady_clock::now();
        try {
            decoder->decode(in, e.unpackedSize, out, false);
        } catch (const formats::Error& error) {
            note = error.what();
            return -1;
        }
        best = std::min(best, seconds(start));
    }
    return best;
}

// Times libarchive on the first entry of the same archive and keeps the best run. The clock also
// covers opening the file and reading its header, while ours() starts with the packed bytes in
// memory.
double theirs(const std::string& path, int runs, std::string& note)
{
    double best = 1e30;
    std::vector<char> buffer(1 << 20);
    for (int i = 0; i < runs; ++i) {
        archive* a = archive_read_new();
        archive_read_support_format_rar(a);
        const auto start = std::chrono::steady_clock::now();
        archive_entry* entry = nullptr;
        if (archive_read_open_filename(a, path.c_str(), 1 << 16) != ARCHIVE_OK
            || archive_read_next_header(a, &entry) != ARCHIVE_OK) {
            // archive_error_string may return null, which must not reach std::string. The text
            // belongs to the archive, so it is copied before the free.
            note = archive_error_string(a) ? archive_error_string(a) : "cannot open";
            archive_read_free(a);
            return -1;
        }
        la_ssize_t n;
        while ((n = archive_read_data(a, buffer.data(), buffer.size())) > 0) {
        }
        if (n < 0) {
            note = archive_error_string(a) ? archive_error_string(a) : "read error";
        }
        best = std::min(best, seconds(start));
        archive_read_free(a);
    }
    return best;
}

} // namespace

int main(int argc, char** argv)
{
    std::string dir = VELMOR_FIXTURES_DIR "/rar";
    int runs = 3;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc) {
            // At least one run is needed, or the best time would keep its start value of 1e30.
            // Text that is not a number becomes 0 in atoi and so 1 here.
            runs = std::max(1, std::atoi(argv[++i]));
        } else {
            dir = argv[i];
        }
    }
    const char* samples[][2] = {
        {"la-multi-lzss", "plain/test_read_format_rar_multi_lzss_blocks.rar"},
        {"la-ppmd-lzss", "plain/test_read_format_rar_ppmd_lzss_conversion.rar"},
        {"la-filter", "plain/test_read_format_rar_filter.rar"},
    };
    std::printf("%-14s %10s %9s %9s %12s %9s %9s  %s\n", "sample", "MB", "ours s", "MB/s", "libarchive s", "MB/s", "ratio",
                "notes");
    for (const auto& sample : samples) {
        const std::string path = dir + "/" + sample[1];
        Entry e;
        try {
            // A file that cannot be opened reads as empty, finds no marker and throws, so its row
            // says "skipped" and the other samples still run.
            e = firstEntry(path);
        } catch (const std::exception& error) {
            std::printf("%-14s skipped: %s\n", sample[0], error.what());
            continue;
        }
        const double mb = static_cast<double>(e.unpackedSize) / 1e6;
        std::string ourNote;
        std::string theirNote;
        const double t1 = ours(e, runs, ourNote);
        const double t2 = theirs(path, runs, theirNote);
        std::string notes;
        if (!ourNote.empty()) {
            notes += "ours: " + ourNote + "; ";
        }
        if (!theirNote.empty()) {
            notes += "libarchive: " + theirNote;
        }
        // MB means 10^6 bytes: 50 MB in 0.25 s prints 200 MB/s. The ratio is our time over
        // libarchive's, so below 1 we are faster. A time of -1 marks a failure, and the figures
        // derived from it are printed as 0.
        std::printf("%-14s %10.1f %9.3f %9.0f %12.3f %9.0f %9.2f  %s\n", sample[0], mb, t1, t1 > 0 ? mb / t1 : 0.0, t2,
                    t2 > 0 ? mb / t2 : 0.0, t1 > 0 && t2 > 0 ? t1 / t2 : 0.0, notes.c_str());
    }
    return 0;
}
