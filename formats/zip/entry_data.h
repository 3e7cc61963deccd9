#pragma once

#include "formats/zip/byte_source.h"
#include "platform/storage/streams.h"

#include <cstdint>

namespace formats::zip {

// The `size` bytes of an entry's raw data at `offset` in the archive file:
// the first link of its read chain. Throws formats::Error when the file ends
// before them.
class EntryData final : public ByteSource {
public:
    EntryData(storage::InputStream& stream, std::uint64_t offset, std::uint64_t size);
    std::size_t read(unsigned char* out, std::size_t size) override;

private:
    storage::InputStream& stream_;
    std::uint64_t next_;
    std::uint64_t left_;
};

} // namespace formats::zip
