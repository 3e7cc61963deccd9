#pragma once

// Where an entry's unpacked bytes go: the caller's stream (or nowhere, while
// a solid archive is decoded up to the wanted entry), with the running CRC-32,
// the byte count, the cap at the declared size and the progress events.

#include "formats/rar/crc32.h"
#include "formats/rar/decoder.h"

#include "platform/storage/streams.h"

#include <cstdint>
#include <functional>
#include <string>

namespace formats::rar {

class EntrySink final : public UnpackedOutput {
public:
    using Progress = std::function<void(std::int64_t bytes)>;

    // out may be null (output discarded); progress may be empty.
    EntrySink(storage::OutputStream* out, std::uint64_t declaredSize, std::string entryName, Progress progress);

    // Throws formats::Error when the output would pass the declared size.
    void write(const std::uint8_t* data, std::size_t size) override;

    std::uint64_t written() const { return written_; }
    std::uint32_t crc() const { return crc_.value(); }
    // Raises the last progress event.
    void finish();

private:
    storage::OutputStream* out_;
    std::uint64_t declared_;
    std::string name_;
    Progress progress_;
    Crc32 crc_;
    std::uint64_t written_ = 0;
    std::uint64_t reported_ = 0;
};

} // namespace formats::rar
