#pragma once

#include <cstdint>

/** Base16, Base32 and Base64 decoders (RFC 4648) over caller buffers. The
* destination needs the full DecodeGetLength room; the result is the number of
* meaningful bytes (padding removed). Bad calls throw std::runtime_error;
* characters outside the alphabet are not reported. */
class CyoDecode
{
public:
    static uint32_t Base16DecodeGetLength(uint64_t size);
    static uint32_t Base16Decode(void* dest, const void* src, uint64_t size);
    static uint32_t Base32DecodeGetLength(uint64_t size);
    static uint32_t Base32Decode(void* dest, const void* src, uint64_t size);
    static uint32_t Base64DecodeGetLength(uint64_t size);
    static uint32_t Base64Decode(void* dest, const void* src, uint64_t size);
};
