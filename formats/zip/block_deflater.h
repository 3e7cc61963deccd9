#pragma once

#include "formats/zip/raw_bytes.h"

#include <zlib.h>

#include <cstddef>

namespace formats::zip {

// One raw Deflate stream state, reused block after block. A block is
// compressed on its own, primed with the up to 32 KiB that precede it in the
// same entry, so that blocks compressed anywhere and in any order concatenate
// into one valid Deflate stream: every block but an entry's last ends on a
// sync flush (byte-aligned, not final), the last one ends the stream.
class BlockDeflater {
public:
    // Throws formats::Error when zlib cannot set up the stream.
    explicit BlockDeflater(int level);
    ~BlockDeflater();
    BlockDeflater(const BlockDeflater&) = delete;
    BlockDeflater& operator=(const BlockDeflater&) = delete;

    // Replaces out with the compressed block. Throws formats::Error when zlib
    // fails (only for lack of memory in practice).
    void compress(const unsigned char* input, std::size_t size, const unsigned char* dictionary,
                  std::size_t dictionarySize, bool lastBlock, RawBytes& out);

private:
    z_stream stream_ {};
};

} // namespace formats::zip
