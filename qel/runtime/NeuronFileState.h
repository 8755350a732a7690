#pragma once
// Per-file record of a runtime state: the file's own message queue (used while
// the file is preemptive or has a suspended activation), its processing flag
// and its options. Owned by the runtime state; used only on its thread.
#include "qel/runtime/QELMessage.h"
#include "qel/runtime/QELScriptingState.h"

#include <deque>
#include <string>

namespace QEL
{
class CNeuronFileState
{
public:
	explicit CNeuronFileState(const std::string& fileName) : m_fileName(fileName) {}

	const std::string& GetFileName() const { return m_fileName; }
	bool IsProcessing() const { return m_processing; }
	void SetProcessing(bool processing) { m_processing = processing; }

	/** Appends the message unless the queue holds the maximum already. */
	bool PushMessage(const QELMessage_ptr& msg);
	/** The first message, not removed. */
	bool GetMessage(QELMessage_ptr& msg) const;
	bool PopMessage(QELMessage_ptr& msg);
	bool IsEmpty() const { return m_queue.empty(); }
	int GetQueueSize() const { return (int)m_queue.size(); }

	int GetMaxQueueSize() const { return m_maxQueueSize; }
	void SetMaxQueueSize(int n) { m_maxQueueSize = n; }

	bool IsPreemptive() const { return m_preemptiveCount > 0; }
	int GetPreemptiveInstructionCount() const { return m_preemptiveCount; }
	void SetPreemptiveInstructionCount(int n) { m_preemptiveCount = n; }

	/** Asks the next tick to drop the suspended activation and the waiting messages. */
	void ClearMessage() { m_flags |= 1u; }
	bool PopClearState();
	void ClearMessageImp() { m_queue.clear(); }

	/** The file's name for activating it in the state's Lua state. */
	KelmScripting::SFileNameKey& GetNameKey() { return m_nameKey; }

private:
	int m_preemptiveCount = 0;
	unsigned int m_flags = 0;
	bool m_processing = false;
	int m_maxQueueSize = 1000;
	std::deque<QELMessage_ptr> m_queue;
	std::string m_fileName;
	KelmScripting::SFileNameKey m_nameKey;
};
} // namespace QEL
