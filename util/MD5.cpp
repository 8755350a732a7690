/*
 * Turns a byte stream into an MD5 digest, one 64-byte block at a time. feed() gathers bytes in
 * m_buffer and passes each full block to transform(), which mixes it into the four words of
 * m_state, while m_count keeps the length in bits. finalize() sends the padding and that length
 * through feed() as ordinary input, which leaves the digest in m_state. binary() and hex()
 * finalize first, so a caller may ask for either straight after the last piece; init() starts a
 * new message.
 */
#include "util/MD5.h"

#include <cstring>

namespace KelmEngine
{
    namespace
    {
        inline uint32_t F(uint32_t x, uint32_t y, uint32_t z) { return (x & y) | (~x & z); }
        inline uint32_t G(uint32_t x, uint32_t y, uint32_t z) { return (x & z) | (y & ~z); }
        inline uint32_t H(uint32_t x, uint32_t y, uint32_t z) { return x ^ y ^ z; }
        inline uint32_t I(uint32_t x, uint32_t y, uint32_t z) { return y ^ (x | ~z); }
        // n must stay within 1 to 31, since a shift by 32 is undefined; the steps below use 4 to
        // 23.
        inline uint32_t rotl(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

        template <uint32_t (*Fn)(uint32_t, uint32_t, uint32_t)>
        inline void Step(uint32_t& a, uint32_t b, uint32_t c, uint32_t d, uint32_t x, int s, uint32_t ac)
        {
            a = rotl(a + Fn(b, c, d) + x + ac, s) + b;
        }

        // Writes words low byte first whatever the host's byte order: 0x67452301 becomes 01 23 45
        // 67. len counts bytes and must be a multiple of four.
        void Encode(unsigned char* out, const uint32_t* in, size_t len)
        {
            for (size_t i = 0, j = 0; j < len; ++i, j += 4)
            {
                out[j] = (unsigned char)(in[i] & 0xff);
                out[j + 1] = (unsigned char)((in[i] >> 8) & 0xff);
                out[j + 2] = (unsigned char)((in[i] >> 16) & 0xff);
                out[j + 3] = (unsigned char)((in[i] >> 24) & 0xff);
            }
        }
    }

    MD5::MD5()
    {
        init();
    }

    void MD5::init()
    {
        m_finalized = false;
        m_count[0] = m_count[1] = 0;
        m_state[0] = 0x67452301;
        m_state[1] = 0xefcdab89;
        m_state[2] = 0x98badcfe;
        m_state[3] = 0x10325476;
        memset(m_buffer, 0, sizeof(m_buffer));
    }

