// The two CRCs of the appliance's cksum tool: the Ethernet/zlib CRC-32 of
// "-o 3" and the POSIX cksum CRC of the plain call.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vexasim {

// Reflected polynomial 0xEDB88320, all-ones start and end; `crc` continues
// an earlier result.
inline uint32_t Crc32Ethernet(const void *data, std::size_t size, uint32_t crc = 0)
{
    const auto *p = static_cast<const uint8_t *>(data);
    crc = ~crc;
    for (std::size_t i = 0; i < size; ++i) {
        crc ^= p[i];
        for (int k = 0; k < 8; ++k) {
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
    }
    return ~crc;
}

// The POSIX cksum CRC, fed byte by byte (then the length, least significant
// byte first, and complemented by CksumPosixEnd).
inline uint32_t CksumPosixUpdate(uint32_t crc, const void *data, std::size_t size)
{
    const auto *p = static_cast<const uint8_t *>(data);
    for (std::size_t i = 0; i < size; ++i) {
        crc ^= static_cast<uint32_t>(p[i]) << 24;
        for (int k = 0; k < 8; ++k) {
            crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
        }
    }
    return crc;
}

inline uint32_t CksumPosixEnd(uint32_t crc, uint64_t length)
{
    for (; length != 0; length >>= 8) {
        const uint8_t byte = static_cast<uint8_t>(length & 0xFF);
        crc = CksumPosixUpdate(crc, &byte, 1);
    }
    return ~crc;
}

} // namespace vexasim
