#pragma once

#include <atomic>
#include <cstdint>

#include <boost/intrusive_ptr.hpp>

namespace KelmEngine
{
    /** Reference-count base for boost::intrusive_ptr whose count changes
    * atomically, so references may be taken and dropped on any thread.
    * The count starts at 0; the last release deletes the object. */
    class intrusive_ptr_thread_safe_base
    {
    public:
        intrusive_ptr_thread_safe_base() : m_ref_count(0) {}
        intrusive_ptr_thread_safe_base(const intrusive_ptr_thread_safe_base&) : m_ref_count(0) {}
        intrusive_ptr_thread_safe_base& operator=(const intrusive_ptr_thread_safe_base&) { return *this; }
        virtual ~intrusive_ptr_thread_safe_base() = default;

        int32_t GetRefCount() const { return m_ref_count.load(std::memory_order_relaxed); }

        friend void intrusive_ptr_add_ref(intrusive_ptr_thread_safe_base* p)
        {
            p->m_ref_count.fetch_add(1, std::memory_order_relaxed);
        }
        friend void intrusive_ptr_release(intrusive_ptr_thread_safe_base* p)
        {
            if (p->m_ref_count.fetch_sub(1, std::memory_order_acq_rel) == 1)
                delete p;
        }

    private:
        std::atomic<int32_t> m_ref_count;
    };

    /** Reference-count base for boost::intrusive_ptr with a plain count: the
    * object must stay on one thread (or be guarded from outside). */
    class intrusive_ptr_single_thread_base
    {
    public:
        intrusive_ptr_single_thread_base() : m_ref_count(0) {}
        intrusive_ptr_single_thread_base(const intrusive_ptr_single_thread_base&) : m_ref_count(0) {}
        intrusive_ptr_single_thread_base& operator=(const intrusive_ptr_single_thread_base&) { return *this; }
        virtual ~intrusive_ptr_single_thread_base() = default;

        int64_t GetRefCount() const { return m_ref_count; }

        friend void intrusive_ptr_add_ref(intrusive_ptr_single_thread_base* p)
        {
            ++p->m_ref_count;
        }
        friend void intrusive_ptr_release(intrusive_ptr_single_thread_base* p)
        {
            if (--p->m_ref_count == 0)
                delete p;
        }

    private:
        int64_t m_ref_count;
    };
}