    void MD5::transform(const unsigned char block[64])
    {
        uint32_t a = m_state[0], b = m_state[1], c = m_state[2], d = m_state[3], x[16];
        // copying also handles blocks that are not aligned to four bytes
        for (int i = 0, j = 0; i < 16; ++i, j += 4)
            x[i] = (uint32_t)block[j] | ((uint32_t)block[j + 1] << 8) | ((uint32_t)block[j + 2] << 16) | ((uint32_t)block[j + 3] << 24);

        // The arguments rotate by one place per step, so each step overwrites one register and the
        // next step reads it. This round takes the words in order; the following ones start at
        // word 1, 5 and 0 and advance by 5, 3 and 7, modulo 16.
        Step<F>(a, b, c, d, x[0], 7, 0xd76aa478); Step<F>(d, a, b, c, x[1], 12, 0xe8c7b756);
        Step<F>(c, d, a, b, x[2], 17, 0x242070db); Step<F>(b, c, d, a, x[3], 22, 0xc1bdceee);
        Step<F>(a, b, c, d, x[4], 7, 0xf57c0faf); Step<F>(d, a, b, c, x[5], 12, 0x4787c62a);
        Step<F>(c, d, a, b, x[6], 17, 0xa8304613); Step<F>(b, c, d, a, x[7], 22, 0xfd469501);
        Step<F>(a, b, c, d, x[8], 7, 0x698098d8); Step<F>(d, a, b, c, x[9], 12, 0x8b44f7af);
        Step<F>(c, d, a, b, x[10], 17, 0xffff5bb1); Step<F>(b, c, d, a, x[11], 22, 0x895cd7be);
        Step<F>(a, b, c, d, x[12], 7, 0x6b901122); Step<F>(d, a, b, c, x[13], 12, 0xfd987193);
        Step<F>(c, d, a, b, x[14], 17, 0xa679438e); Step<F>(b, c, d, a, x[15], 22, 0x49b40821);

        Step<G>(a, b, c, d, x[1], 5, 0xf61e2562); Step<G>(d, a, b, c, x[6], 9, 0xc040b340);
        Step<G>(c, d, a, b, x[11], 14, 0x265e5a51); Step<G>(b, c, d, a, x[0], 20, 0xe9b6c7aa);
        Step<G>(a, b, c, d, x[5], 5, 0xd62f105d); Step<G>(d, a, b, c, x[10], 9, 0x02441453);
        Step<G>(c, d, a, b, x[15], 14, 0xd8a1e681); Step<G>(b, c, d, a, x[4], 20, 0xe7d3fbc8);
        Step<G>(a, b, c, d, x[9], 5, 0x21e1cde6); Step<G>(d, a, b, c, x[14], 9, 0xc33707d6);
        Step<G>(c, d, a, b, x[3], 14, 0xf4d50d87); Step<G>(b, c, d, a, x[8], 20, 0x455a14ed);
        Step<G>(a, b, c, d, x[13], 5, 0xa9e3e905); Step<G>(d, a, b, c, x[2], 9, 0xfcefa3f8);
        Step<G>(c, d, a, b, x[7], 14, 0x676f02d9); Step<G>(b, c, d, a, x[12], 20, 0x8d2a4c8a);

        Step<H>(a, b, c, d, x[5], 4, 0xfffa3942); Step<H>(d, a, b, c, x[8], 11, 0x8771f681);
        Step<H>(c, d, a, b, x[11], 16, 0x6d9d6122); Step<H>(b, c, d, a, x[14], 23, 0xfde5380c);
        Step<H>(a, b, c, d, x[1], 4, 0xa4beea44); Step<H>(d, a, b, c, x[4], 11, 0x4bdecfa9);
        Step<H>(c, d, a, b, x[7], 16, 0xf6bb4b60); Step<H>(b, c, d, a, x[10], 23, 0xbebfbc70);
        Step<H>(a, b, c, d, x[13], 4, 0x289b7ec6); Step<H>(d, a, b, c, x[0], 11, 0xeaa127fa);
        Step<H>(c, d, a, b, x[3], 16, 0xd4ef3085); Step<H>(b, c, d, a, x[6], 23, 0x04881d05);
        Step<H>(a, b, c, d, x[9], 4, 0xd9d4d039); Step<H>(d, a, b, c, x[12], 11, 0xe6db99e5);
        Step<H>(c, d, a, b, x[15], 16, 0x1fa27cf8); Step<H>(b, c, d, a, x[2], 23, 0xc4ac5665);

        Step<I>(a, b, c, d, x[0], 6, 0xf4292244); Step<I>(d, a, b, c, x[7], 10, 0x432aff97);
        Step<I>(c, d, a, b, x[14], 15, 0xab9423a7); Step<I>(b, c, d, a, x[5], 21, 0xfc93a039);
        Step<I>(a, b, c, d, x[12], 6, 0x655b59c3); Step<I>(d, a, b, c, x[3], 10, 0x8f0ccc92);
        Step<I>(c, d, a, b, x[10], 15, 0xffeff47d); Step<I>(b, c, d, a, x[1], 21, 0x85845dd1);
        Step<I>(a, b, c, d, x[8], 6, 0x6fa87e4f); Step<I>(d, a, b, c, x[15], 10, 0xfe2ce6e0);
        Step<I>(c, d, a, b, x[6], 15, 0xa3014314); Step<I>(b, c, d, a, x[13], 21, 0x4e0811a1);
        Step<I>(a, b, c, d, x[4], 6, 0xf7537e82); Step<I>(d, a, b, c, x[11], 10, 0xbd3af235);
        Step<I>(c, d, a, b, x[2], 15, 0x2ad7d2bb); Step<I>(b, c, d, a, x[9], 21, 0xeb86d391);

        // The block's result is added to the earlier state, not stored over it, so the digest
        // depends on every block before this one.
        m_state[0] += a;
        m_state[1] += b;
        m_state[2] += c;
        m_state[3] += d;
    }

