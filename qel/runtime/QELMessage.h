#pragma once
// The unit of work of a runtime state, and the bounded queue each state reads.
#include "qel/runtime/QELPrefetch.h"
#include "util/StringBuilder.h"

#include <boost/intrusive_ptr.hpp>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <new>
#include <string>

namespace QEL
{
/** Message types of a runtime state's queue. */
enum QELMessageType
{
	QELMessageType_Activate = 0,
	QELMessageType_None = 1,
	QELMessageType_Reset = 2,
	QELMessageType_Exit = 3,
	QELMessageType_Tick = 4,
	QELMessageType_Load = 5,
};

/** Byte buffers of message text from the general heap. A message is mostly
 * built on one thread and freed on another; the heap's per-thread caches take
 * that without a process-wide lock, which a shared pool cannot. */
struct SMessageTextAlloc
{
	static char* allocate(uint64_t size) { return static_cast<char*>(::operator new((std::size_t)size)); }
	static void deallocate(char* p, uint64_t) { ::operator delete(p); }
};

class QELMessage;
typedef boost::intrusive_ptr<QELMessage> QELMessage_ptr;

/** Counts the bytes of message texts that arrived from outside the process
 * while the messages wait (the network layer's memory cap): a message given
 * to one holds its bytes there until it is released, after processing or
 * when a queue drops it. */
class IQELHeldBytes
{
public:
	/** The message that held these bytes is released; so is its hold on this counter. */
	virtual void ReleaseHeld(int64_t bytes) = 0;

protected:
	~IQELHeldBytes() = default;
};

/** A reference-counted message: a type, a target file and its text.
 * The count is atomic because a message is handed between threads (the
 * sender, the queue and the consuming thread). Messages whose text came from
 * outside the process are marked and are only ever read as data.
 * A released message goes back to a small per-thread cache (spilling into a
 * shared one) with its buffers, and Create hands it out again: a stream of
 * messages costs no heap traffic once the caches are warm. */
class QELMessage
{
public:
	typedef KelmEngine::StringBuilderT<SMessageTextAlloc> CodeBuffer;
	/** A released message keeps a text buffer of up to this capacity for its
	 * next use; a larger one is freed. */
	enum : uint64_t { KeptCodeBytes = 1024 };

	/** An empty activation message, taken from the caches when one is there. */
	static QELMessage_ptr Create();

	QELMessage() = default;
	~QELMessage() = default;
	QELMessage(const QELMessage&) = delete;
	QELMessage& operator=(const QELMessage&) = delete;

	int GetType() const { return m_type; }
	void SetType(int type) { m_type = type; }

	const std::string& GetFileName() const { return m_fileName; }
	void SetFileName(const std::string& name) { m_fileName = name; }
	void SetFileName(const char* name, std::size_t length) { m_fileName.assign(name, length); }

	/** The message text (Lua table text assigned to msg). */
	const char* GetCode() { return m_code.c_str(); }
	int GetCodeLength() const { return (int)m_code.size(); }
	void SetCode(const char* code, std::size_t length)
	{
		m_code.clear();
		if (code && length > 0)
			m_code.append(code, length);
	}
	CodeBuffer& GetCodeBuffer() { return m_code; }

	/** True when the text arrived from outside the process (network, peers):
	 * such text is parsed as data and never run. */
	bool IsFromOutside() const { return m_fromOutside; }
	void SetFromOutside(bool outside) { m_fromOutside = outside; }

	/** Local code run after the message text was read into msg (a download's
	 * callback: the result is outside data, the callback the caller's own). */
	const std::string& GetThenCode() const { return m_thenCode; }
	void SetThenCode(const std::string& code) { m_thenCode = code; }

	/** The message's text holds bytes counted by held until the message is
	 * released (the caller has taken a hold on held for it). */
	void SetHeld(IQELHeldBytes* held, int64_t bytes)
	{
		m_held = held;
		m_heldBytes = bytes;
	}
	int64_t GetHeldBytes() const { return m_held ? m_heldBytes : 0; }

	/** Asks the processor for the lines of the message's record ahead of its
	 * use, for writing: a cached message was last written by the thread that
	 * released it, a queued one by the thread that made it. */
	void PrefetchRecord() const
	{
		for (std::size_t i = 0; i < sizeof(QELMessage); i += 64)
			PrefetchForWrite(reinterpret_cast<const char*>(this) + i);
	}
	/** The same for the first two lines of its text, for writing: a cached
	 * message's text is filled by the thread that takes it, and was last read
	 * by the thread that released it. Its record is asked for first. */
	void PrefetchTextForWrite() const
	{
		const char* text = m_code.str();
		if (text == nullptr)
			return;
		PrefetchForWrite(text);
		if (m_code.capacity() > 64)
			PrefetchForWrite(text + 64);
	}
	/** The same for the first line of its text and of its file name, which
	 * the record points to (its lines are asked for first, see PrefetchRecord). */
	void PrefetchText() const
	{
		__builtin_prefetch(m_code.str());
		__builtin_prefetch(m_fileName.data());
	}

	/** The bytes the message holds while it waits in a queue (its record and
	 * its texts), counted against the queue's byte limit. A message from a
	 * peer that the network's ledger holds (SetHeld) counts there instead,
	 * against the bounds of its peer and of all peers: 0 here. */
	int64_t QueueBytes() const
	{
		if (m_held != nullptr)
			return 0;
		return (int64_t)(sizeof(QELMessage) + m_code.capacity() + m_fileName.capacity() + m_thenCode.capacity());
	}

	int m_type = QELMessageType_Activate;
	/** What the queue that holds the message counted for it (QueueBytes at its push). */
	int64_t m_queuedBytes = 0;
	std::string m_fileName;
	std::string m_thenCode;
	CodeBuffer m_code;
	bool m_fromOutside = false;

	friend void intrusive_ptr_add_ref(QELMessage* p) { p->m_refCount.fetch_add(1, std::memory_order_relaxed); }
	friend void intrusive_ptr_release(QELMessage* p)
	{
		// The only holder needs no locked instruction: nobody else holds the
		// message, so nobody can take a new hold on it, and the releases of
		// those who held it before came before this read.
		if (p->m_refCount.load(std::memory_order_acquire) == 1)
		{
			p->m_refCount.store(0, std::memory_order_relaxed);
			Recycle(p);
			return;
		}
		if (p->m_refCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
			Recycle(p);
	}

private:
	/** Clears a message nobody holds any more and caches it (or frees it). */
	static void Recycle(QELMessage* p);
	/** Create and Recycle when this thread's cache has no message, or no
	 * room, at hand: the shared cache or the heap. */
	static QELMessage_ptr CreateUncached();
	static void KeepUncached(QELMessage* p);
	/** The first hold on a message nobody holds (made here or taken from a
	 * cache): no other thread can see it yet, so no locked instruction. */
	static QELMessage_ptr FirstHold(QELMessage* p)
	{
		p->m_refCount.store(1, std::memory_order_relaxed);
		return QELMessage_ptr(p, false);
	}

	std::atomic<int32_t> m_refCount{0};
	IQELHeldBytes* m_held = nullptr;
	int64_t m_heldBytes = 0;
};
} // namespace QEL
