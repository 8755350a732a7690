/*
 * Keeps one file's waiting messages in arrival order, up to a limit.
 */
#include "qel/runtime/NeuronFileState.h"

namespace QEL
{
bool CNeuronFileState::PushMessage(const QELMessage_ptr& msg)
{
	if ((int)m_queue.size() >= m_maxQueueSize)
		return false;
	m_queue.push_back(msg);
	return true;
}

bool CNeuronFileState::GetMessage(QELMessage_ptr& msg) const
{
	if (m_queue.empty())
		return false;
	msg = m_queue.front();
	return true;
}

bool CNeuronFileState::PopMessage(QELMessage_ptr& msg)
{
	if (m_queue.empty())
		return false;
	msg = std::move(m_queue.front());
	m_queue.pop_front();
	return true;
}

bool CNeuronFileState::PopClearState()
{
	// Reading clears bit 0, so however many ClearMessage calls came before, only the next call
	// here returns true.
	const bool set = (m_flags & 1u) != 0;
	m_flags &= ~1u;
	return set;
}
} // namespace QEL
