/*
 * Supplies the memory and number formatting behind the string builder. A requested size is mapped
 * to a power-of-two class, which selects one of seven pools or the heap; releasing repeats the
 * same mapping to find where the block came from. The pools and their lock are created on first
 * use and shared by all threads. Real numbers are formatted separately, from six significant
 * digits.
 */
#include "util/StringBuilder.h"

#include <boost/pool/pool.hpp>

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <new>

namespace KelmEngine
{
    namespace
    {
        // Counts shifts until v is empty: 40 takes six, giving 5. Zero gives 0.
        int FloorLog2(uint64_t v)
        {
            int r = -1;
            while (v)
            {
                v >>= 1;
                ++r;
            }
            return r < 0 ? 0 : r;
        }

        // Finds k so that 2^(k+1) is the smallest power of two holding nSize, with k at least 4:
        // 32 gives 4 and 33 gives 5. Subtracting 1 keeps exact powers in their own class.
        int SizeClass(uint64_t nSize)
        {
            int k = FloorLog2(nSize - 1);
            return k < 4 ? 4 : k;
        }

        template <typename UserAllocator>
        struct CharPools
        {
            // Entry i must hold blocks of 32 << i bytes, because GetPoolClass computes the index.
            // The second argument is the number of blocks in a pool's first request for memory.
            boost::pool<UserAllocator> pools[7] = {
                boost::pool<UserAllocator>(32, 1024),
                boost::pool<UserAllocator>(64, 512),
                boost::pool<UserAllocator>(128, 256),
                boost::pool<UserAllocator>(256, 128),
                boost::pool<UserAllocator>(512, 64),
                boost::pool<UserAllocator>(1024, 32),
                boost::pool<UserAllocator>(2048, 32),
            };
        };

        template <typename UserAllocator, typename Mutex>
        CharPools<UserAllocator>& GetPools()
        {
            // never destroyed: builders that outlive static destruction may still release into it
            static CharPools<UserAllocator>* s_mem_pools = new CharPools<UserAllocator>();
            return *s_mem_pools;
        }

        template <typename Mutex>
        Mutex& GetPoolMutex()
        {
            // Never destroyed either, since a late release still has to lock it.
            static Mutex* s_mutex = new Mutex();
            return *s_mutex;
        }
    }

    template <typename UserAllocator, typename Mutex>
    int CQELPool_Char_alloc<UserAllocator, Mutex>::GetPoolClass(uint64_t nSize)
    {
        int k = SizeClass(nSize);
        // 2048 gives k = 10 and pool 6; 2049 gives 11 and so the heap.
        return k <= 10 ? k - 4 : -1;
    }

    template <typename UserAllocator, typename Mutex>
    char* CQELPool_Char_alloc<UserAllocator, Mutex>::allocate(uint64_t nSize)
    {
        int nClass = GetPoolClass(nSize);
        char* p = nullptr;
        if (nClass >= 0)
        {
            Mutex& m = GetPoolMutex<Mutex>();
            std::lock_guard<Mutex> lock(m);
            p = static_cast<char*>(GetPools<UserAllocator, Mutex>().pools[nClass].malloc());
        }
        else
        {
            p = new (std::nothrow) char[(size_t)nSize];
        }
        // Both the pool and the nothrow new report failure as null, so one test serves both.
        if (p == nullptr)
            throw std::bad_alloc();
        return p;
    }

    template <typename UserAllocator, typename Mutex>
    void CQELPool_Char_alloc<UserAllocator, Mutex>::deallocate(char* p, uint64_t nSize)
    {
        if (p == nullptr)
            return;
        // nSize must fall in the same class as at allocation; otherwise the block would go to the
        // wrong pool or to delete[].
        int nClass = GetPoolClass(nSize);
        if (nClass >= 0)
        {
            Mutex& m = GetPoolMutex<Mutex>();
            std::lock_guard<Mutex> lock(m);
            GetPools<UserAllocator, Mutex>().pools[nClass].free(p);
        }
        else
        {
            delete[] p;
        }
    }

