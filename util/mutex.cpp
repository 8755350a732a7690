#include "util/mutex.h"

namespace KelmEngine
{
    mutex::mutex() : m_owner(pthread_t()), m_depth(0)
    {
        pthread_mutexattr_t attr;
        pthread_mutexattr_init(&attr);
        pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
        pthread_mutex_init(&m_mutex, &attr);
        pthread_mutexattr_destroy(&attr);
    }

    mutex::~mutex()
    {
        if (pthread_equal(m_owner.load(std::memory_order_relaxed), pthread_self()))
        {
            while (m_depth > 0)
                unlock();
        }
        pthread_mutex_destroy(&m_mutex);
    }

    void mutex::lock()
    {
        pthread_mutex_lock(&m_mutex);
        m_owner.store(pthread_self(), std::memory_order_relaxed);
        ++m_depth;
    }

    bool mutex::try_lock()
    {
        if (pthread_mutex_trylock(&m_mutex) != 0)
            return false;
        m_owner.store(pthread_self(), std::memory_order_relaxed);
        ++m_depth;
        return true;
    }

    void mutex::unlock()
    {
        if (pthread_equal(m_owner.load(std::memory_order_relaxed), pthread_self()) && --m_depth == 0)
            m_owner.store(pthread_t(), std::memory_order_relaxed);
        pthread_mutex_unlock(&m_mutex);
    }
}
