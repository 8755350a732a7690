#pragma once

#include <cstdint>
#include <string>

/** Base16, Base32 and Base64 encoders (RFC 4648) over caller buffers. The
* text is written without a terminating zero. Null pointers throw
* std::runtime_error("Invalid parameter"). */
class CyoEncode
{
public:
    static uint32_t Base16EncodeGetLength(uint64_t size);
    static uint32_t Base16Encode(void* dest, const void* src, uint64_t size);
    static uint32_t Base32EncodeGetLength(uint64_t size);
    static uint32_t Base32Encode(void* dest, const void* src, uint64_t size);
    static uint32_t Base64EncodeGetLength(uint64_t size);
    static uint32_t Base64Encode(void* dest, const void* src, uint64_t size);
};

namespace KelmEngine
{
    /** Fills dest with two upper-case hexadecimal digits per byte. */
    void SimpleEncode(std::string& dest, const char* src, size_t size);
}
