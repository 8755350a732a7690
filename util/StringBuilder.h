#pragma once

#include "util/mutex.h"

#include <boost/pool/poolfwd.hpp>

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

namespace KelmEngine
{
    /** The process-wide byte allocator behind StringBuilder: seven Boost pools of
    * 32 to 2048-byte blocks (free blocks are kept for reuse until exit), and the
    * general heap above 2048 bytes. One recursive lock guards all pools.
    * Sizes must be powers of two of at least 32. */
    template <typename UserAllocator, typename Mutex>
    class CQELPool_Char_alloc
    {
    public:
        /** Throws std::bad_alloc when no block can be had. */
        static char* allocate(uint64_t nSize);
        static void deallocate(char* p, uint64_t nSize);
        /** The pool class used for a size: 0..6, or -1 for the heap. */
        static int GetPoolClass(uint64_t nSize);
    };

    /** Shared helpers of StringBuilderT, kept out of the template. */
    namespace StringBuilderDetail
    {
        /** The capacity reserve() picks for a size: the smallest power of two >= size, at least 32. */
        uint64_t RoundCapacity(uint64_t nSize);
        /** Writes the short text of a float (bIsFloat) or double; returns its length. buf holds 64 bytes. */
        int FormatReal(double value, bool bIsFloat, char* buf);
    }

    /** A growable byte buffer for building text and binary data. Buffers come
    * from the pooled allocator and double as they grow. The text is not kept
    * zero-terminated; c_str() adds the zero. Not thread-safe. */
    template <typename Alloc>
    class StringBuilderT
    {
    public:
        typedef uint64_t size_type;
        typedef char value_type;

        StringBuilderT() : m_buffer(nullptr), m_capacity(0), m_length(0) {}
        explicit StringBuilderT(size_type nSize) : StringBuilderT() { reserve(nSize); }
        StringBuilderT(char c, size_type n) : StringBuilderT()
        {
            reserve(n);
            for (size_type i = 0; i < n; ++i)
                append(c);
        }
        StringBuilderT(const char* str) : StringBuilderT()
        {
            if (str)
            {
                size_type n = strlen(str);
                reserve(n + 1 > 32 ? n + 1 : 32);
                append(str, n);
            }
        }
        StringBuilderT(const std::string& str) : StringBuilderT()
        {
            size_type n = str.size();
            reserve(n + 1 > 32 ? n + 1 : 32);
            append(str.data(), n);
        }
        StringBuilderT(const StringBuilderT& other) : StringBuilderT()
        {
            append(other);
        }
        StringBuilderT& operator=(const StringBuilderT& other)
        {
            if (this != &other)
            {
                clear();
                append(other);
            }
            return *this;
        }
        StringBuilderT(StringBuilderT&& other) noexcept
            : m_buffer(other.m_buffer), m_capacity(other.m_capacity), m_length(other.m_length)
        {
            other.m_buffer = nullptr;
            other.m_capacity = 0;
            other.m_length = 0;
        }
        StringBuilderT& operator=(StringBuilderT&& other) noexcept
        {
            if (this != &other)
            {
                reserve(0);
                m_buffer = other.m_buffer;
                m_capacity = other.m_capacity;
                m_length = other.m_length;
                other.m_buffer = nullptr;
                other.m_capacity = 0;
                other.m_length = 0;
            }
            return *this;
        }
        ~StringBuilderT() { reserve(0); }

        /** 0 releases the buffer; a smaller size cuts the length; a larger one reallocates. */
        void reserve(size_type nSize)
        {
            if (nSize == 0)
            {
                if (m_buffer)
                    Alloc::deallocate(m_buffer, m_capacity);
                m_buffer = nullptr;
                m_capacity = 0;
                m_length = 0;
            }
            else if (nSize < m_capacity)
            {
                if (m_length > nSize)
                    m_length = nSize;
            }
            else if (nSize > m_capacity)
                Reallocate(StringBuilderDetail::RoundCapacity(nSize));
        }

        /** As reserve, but a larger size allocates exactly nSize bytes rather
         * than the next power of two: for a buffer whose final size is known. */
        void reserve_exact(size_type nSize)
        {
            if (nSize <= m_capacity)
            {
                reserve(nSize);
                return;
            }
            Reallocate(nSize);
        }

        void resize(size_type nSize)
        {
            if (m_capacity < nSize)
                reserve(nSize);
            m_length = nSize;
        }

        void enlarge(size_type n) { grow(m_capacity * 2, m_capacity + n); }

        size_type length() const { return m_length; }
        size_type size() const { return m_length; }
        size_type capacity() const { return m_capacity; }
        void clear() { m_length = 0; }
        bool empty() const { return m_length == 0; }

        void append(const char* p, size_type n)
        {
            if (p == nullptr)
                return;
            if (m_length + n >= m_capacity)
                grow(m_capacity * 2, m_capacity + max_(m_length + n + 1, 32));
            if (n > 0)
                memcpy(m_buffer + m_length, p, (size_t)n);
            m_length += n;
        }

        void append(char c)
        {
            if (m_length + 1 >= m_capacity)
                grow(m_capacity * 2, m_capacity + 2);
            m_buffer[m_length++] = c;
        }

        /** Appends up to the first zero byte. */
        void append(const char* str)
        {
            if (str == nullptr)
                return;
            append_text(str, strlen(str));
        }
        /** Appends up to the first zero byte of the string. */
        void append(const std::string& str)
        {
            append_text(str.data(), strnlen(str.data(), str.size()));
        }

        void append(const StringBuilderT& other)
        {
            size_type nSum = m_length + other.m_length;
            if (nSum >= m_capacity)
                grow(m_capacity * 2, nSum + 32);
            if (other.m_length > 0)
                memcpy(m_buffer + m_length, other.m_buffer, (size_t)other.m_length);
            m_length = nSum;
        }