    // The member bodies exist only in this file, so any other pair of arguments needs its own
    // instantiation here.
    template class CQELPool_Char_alloc<boost::default_user_allocator_new_delete, KelmEngine::mutex>;

    namespace StringBuilderDetail
    {
        uint64_t RoundCapacity(uint64_t nSize)
        {
            if (nSize <= 32)
                return 32;
            // 100 gives class 6 and so 2 << 6 = 128; 128 stays 128.
            return (uint64_t)2 << SizeClass(nSize);
        }

        namespace
        {
            /** Appends digits [from, to) of d without their trailing zeros. */
            int AppendTrimmed(char* out, int n, const char* d, int from, int to)
            {
                // When all digits are zeros nothing is written and n returns unchanged, which
                // callers use to drop the dot.
                while (to > from && d[to - 1] == '0')
                    --to;
                for (int i = from; i < to; ++i)
                    out[n++] = d[i];
                return n;
            }
        }

        int FormatReal(double value, bool bIsFloat, char* buf)
        {
            int n = 0;
            if (std::isnan(value))
            {
                memcpy(buf, "NaN", 4);
                return 3;
            }
            if (std::isinf(value))
            {
                if (value < 0)
                    buf[n++] = '-';
                memcpy(buf + n, "INF", 4);
                return n + 3;
            }
            // Magnitudes below the type's epsilon are written as plain "0".
            double eps = bIsFloat ? (double)FLT_EPSILON : DBL_EPSILON;
            if (std::fabs(value) < eps)
            {
                buf[0] = '0';
                buf[1] = '\0';
                return 1;
            }
            char d[32];
            int e = 0, sign = 0;
            // Yields six rounded digits without a dot; e is the dot's position among them and the
            // sign comes separately. 1234.5 gives "123450" with e = 4.
            if (ecvt_r(value, 6, &e, &sign, d, sizeof(d)) != 0)
            {
                buf[0] = '0';
                buf[1] = '\0';
                return 1;
            }
            if (sign)
                buf[n++] = '-';
            // More integer digits than were produced, so scientific form is used: 1234567 gives
            // "123457" with e = 7, written "1.23457e6".
            if (e > 6)
            {
                buf[n++] = d[0];
                int dot = n;
                buf[n++] = '.';
                n = AppendTrimmed(buf, n, d, 1, 6);
                if (n == dot + 1)
                    --n;
                buf[n++] = 'e';
                n += snprintf(buf + n, 16, "%d", e - 1);
            }
            else if (e < -6)
            {
                buf[n++] = '0';
            }
            else if (e < 0)
            {
                buf[n++] = '0';
                buf[n++] = '.';
                // Puts -e zeros after the dot and then at most 6 + e digits, keeping six decimals:
                // 0.05 has e = -1 and becomes "0.05".
                for (int i = 0; i < -e; ++i)
                    buf[n++] = '0';
                n = AppendTrimmed(buf, n, d, 0, 6 + e);
            }
            else if (e == 0)
            {
                if (d[0] == '0')
                    buf[n++] = '0';
                else
                {
                    buf[n++] = '0';
                    buf[n++] = '.';
                    n = AppendTrimmed(buf, n, d, 0, 6);
                }
            }
            else
            {
                // The first e digits are the integer part: 1234.5 becomes "1234", then ".5". For
                // 100 the fraction is all zeros, so the dot is taken back.
                for (int i = 0; i < e; ++i)
                    buf[n++] = d[i];
                if (e < 6)
                {
                    int dot = n;
                    buf[n++] = '.';
                    n = AppendTrimmed(buf, n, d, e, 6);
                    if (n == dot + 1)
                        --n;
                }
            }
            buf[n] = '\0';
            return n;
        }
    }
}
