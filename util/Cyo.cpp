// Base16, Base32 and Base64 codecs.
#include "util/CyoDecode.h"
#include "util/CyoEncode.h"

#include <cstring>
#include <stdexcept>

namespace
{
    const char* const c_pErrorInvalidParameter = "Invalid parameter";
    const char* const c_pErrorInvalidSize2 = "Invalid source, size is not a multiple of 2";
    const char* const c_pErrorInvalidSize8 = "Invalid source, size is not a multiple of 8";
    const char* const c_pErrorInvalidSize4 = "Invalid source, size is not a multiple of 4";

    const char BASE16_ENCODE_TABLE[] = "0123456789ABCDEF";
    // The padding character sits one past the last digit, at index 32 here and at index 64 in the
    // Base64 table, so the encoders fetch it by index.
    const char BASE32_ENCODE_TABLE[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567=";
    const char BASE64_ENCODE_TABLE[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/=";

    // Reverse tables from ASCII character to digit value, where 0xFF marks a character outside the
    // alphabet. Base16 and Base32 accept both letter cases; in Base64 case carries meaning, so 'A'
    // is 0 and 'a' is 26.
    struct DecodeTables
    {
        uint8_t base16[128];
        uint8_t base32[128];
        uint8_t base64[128];
        DecodeTables()
        {
            memset(base16, 0xFF, sizeof(base16));
            memset(base32, 0xFF, sizeof(base32));
            memset(base64, 0xFF, sizeof(base64));
            for (int i = 0; i < 10; ++i)
                base16['0' + i] = (uint8_t)i;
            for (int i = 0; i < 6; ++i)
            {
                base16['A' + i] = (uint8_t)(10 + i);
                base16['a' + i] = (uint8_t)(10 + i);
            }
            for (int i = 0; i < 26; ++i)
            {
                base32['A' + i] = (uint8_t)i;
                base32['a' + i] = (uint8_t)i;
            }
            for (int i = 0; i < 6; ++i)
                base32['2' + i] = (uint8_t)(26 + i);
            // Padding is stored as 32, and as 64 for Base64. The decoders mask with 0x1F and 0x3F,
            // which turns both into 0, so padding adds only zero bits to a group.
            base32[static_cast<unsigned char>('=')] = 32;
            for (int i = 0; i < 26; ++i)
            {
                base64['A' + i] = (uint8_t)i;
                base64['a' + i] = (uint8_t)(26 + i);
            }
            for (int i = 0; i < 10; ++i)
                base64['0' + i] = (uint8_t)(52 + i);
            base64[static_cast<unsigned char>('+')] = 62;
            base64[static_cast<unsigned char>('/')] = 63;
            base64[static_cast<unsigned char>('=')] = 64;
        }
    };

    // The tables are built on the first call and shared after that. The language makes sure a
    // local static is initialised once, even when threads arrive together.
    const DecodeTables& Tables()
    {
        static const DecodeTables s_tables;
        return s_tables;
    }

    // The tables have 128 entries, so bytes from 128 up must be answered without indexing.
    inline uint8_t Lookup(const uint8_t* table, uint8_t c)
    {
        return c < 128 ? table[c] : 0xFF;
    }

    // Runs before the size is looked at, so a null pointer throws even for zero bytes.
    void CheckPointers(const void* dest, const void* src)
    {
        if (dest == nullptr || src == nullptr)
            throw std::runtime_error(c_pErrorInvalidParameter);
    }
}

//
// encoders
//
uint32_t CyoEncode::Base16EncodeGetLength(uint64_t size)
{
    return (uint32_t)(size * 2);
}

// Writes the high half of each byte first, so 0x4F becomes "4F". No terminator is written, here or
// in the other two encoders, and none is included in their lengths.
uint32_t CyoEncode::Base16Encode(void* dest, const void* src, uint64_t size)
{
    CheckPointers(dest, src);
    const uint8_t* in = static_cast<const uint8_t*>(src);
    char* out = static_cast<char*>(dest);
    for (uint64_t i = 0; i < size; ++i)
    {
        *out++ = BASE16_ENCODE_TABLE[in[i] >> 4];
        *out++ = BASE16_ENCODE_TABLE[in[i] & 0x0F];
    }
    return (uint32_t)(out - static_cast<char*>(dest));
}

// Rounds up to whole groups of five bytes, each giving eight characters: 6 bytes make (6 + 4) / 5
// = 2 groups, so 16 characters.
uint32_t CyoEncode::Base32EncodeGetLength(uint64_t size)
{
    return (uint32_t)((size + 4) / 5 * 8);
}

uint32_t CyoEncode::Base32Encode(void* dest, const void* src, uint64_t size)
{
    CheckPointers(dest, src);
    const uint8_t* in = static_cast<const uint8_t*>(src);
    char* out = static_cast<char*>(dest);
    while (size > 0)
    {
        // The zero fill matters for a short last group: its final data character borrows low bits
        // from bytes that were not supplied.
        uint8_t b[5] = {0, 0, 0, 0, 0};
        size_t n = size < 5 ? (size_t)size : 5;
        memcpy(b, in, n);
        in += n;
        size -= n;
        // Packs the group into 40 bits with the first byte on top, so that eight 5-bit digits can
        // be cut from the top down.
        uint64_t bits = ((uint64_t)b[0] << 32) | ((uint64_t)b[1] << 24) | ((uint64_t)b[2] << 16) | ((uint64_t)b[3] << 8) | b[4];
        // characters that carry data for 1..5 input bytes
        static const int chars[6] = {0, 2, 4, 5, 7, 8};
        // One byte has 8 bits and needs two 5-bit characters; the remaining six places become
        // padding. The byte 0x66 gives the digits 12 and 24, so "MY======".
        int c = chars[n];
        for (int k = 0; k < 8; ++k)
        {
            if (k < c)
                *out++ = BASE32_ENCODE_TABLE[(bits >> (35 - 5 * k)) & 0x1F];
            else
                *out++ = BASE32_ENCODE_TABLE[32];
        }
    }
    return (uint32_t)(out - static_cast<char*>(dest));
}

// Rounds up to whole groups of three bytes, each giving four characters: 4 bytes make 2 groups, so
// 8 characters.
uint32_t CyoEncode::Base64EncodeGetLength(uint64_t size)
{
    return (uint32_t)((size + 2) / 3 * 4);
}

uint32_t CyoEncode::Base64Encode(void* dest, const void* src, uint64_t size)
{
    CheckPointers(dest, src);
    const uint8_t* in = static_cast<const uint8_t*>(src);
    char* out = static_cast<char*>(dest);
    while (size >= 3)
    {
        uint32_t bits = ((uint32_t)in[0] << 16) | ((uint32_t)in[1] << 8) | in[2];
        *out++ = BASE64_ENCODE_TABLE[(bits >> 18) & 0x3F];
        *out++ = BASE64_ENCODE_TABLE[(bits >> 12) & 0x3F];
        *out++ = BASE64_ENCODE_TABLE[(bits >> 6) & 0x3F];
        *out++ = BASE64_ENCODE_TABLE[bits & 0x3F];
        in += 3;
        size -= 3;
    }
    // One or two bytes are left over. A single 0x4D gives the digits 19 and 16, then two padding
    // characters: "TQ==". With two bytes the third place holds data and only the last is padding.
    if (size > 0)
    {
        uint32_t bits = (uint32_t)in[0] << 16;
        if (size == 2)
            bits |= (uint32_t)in[1] << 8;
        *out++ = BASE64_ENCODE_TABLE[(bits >> 18) & 0x3F];
        *out++ = BASE64_ENCODE_TABLE[(bits >> 12) & 0x3F];
        *out++ = size == 2 ? BASE64_ENCODE_TABLE[(bits >> 6) & 0x3F] : BASE64_ENCODE_TABLE[64];
        *out++ = BASE64_ENCODE_TABLE[64];
    }
    return (uint32_t)(out - static_cast<char*>(dest));
}

namespace KelmEngine
{
    // Writes the same hex digits as Base16Encode but sizes the string itself. The resize comes
    // before src is read, so src must not point into dest.
    void SimpleEncode(std::string& dest, const char* src, size_t size)
    {
        static const char hex[] = "0123456789ABCDEF";
        dest.resize(size * 2);
        for (size_t i = 0; i < size; ++i)
        {
            // Plain char may be signed; without the cast a byte from 0x80 up could shift to a
            // negative table index.
            unsigned char c = (unsigned char)src[i];
            dest[2 * i] = hex[c >> 4];
            dest[2 * i + 1] = hex[c & 0x0F];
        }
    }
}

//
// decoders
//
uint32_t CyoDecode::Base16DecodeGetLength(uint64_t size)
{
    if (size % 2 != 0)
        throw std::runtime_error(c_pErrorInvalidSize2);
    return (uint32_t)(size / 2);
}

// Each pair of characters makes one byte, the first being the high half: "4F" gives (4 << 4) | 15
// = 0x4F. An odd size throws before anything is written.
uint32_t CyoDecode::Base16Decode(void* dest, const void* src, uint64_t size)
{
    CheckPointers(dest, src);
    if (size % 2 != 0)
        throw std::runtime_error(c_pErrorInvalidSize2);
    const uint8_t* in = static_cast<const uint8_t*>(src);
    uint8_t* out = static_cast<uint8_t*>(dest);
    const uint8_t* table = Tables().base16;
    for (uint64_t i = 0; i < size; i += 2)
        *out++ = (uint8_t)(((Lookup(table, in[i]) & 0x0F) << 4) | Lookup(table, in[i + 1]));
    return (uint32_t)(size / 2);
}

// This is the buffer size, with padding counted as data. "MY======" gives 5 here, while
// Base32Decode returns 1 for it.
uint32_t CyoDecode::Base32DecodeGetLength(uint64_t size)
{
    if (size % 8 != 0)
        throw std::runtime_error(c_pErrorInvalidSize8);
    return (uint32_t)(size / 8 * 5);
}

// Five bytes are written for each group even when it is padded, so dest needs the full
// Base32DecodeGetLength size. The return value tells how many of them are data.
uint32_t CyoDecode::Base32Decode(void* dest, const void* src, uint64_t size)
{
    CheckPointers(dest, src);
    if (size % 8 != 0)
        throw std::runtime_error(c_pErrorInvalidSize8);
    const uint8_t* in = static_cast<const uint8_t*>(src);
    uint8_t* out = static_cast<uint8_t*>(dest);
    const uint8_t* table = Tables().base32;
    uint32_t count = 0;
    for (uint64_t g = 0; g < size; g += 8, in += 8)
    {
        uint64_t bits = 0;
        for (int k = 0; k < 8; ++k)
            bits = (bits << 5) | (Lookup(table, in[k]) & 0x1F);
        // The eight digits fill 40 bits; the shifts 32, 24, 16, 8 and 0 take the bytes out in
        // their original order.
        for (int k = 0; k < 5; ++k)
            *out++ = (uint8_t)(bits >> (32 - 8 * k));
        // Four, three, two or one data bytes use seven, five, four or two characters, so padding
        // starts at index 7, 5, 4 or 2. Just those places are tested, from the end inwards;
        // "MY======" passes all four tests and counts 1.
        uint32_t n = 5;
        if (in[7] == '=')
        {
            n = 4;
            if (in[5] == '=')
            {
                n = 3;
                if (in[4] == '=')
                {
                    n = 2;
                    if (in[2] == '=')
                        n = 1;
                }
            }
        }
        count += n;
    }
    return count;
}

uint32_t CyoDecode::Base64DecodeGetLength(uint64_t size)
{
    if (size % 4 != 0)
        throw std::runtime_error(c_pErrorInvalidSize4);
    return (uint32_t)(size / 4 * 3);
}

// As in the Base32 decoder, a padded group is still written in full, here as three bytes, so size
// dest with Base64DecodeGetLength and use the return value as the data length.
uint32_t CyoDecode::Base64Decode(void* dest, const void* src, uint64_t size)
{
    CheckPointers(dest, src);
    if (size % 4 != 0)
        throw std::runtime_error(c_pErrorInvalidSize4);
    const uint8_t* in = static_cast<const uint8_t*>(src);
    uint8_t* out = static_cast<uint8_t*>(dest);
    const uint8_t* table = Tables().base64;
    uint32_t count = 0;
    for (uint64_t g = 0; g < size; g += 4, in += 4)
    {
        uint32_t bits = 0;
        for (int k = 0; k < 4; ++k)
            bits = (bits << 6) | (Lookup(table, in[k]) & 0x3F);
        *out++ = (uint8_t)(bits >> 16);
        *out++ = (uint8_t)(bits >> 8);
        *out++ = (uint8_t)bits;
        // "TQ==" gives the bits 0x4D0000: the first byte is 0x4D, and two padding characters
        // reduce the count to 1. A single one leaves 2.
        uint32_t n = 3;
        if (in[3] == '=')
            n = (in[2] == '=') ? 1 : 2;
        count += n;
    }
    return count;
}