        void append(int value) { append_integer(value); }
        void append(long value) { append_integer(value); }
        void append(long long value) { append_integer(value); }
        void append(unsigned int value) { append_integer(value); }
        void append(unsigned long value) { append_integer(value); }
        void append(unsigned long long value) { append_integer(value); }
        void append(float value)
        {
            char buf[64];
            int n = StringBuilderDetail::FormatReal((double)value, true, buf);
            append(buf, (size_type)n);
        }
        void append(double value)
        {
            char buf[64];
            int n = StringBuilderDetail::FormatReal(value, false, buf);
            append(buf, (size_type)n);
        }

        /** Two upper-case hexadecimal digits, high half first. */
        void appendHex(unsigned char c)
        {
            static const char hex[] = "0123456789ABCDEF";
            append(hex[c >> 4]);
            append(hex[c & 0xF]);
        }

        /** Appends the value's bytes (little-endian); returns the offset they were written at. */
        size_type appendBinary(uint16_t value) { return append_binary(&value, 2); }
        size_type appendBinary(uint32_t value) { return append_binary(&value, 4); }

        void appendLine(const char* str)
        {
            append(str);
            append('\n');
        }

        /** Writes n bytes at pos, extending the length when they reach past it. */
        void WriteAt(int pos, const char* p, size_type n)
        {
            if (p == nullptr || n == 0)
                return;
            size_type nEnd = (size_type)pos + n;
            if (nEnd > m_length)
            {
                if (nEnd >= m_capacity)
                    grow(m_capacity * 2, m_capacity + max_(nEnd + 1, 32));
                m_length = nEnd;
            }
            memcpy(m_buffer + pos, p, (size_t)n);
        }

        /** Cuts the text at position i. */
        void remove(int i)
        {
            if (i >= 0 && (size_type)i < m_length)
                m_length = (size_type)i;
        }
        /** Removes the bytes from "from" up to, not including, "to". */
        void remove(int from, int to)
        {
            if (from >= 0 && to > from && (size_type)to <= m_length)
            {
                memmove(m_buffer + from, m_buffer + to, (size_t)(m_length - to));
                m_length -= (size_type)(to - from);
            }
        }
        void pop_back()
        {
            if (m_length != 0)
                --m_length;
        }

        /** The zero-terminated text (never null). */
        const char* c_str()
        {
            if (m_capacity < m_length + 1)
                grow(m_capacity * 2, m_capacity + 1);
            m_buffer[m_length] = '\0';
            return m_buffer;
        }
        operator const char*() { return c_str(); }
        std::string ToString()
        {
            c_str();
            return std::string(m_buffer, (size_t)m_length);
        }
        /** The raw buffer: possibly null and not zero-terminated. */
        char* str() const { return m_buffer; }

        char& operator[](size_type i) { return m_buffer[i]; }
        const char& operator[](size_type i) const { return m_buffer[i]; }

        int index(char c) const
        {
            for (size_type i = 0; i < m_length; ++i)
                if (m_buffer[i] == c)
                    return (int)i;
            return -1;
        }
        int rindex(char c) const
        {
            for (size_type i = m_length; i > 0; --i)
                if (m_buffer[i - 1] == c)
                    return (int)(i - 1);
            return -1;
        }
        char back() const { return m_buffer[m_length - 1]; }

    private:
        static size_type max_(size_type a, size_type b) { return a > b ? a : b; }

        void grow(size_type a, size_type b) { reserve(max_(a, b)); }

        /** Moves the text into a new buffer of exactly nCapacity bytes. */
        void Reallocate(size_type nCapacity)
        {
            char* pNew = Alloc::allocate(nCapacity);
            if (m_buffer)
            {
                if (m_length > 0)
                    memcpy(pNew, m_buffer, (size_t)m_length);
                Alloc::deallocate(m_buffer, m_capacity);
            }
            m_buffer = pNew;
            m_capacity = nCapacity;
        }

        /** Appends a text as the byte-wise rule does: before each byte, when the
        * length reaches the capacity, grow to twice the capacity or capacity + 32. */
        void append_text(const char* p, size_type n)
        {
            if (n == 0)
                return;
            size_type nTarget = m_capacity;
            if (m_length + n > nTarget)
            {
                while (m_length + n > nTarget)
                    nTarget = StringBuilderDetail::RoundCapacity(max_(nTarget * 2, nTarget + 32));
                reserve(nTarget);
            }
            memcpy(m_buffer + m_length, p, (size_t)n);
            m_length += n;
        }

        size_type append_binary(const void* p, size_type w)
        {
            if (m_length + w >= m_capacity)
                grow(m_capacity * 2, m_capacity + max_(m_length + w + 1, 32));
            size_type nOffset = m_length;
            memcpy(m_buffer + m_length, p, (size_t)w);
            m_length += w;
            return nOffset;
        }

        /** Plain decimal, as printf's %i / %u would write it. */
        template <typename T>
        void append_integer(T value)
        {
            char buf[32];
            auto r = std::to_chars(buf, buf + sizeof(buf), value);
            append(buf, (size_type)(r.ptr - buf));
        }

        char* m_buffer;
        size_type m_capacity;
        size_type m_length;
    };

    typedef CQELPool_Char_alloc<boost::default_user_allocator_new_delete, KelmEngine::mutex> CQELPool_Char_alloc_t;
    /** The engine's string builder over the pooled allocator. */
    typedef StringBuilderT<CQELPool_Char_alloc_t> StringBuilder;

    extern template class CQELPool_Char_alloc<boost::default_user_allocator_new_delete, KelmEngine::mutex>;
}
