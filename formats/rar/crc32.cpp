/*
 * Wraps zlib's CRC-32 for running sums, header checks and table lookups.
 */
#include "formats/rar/crc32.h"

#include <zlib.h>

namespace formats::rar {

void Crc32::update(const std::uint8_t* data, std::size_t size)
{
    // zlib answers a null buffer with its initial value 0, which would wipe the running sum, so
    // empty updates are skipped.
    if (size != 0) {
        value_ = static_cast<std::uint32_t>(crc32_z(value_, data, size));
    }
}

std::uint32_t crc32Of(const std::uint8_t* data, std::size_t size)
{
    Crc32 crc;
    crc.update(data, size);
    return crc.value();
}

std::uint16_t headerCrc16(const std::uint8_t* data, std::size_t size)
{
    return static_cast<std::uint16_t>(crc32Of(data, size) & 0xFFFF);
}

std::uint32_t crcTableEntry(std::uint8_t index)
{
    static const z_crc_t* table = get_crc_table();
    return static_cast<std::uint32_t>(table[index]);
}

} // namespace formats::rar
