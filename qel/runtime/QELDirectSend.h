#pragma once
// A thread that processes a runtime state's message may write the first
// message it sends to an idle connection to the socket itself, instead of
// handing it to the network thread: a request answered within one activation
// then leaves without waking a second thread. Further sends of the same
// activation are queued for the network thread as usual, which writes them in
// batches. Outside an activation (and on the network threads) nothing is
// written directly, but for large messages, which any sending thread writes
// itself to an idle connection (CQELConnection::WriteLargeDirect).
namespace QEL
{
namespace detail
{
inline thread_local int t_directSends = 0;
}

/** While alive (one per processed message), one direct write is allowed. */
class CQELDirectSendScope
{
public:
	CQELDirectSendScope() : m_saved(detail::t_directSends) { detail::t_directSends = 1; }
	~CQELDirectSendScope() { detail::t_directSends = m_saved; }
	CQELDirectSendScope(const CQELDirectSendScope&) = delete;
	CQELDirectSendScope& operator=(const CQELDirectSendScope&) = delete;

private:
	int m_saved;
};

/** True (once per scope) when the calling thread may write to a socket itself. */
inline bool QELTakeDirectSend()
{
	if (detail::t_directSends <= 0)
		return false;
	--detail::t_directSends;
	return true;
}
} // namespace QEL
