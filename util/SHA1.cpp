/*
 * Computes a SHA-1 digest over input that may arrive in pieces. A context must be reset first,
 * then fed any number of times, then asked for its result. Input collects in a 64-byte block, and
 * each full block is folded into the five hash words. Taking the result pads and processes the
 * last block, after which the context refuses input until it is reset.
 */
#include "util/SHA1.h"

namespace
{
    // bits must be 1 to 31, since a shift by 32 is undefined. Rotating 0x80000001 by 1 gives 3.
    inline uint32_t CircularShift(int bits, uint32_t word)
    {
        return (word << bits) | (word >> (32 - bits));
    }
}

int SHA1Reset(SHA1Context* context)
{
    if (!context)
        return shaNull;
    context->Length_Low = 0;
    context->Length_High = 0;
    context->Message_Block_Index = 0;
    context->Intermediate_Hash[0] = 0x67452301;
    context->Intermediate_Hash[1] = 0xEFCDAB89;
    context->Intermediate_Hash[2] = 0x98BADCFE;
    context->Intermediate_Hash[3] = 0x10325476;
    context->Intermediate_Hash[4] = 0xC3D2E1F0;
    context->Computed = 0;
    context->Corrupted = 0;
    return shaSuccess;
}

int SHA1Result(SHA1Context* context, uint8_t Message_Digest[SHA1HashSize])
{
    if (!context || !Message_Digest)
        return shaNull;
    if (context->Corrupted)
        return context->Corrupted;
    // Padding changes the hash words, so it runs just once; later calls return the same digest
    // again.
    if (!context->Computed)
    {
        SHA1PadMessage(context);
        for (int i = 0; i < 64; ++i)
            context->Message_Block[i] = 0; // clear possibly sensitive data
        context->Length_Low = 0;
        context->Length_High = 0;
        context->Computed = 1;
    }
    // Writes each word high byte first, whatever the machine's byte order: i = 5 takes word 1
    // shifted right by 16.
    for (int i = 0; i < SHA1HashSize; ++i)
        Message_Digest[i] = (uint8_t)(context->Intermediate_Hash[i >> 2] >> 8 * (3 - (i & 0x03)));
    return shaSuccess;
}

int SHA1Input(SHA1Context* context, const uint8_t* message_array, unsigned int length)
{
    // Tested before the pointers, so an empty piece succeeds even with a null array.
    if (!length)
        return shaSuccess;
    if (!context || !message_array)
        return shaNull;
    if (context->Computed)
    {
        // The error is kept in the context, so later SHA1Result calls fail too until a reset.
        context->Corrupted = shaStateError;
        return shaStateError;
    }
    if (context->Corrupted)
        return context->Corrupted;
    while (length-- && !context->Corrupted)
    {
        context->Message_Block[context->Message_Block_Index++] = (*message_array & 0xFF);
        context->Length_Low += 8;
        // The length is counted in bits over two words. Low wraps to 0 after 2^32 bits (512 MiB)
        // and carries into high; if high wraps as well, the context is marked corrupted.
        if (context->Length_Low == 0)
        {
            context->Length_High++;
            if (context->Length_High == 0)
                context->Corrupted = shaNull; // message is too long
        }
        // A full block must be processed at once: that sets the index back to 0, and the next byte
        // would otherwise land past the block.
        if (context->Message_Block_Index == 64)
            SHA1ProcessMessageBlock(context);
        message_array++;
    }
    return shaSuccess;
}