    void MD5::feed(const unsigned char* input, int count)
    {
        if (input == nullptr || count <= 0)
            return;
        uint32_t length = (uint32_t)count;
        // Bytes already waiting in m_buffer: the bit count divided by 8, modulo 64.
        uint32_t index = (m_count[0] >> 3) & 0x3F;
        // A sum smaller than what was added means the low word wrapped, so a carry goes to the
        // high word.
        if ((m_count[0] += (length << 3)) < (length << 3))
            ++m_count[1];
        // These are the top three bits that the shift by 3 pushed out of the low word: 0x20000000
        // bytes add 0 there and 1 here.
        m_count[1] += (length >> 29);
        uint32_t partLen = 64 - index;
        uint32_t i = 0;
        // With 60 bytes waiting and 100 coming, 4 complete the buffer, 64 are hashed directly from
        // the input, and the last 32 are kept at the buffer's start.
        if (length >= partLen)
        {
            memcpy(&m_buffer[index], input, partLen);
            transform(m_buffer);
            for (i = partLen; i + 63 < length; i += 64)
                transform(&input[i]);
            index = 0;
        }
        memcpy(&m_buffer[index], &input[i], length - i);
    }

    void MD5::feed(const std::string& data)
    {
        feed(reinterpret_cast<const unsigned char*>(data.data()), (int)data.size());
    }

    void MD5::feed(const char* text)
    {
        if (text == nullptr)
            return;
        feed(reinterpret_cast<const unsigned char*>(text), (int)strlen(text));
    }

    void MD5::finalize()
    {
        // Padding again would change m_state, so repeated binary() or hex() calls depend on this
        // to return the same digest.
        if (m_finalized)
            return;
        static const unsigned char padding[64] = {0x80};
        unsigned char bits[8];
        // The length must be taken before the padding is fed, because feed() counts the padding
        // too.
        Encode(bits, m_count, 8);
        uint32_t index = (m_count[0] >> 3) & 0x3f;
        // Pads by 1 to 64 bytes to leave exactly 8 for the length: 3 waiting bytes get 53, while
        // 60 get 60 and spill into another block.
        uint32_t padLen = (index < 56) ? (56 - index) : (120 - index);
        feed(padding, (int)padLen);
        feed(bits, 8);
        m_finalized = true;
    }

    std::string MD5::binary()
    {
        finalize();
        unsigned char digest[16];
        Encode(digest, m_state, 16);
        // The explicit length keeps zero bytes in the digest.
        return std::string(reinterpret_cast<const char*>(digest), 16);
    }

    std::string MD5::hex(bool bLowerCase)
    {
        const char* digits = bLowerCase ? "0123456789abcdef" : "0123456789ABCDEF";
        std::string bin = binary();
        std::string out(32, '0');
        for (int i = 0; i < 16; ++i)
        {
            // The unsigned type keeps bytes from 0x80 up from giving a negative index.
            unsigned char c = (unsigned char)bin[(size_t)i];
            out[(size_t)(2 * i)] = digits[c >> 4];
            out[(size_t)(2 * i + 1)] = digits[c & 0x0F];
        }
        return out;
    }
}
