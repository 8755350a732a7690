#pragma once

#include <cstdint>
#include <string>

namespace KelmEngine
{
    /** Incremental MD5 hasher (RFC 1321): feed bytes in any number of pieces,
    * then read the digest as hex or as 16 raw bytes. Once finalized it must be
    * reset before it is fed again. One thread at a time. */
    class MD5
    {
    public:
        MD5();
        virtual ~MD5() = default;

        void init();
        void reset() { init(); }

        void feed(const std::string& data);
        void feed(const unsigned char* data, int count);
        void feed(const char* text);

        void finalize();
        /** 32 hexadecimal characters, lower case when bLowerCase. */
        std::string hex(bool bLowerCase = true);
        /** The 16 digest bytes. */
        std::string binary();

    private:
        void transform(const unsigned char block[64]);

        uint32_t m_count[2];
        uint32_t m_state[4];
        unsigned char m_buffer[64];
        bool m_finalized;
    };
}
