/*
 * Compresses one block at a time into raw Deflate data with a zlib state that is set up once and
 * reset for every block. compress() resets, loads the dictionary, then loops over deflate, growing
 * the output as needed and trimming it at the end. Each call changes stream_, so one object can
 * serve only one block at a time.
 */
#include "formats/zip/block_deflater.h"

#include "formats/error.h"

#include <algorithm>
#include <limits>
#include <string>

namespace formats::zip {

namespace {

// The negative sign makes zlib omit its header and checksum; 15 selects the 32 KiB window.
constexpr int kRawWindowBits = -15;
constexpr int kMemLevel = 8;

[[noreturn]] void fail(const char* what, int code)
{
    throw Error(std::string("cannot compress: ") + what + " (zlib " + std::to_string(code) + ")");
}

} // namespace

BlockDeflater::BlockDeflater(int level)
{
    const int rc = deflateInit2(&stream_, level, Z_DEFLATED, kRawWindowBits, kMemLevel, Z_DEFAULT_STRATEGY);
    if (rc != Z_OK) {
        fail("the compressor cannot start", rc);
    }
}

BlockDeflater::~BlockDeflater()
{
    deflateEnd(&stream_);
}

void BlockDeflater::compress(const unsigned char* input, std::size_t size, const unsigned char* dictionary,
                             std::size_t dictionarySize, bool lastBlock, RawBytes& out)
{
    static_assert(sizeof(uInt) >= 4);
    if (size > std::numeric_limits<uInt>::max() || dictionarySize > std::numeric_limits<uInt>::max()) {
        throw Error("cannot compress: block too large");
    }
    // Drops the previous block's history but keeps the level. It has to precede the dictionary,
    // which it would otherwise discard.
    int rc = deflateReset(&stream_);
    if (rc != Z_OK) {
        fail("the compressor cannot restart", rc);
    }
    if (dictionarySize > 0) {
        rc = deflateSetDictionary(&stream_, dictionary, static_cast<uInt>(dictionarySize));
        if (rc != Z_OK) {
            fail("the compressor refused the preceding data", rc);
        }
    }
    // Enough for the whole block in one call almost always; the loop grows it
    // for the few bytes a sync flush adds beyond the bound.
    out.fit(deflateBound(&stream_, static_cast<uLong>(size)) + 16);
    stream_.next_in = const_cast<unsigned char*>(input);
    stream_.avail_in = static_cast<uInt>(size);
    std::size_t produced = 0;
    const int flush = lastBlock ? Z_FINISH : Z_SYNC_FLUSH;
    for (;;) {
        if (produced == out.size()) {
            // The constant lets even an empty buffer grow; 1000 bytes become 1564.
            out.resize(out.size() + out.size() / 2 + 64);
        }
        const std::size_t room = std::min<std::size_t>(out.size() - produced, std::numeric_limits<uInt>::max());
        stream_.next_out = out.data() + produced;
        stream_.avail_out = static_cast<uInt>(room);
        rc = deflate(&stream_, flush);
        produced += room - stream_.avail_out;
        if (rc == Z_STREAM_END) {
            break;
        }
        // Z_BUF_ERROR only means that no progress was possible, as when a sync flush exactly
        // filled the output and the extra round finds nothing left. The test below then ends the
        // loop.
        if (rc != Z_OK && rc != Z_BUF_ERROR) {
            fail("the compressor failed", rc);
        }
        // A sync flush is complete once zlib leaves output room unused.
        if (!lastBlock && stream_.avail_in == 0 && stream_.avail_out > 0) {
            break;
        }
    }
    out.resize(produced);
}

} // namespace formats::zip
