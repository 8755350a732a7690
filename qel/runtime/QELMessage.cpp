#include "qel/runtime/QELMessage.h"
#include "qel/runtime/QELMessageQueue.h"

namespace QEL
{
CQELMessageQueue::CQELMessageQueue(int capacity) : m_ring(capacity > 0 ? capacity : 500), m_capacity(capacity > 0 ? capacity : 500) {}

CQELMessageQueue::~CQELMessageQueue() = default;

int CQELMessageQueue::try_push(QELMessage_ptr& msg)
{
	int result;
	{
		std::lock_guard<std::mutex> lock(m_mutex);
		if (m_ring.full())
			result = Push_Full;
		else
		{
			const bool wasEmpty = m_ring.empty();
			m_ring.push_back(std::move(msg));
			result = m_ring.full() ? Push_NowFull : (wasEmpty ? Push_WasEmpty : Push_Normal);
		}
		msg.reset();
	}
	m_cond.notify_one();
	return result;
}

void CQELMessageQueue::push_front(QELMessage_ptr& msg)
{
	QELMessage_ptr dropped;
	{
		std::lock_guard<std::mutex> lock(m_mutex);
		if (m_ring.full() && !m_ring.empty())
		{
			dropped = std::move(m_ring.back());
			m_ring.pop_back();
		}
		m_ring.push_front(std::move(msg));
		msg.reset();
	}
	m_cond.notify_one();
}

bool CQELMessageQueue::try_push_front(QELMessage_ptr& msg)
{
	bool pushed = false;
	{
		std::lock_guard<std::mutex> lock(m_mutex);
		if (!m_ring.full())
		{
			m_ring.push_front(std::move(msg));
			pushed = true;
		}
		msg.reset();
	}
	m_cond.notify_one();
	return pushed;
}

bool CQELMessageQueue::try_pop(QELMessage_ptr& msg)
{
	std::lock_guard<std::mutex> lock(m_mutex);
	if (m_ring.empty())
		return false;
	msg = std::move(m_ring.front());
	m_ring.pop_front();
	return true;
}

void CQELMessageQueue::wait_and_pop(QELMessage_ptr& msg)
{
	std::unique_lock<std::mutex> lock(m_mutex);
	m_cond.wait(lock, [this] { return !m_ring.empty(); });
	msg = std::move(m_ring.front());
	m_ring.pop_front();
}

void CQELMessageQueue::wait_for_message(int n)
{
	std::unique_lock<std::mutex> lock(m_mutex);
	const int size = (int)m_ring.size();
	if (n < 0 || (size == n && (int)m_ring.capacity() > n))
		m_cond.wait(lock);
}

int CQELMessageQueue::size() const
{
	std::lock_guard<std::mutex> lock(m_mutex);
	return (int)m_ring.size();
}

void CQELMessageQueue::set_capacity(int n)
{
	if (n <= 0)
		return;
	boost::circular_buffer<QELMessage_ptr> dropped;
	{
		std::lock_guard<std::mutex> lock(m_mutex);
		if ((int)m_ring.capacity() == n)
			return;
		boost::circular_buffer<QELMessage_ptr> ring(n);
		while (!m_ring.empty() && !ring.full())
		{
			ring.push_back(std::move(m_ring.front()));
			m_ring.pop_front();
		}
		dropped.swap(m_ring); // released outside the lock
		m_ring.swap(ring);
		m_capacity.store(n, std::memory_order_relaxed);
	}
}

QELMessage_ptr CQELMessageQueue::peek(int index) const
{
	std::lock_guard<std::mutex> lock(m_mutex);
	if (index < 0 || index >= (int)m_ring.size())
		return QELMessage_ptr();
	return m_ring[index];
}

QELMessage_ptr CQELMessageQueue::pop_at(int index)
{
	std::lock_guard<std::mutex> lock(m_mutex);
	if (index < 0 || index >= (int)m_ring.size())
		return QELMessage_ptr();
	QELMessage_ptr msg = std::move(m_ring[index]);
	m_ring.erase(m_ring.begin() + index);
	return msg;
}
} // namespace QEL
