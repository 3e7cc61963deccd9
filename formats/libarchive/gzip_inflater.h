#pragma once

#include "platform/storage/streams.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

struct inflate_state;

namespace formats::libarchive {

// The content of the gzip members from byte `base`, inflated with ISA-L.
// Every member's header is checked (magic, method, flags, header CRC) and
// every trailer's CRC-32 and length; a member follows another only where its
// magic and method do, other trailing bytes are ignored as gunzip ignores
// zero padding. Damage and a file cut short throw formats::Error.
class GzipInflater {
public:
    GzipInflater(storage::InputStream& stream, std::uint64_t base);
    GzipInflater(const GzipInflater&) = delete;
    GzipInflater& operator=(const GzipInflater&) = delete;
    ~GzipInflater();

    // Up to `size` bytes of content into `out`; 0 only at the end, once every
    // member has been checked.
    std::size_t read(unsigned char* out, std::size_t size);

private:
    bool fill(std::size_t want);
    unsigned char takeByte();
    void skip(std::size_t count, std::uint32_t& headerCrc);
    void readHeader();
    bool memberFollows();

    storage::InputStream& stream_;
    std::unique_ptr<inflate_state> state_;
    std::vector<unsigned char> in_;
    std::size_t begin_ = 0; // unread input is in_[begin_, end_)
    std::size_t end_ = 0;
    bool inMember_ = false;
    bool done_ = false;
};

} // namespace formats::libarchive
