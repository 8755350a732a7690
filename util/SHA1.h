#pragma once

#include <cstdint>

/** SHA-1 (RFC 3174) with that document's interface. */
enum
{
    shaSuccess = 0,
    shaNull = 1,        // null argument, or a message longer than 2^64 bits
    shaInputTooLong = 2,
    shaStateError = 3   // input after the digest was taken
};

enum { SHA1HashSize = 20 };

struct SHA1Context
{
    uint32_t Intermediate_Hash[SHA1HashSize / 4];
    uint32_t Length_Low;
    uint32_t Length_High;
    int16_t Message_Block_Index;
    uint8_t Message_Block[64];
    int Computed;
    int Corrupted;
};

int SHA1Reset(SHA1Context* context);
int SHA1Input(SHA1Context* context, const uint8_t* message_array, unsigned int length);
int SHA1Result(SHA1Context* context, uint8_t Message_Digest[SHA1HashSize]);
void SHA1PadMessage(SHA1Context* context);
void SHA1ProcessMessageBlock(SHA1Context* context);
/** 40 lower-case hexadecimal characters and a zero into output (41 bytes). */
void SHA1ConvertMessageToString(const uint8_t Message_Digest[SHA1HashSize], char* output);