// Needs all 64 bytes of the block filled; both the input and the padding code rely on it resetting
// the index.
void SHA1ProcessMessageBlock(SHA1Context* context)
{
    const uint32_t K[] = {0x5A827999, 0x6ED9EBA1, 0x8F1BBCDC, 0xCA62C1D6};
    uint32_t W[80];
    for (int t = 0; t < 16; ++t)
    {
        W[t] = (uint32_t)context->Message_Block[t * 4] << 24;
        W[t] |= (uint32_t)context->Message_Block[t * 4 + 1] << 16;
        W[t] |= (uint32_t)context->Message_Block[t * 4 + 2] << 8;
        W[t] |= (uint32_t)context->Message_Block[t * 4 + 3];
    }
    // Stretches the 16 message words to 80, each built from earlier ones, so t must ascend.
    for (int t = 16; t < 80; ++t)
        W[t] = CircularShift(1, W[t - 3] ^ W[t - 8] ^ W[t - 14] ^ W[t - 16]);

    uint32_t A = context->Intermediate_Hash[0];
    uint32_t B = context->Intermediate_Hash[1];
    uint32_t C = context->Intermediate_Hash[2];
    uint32_t D = context->Intermediate_Hash[3];
    uint32_t E = context->Intermediate_Hash[4];
    uint32_t temp;

    for (int t = 0; t < 20; ++t)
    {
        // Each bit of B selects the bit of C (1) or D (0).
        temp = CircularShift(5, A) + ((B & C) | ((~B) & D)) + E + W[t] + K[0];
        E = D; D = C; C = CircularShift(30, B); B = A; A = temp;
    }
    for (int t = 20; t < 40; ++t)
    {
        temp = CircularShift(5, A) + (B ^ C ^ D) + E + W[t] + K[1];
        E = D; D = C; C = CircularShift(30, B); B = A; A = temp;
    }
    for (int t = 40; t < 60; ++t)
    {
        // Each result bit is the majority of the bits in B, C and D.
        temp = CircularShift(5, A) + ((B & C) | (B & D) | (C & D)) + E + W[t] + K[2];
        E = D; D = C; C = CircularShift(30, B); B = A; A = temp;
    }
    for (int t = 60; t < 80; ++t)
    {
        temp = CircularShift(5, A) + (B ^ C ^ D) + E + W[t] + K[3];
        E = D; D = C; C = CircularShift(30, B); B = A; A = temp;
    }

    // Adding to the previous words, modulo 2^32, chains this block to those before it.
    context->Intermediate_Hash[0] += A;
    context->Intermediate_Hash[1] += B;
    context->Intermediate_Hash[2] += C;
    context->Intermediate_Hash[3] += D;
    context->Intermediate_Hash[4] += E;
    context->Message_Block_Index = 0;
}

void SHA1PadMessage(SHA1Context* context)
{
    // The 0x80 marker and 8 length bytes need 9 bytes, so they fit only up to index 55. For "abc"
    // the marker goes to byte 3, zeros to 4..55 and the bit length 24 to byte 63. From index 56 an
    // additional block is needed.
    if (context->Message_Block_Index > 55)
    {
        context->Message_Block[context->Message_Block_Index++] = 0x80;
        while (context->Message_Block_Index < 64)
            context->Message_Block[context->Message_Block_Index++] = 0;
        SHA1ProcessMessageBlock(context);
        // Processing reset the index to 0, so this zeroes bytes 0 to 55 of the second block.
        while (context->Message_Block_Index < 56)
            context->Message_Block[context->Message_Block_Index++] = 0;
    }
    else
    {
        context->Message_Block[context->Message_Block_Index++] = 0x80;
        while (context->Message_Block_Index < 56)
            context->Message_Block[context->Message_Block_Index++] = 0;
    }
    context->Message_Block[56] = (uint8_t)(context->Length_High >> 24);
    context->Message_Block[57] = (uint8_t)(context->Length_High >> 16);
    context->Message_Block[58] = (uint8_t)(context->Length_High >> 8);
    context->Message_Block[59] = (uint8_t)(context->Length_High);
    context->Message_Block[60] = (uint8_t)(context->Length_Low >> 24);
    context->Message_Block[61] = (uint8_t)(context->Length_Low >> 16);
    context->Message_Block[62] = (uint8_t)(context->Length_Low >> 8);
    context->Message_Block[63] = (uint8_t)(context->Length_Low);
    SHA1ProcessMessageBlock(context);
}

void SHA1ConvertMessageToString(const uint8_t Message_Digest[SHA1HashSize], char* output)
{
    static const char hex[] = "0123456789abcdef";
    for (int i = 0; i < SHA1HashSize; ++i)
    {
        output[2 * i] = hex[Message_Digest[i] >> 4];
        output[2 * i + 1] = hex[Message_Digest[i] & 0x0F];
    }
    output[2 * SHA1HashSize] = '\0';
}
