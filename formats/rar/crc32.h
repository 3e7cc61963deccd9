#pragma once

// CRC-32 as RAR uses it (zlib's polynomial and conventions).

#include <cstddef>
#include <cstdint>

namespace formats::rar {

class Crc32 {
public:
    void update(const std::uint8_t* data, std::size_t size);
    std::uint32_t value() const { return value_; }

private:
    std::uint32_t value_ = 0;
};

std::uint32_t crc32Of(const std::uint8_t* data, std::size_t size);

// Block header check value: the low 16 bits of the CRC-32.
std::uint16_t headerCrc16(const std::uint8_t* data, std::size_t size);

// One entry of the byte-wise CRC table (no pre- or post-inversion); the old
// ciphers are built on it.
std::uint32_t crcTableEntry(std::uint8_t index);

} // namespace formats::rar
