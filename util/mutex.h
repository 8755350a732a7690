#pragma once

#include <atomic>
#include <pthread.h>

namespace KelmEngine
{
    /** The engine's recursive mutex. The log, the string-builder pools and the
    * code-page converter lock with it. It satisfies the standard Lockable
    * requirements, so std::lock_guard / std::unique_lock work with it.
    * The destructor first releases every hold that the destroying thread
    * still has, so a mutex is never destroyed while locked by its destroyer. */
    class mutex
    {
    public:
        mutex();
        virtual ~mutex();
        mutex(const mutex&) = delete;
        mutex& operator=(const mutex&) = delete;

        void lock();
        bool try_lock();
        void unlock();

    private:
        pthread_mutex_t m_mutex;
        // written only by the holding thread; read by the destructor to find its own holds
        std::atomic<pthread_t> m_owner;
        int m_depth;
    };

    /** RAII guard for KelmEngine::mutex. */
    class scoped_lock
    {
    public:
        explicit scoped_lock(mutex& m) : m_mutex(m) { m_mutex.lock(); }
        ~scoped_lock() { m_mutex.unlock(); }
        scoped_lock(const scoped_lock&) = delete;
        scoped_lock& operator=(const scoped_lock&) = delete;
    private:
        mutex& m_mutex;
    };
}
