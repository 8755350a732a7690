#include "qel/net/QELDispatcher.h"

#include "qel/net/QELConnection.h"
#include "qel/net/QELNetCommon.h"
#include "qel/net/QELNetServer.h"
#include "qel/runtime/QELFileName.h"
#include "qel/runtime/QELHelper.h"
#include "qel/runtime/QELRuntime.h"
#include "qel/runtime/QELRuntimeState.h"
#include "util/Logger.h"

#include <algorithm>
#include <cstring>

#include <malloc.h>
#include <vector>

using KelmEngine::CLogger;

namespace QEL
{
// ---------------------------------------------------------------------------
// delivery shared by TCP and UDP

std::string QELSenderPart(const std::string& nid, bool accepted, bool udp)
{
	// Every sender field is written, the ones that do not apply as nil: they
	// follow the peer's body, so whatever the peer put under these keys is
	// replaced once the text is read.
	std::string s = udp ? "isUDP=true," : "isUDP=nil,";
	if (accepted)
	{
		s += "nid=";
		QELHelper::EncodeStringInQuotation(s, (int)s.size(), nid.data(), (int)nid.size());
		s += ",tid=nil}";
	}
	else
	{
		s += "tid=";
		QELHelper::EncodeStringInQuotation(s, (int)s.size(), nid.data(), (int)nid.size());
		s += ",nid=nil}";
	}
	return s;
}

std::string QELHttpRequestBody(const QELMsgIn& msg)
{
	std::string s;
	s.reserve(msg.m_code.size() + msg.m_fileName.size() + 64);
	s += "url=";
	QELHelper::EncodeStringInQuotation(s, (int)s.size(), msg.m_fileName.data(), (int)msg.m_fileName.size());
	s += ",method=";
	QELHelper::EncodeStringInQuotation(s, (int)s.size(), msg.m_method.data(), (int)msg.m_method.size());
	s += ",rcode=" + std::to_string(msg.m_fileId) + ",";
	for (const auto& h : msg.m_headers)
	{
		s += "[";
		QELHelper::EncodeStringInQuotation(s, (int)s.size(), h.first.data(), (int)h.first.size());
		s += "]=";
		QELHelper::EncodeStringInQuotation(s, (int)s.size(), h.second.data(), (int)h.second.size());
		s += ",";
	}
	// always a quoted string: a long bracket would drop a leading line break
	s += "body=";
	QELHelper::EncodeStringInQuotation(s, (int)s.size(), msg.m_code.data(), (int)msg.m_code.size());
	s += ",";
	return s;
}

std::size_t QELHttpRequestBodySize(const QELMsgIn& msg)
{
	const auto quoted = [](const std::string& t) { return QELHelper::QuotedStringSize(t.data(), t.size()); };
	std::size_t n = 4 + quoted(msg.m_fileName) + 8 + quoted(msg.m_method) + 7 + std::to_string(msg.m_fileId).size() + 1;
	for (const auto& h : msg.m_headers)
		n += 1 + quoted(h.first) + 2 + quoted(h.second) + 1;
	return n + 5 + quoted(msg.m_code) + 1;
}

namespace
{
/** True when [p, end) holds first followed by one of next. */
bool HasPair(const char* p, const char* end, char first, const char* next)
{
	while (p < end)
	{
		p = static_cast<const char*>(std::memchr(p, first, (std::size_t)(end - p)));
		if (p == nullptr || p + 1 >= end)
			return false;
		if (std::strchr(next, p[1]) != nullptr && p[1] != 0)
			return true;
		++p;
	}
	return false;
}

/** True when the body surely ends with a field separator: its last byte
 * that is not white space is a comma, and it holds no comment or long
 * bracket that could hide that comma (the table writer ends every field with
 * one). The sender fields then follow without a second separator, which
 * would never read as data: one check instead of a failing one and another. */
bool EndsWithFieldSeparator(const char* begin, std::size_t size)
{
	const char* end = begin + size;
	const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
	while (end > begin && space(end[-1]))
		--end;
	if (end == begin || end[-1] != ',')
		return false;
	return !HasPair(begin, end, '-', "-") && !HasPair(begin, end, '[', "[=");
}

/** Ends the text of msg, which holds "msg={" and a body of bodySize bytes
 * from outside, with the sender fields, checks that the whole text is pure
 * data and queues it to state. The text's bytes count against the cap of the
 * peer that budget reads for until the message is released: readInto, the
 * text is the one budget's reader read the body into and holds already. */
int QueueTextFromOutside(const CQELRuntimeState_ptr& state, QELMessage_ptr& msg, std::size_t bodySize, const std::string& file,
	const std::string& sender, QELNetBufferBudget* budget, bool readInto, QELDeliveryBatch* batch)
{
	// The whole text must be one message table of pure data. The peer's body
	// comes first and the engine's sender fields last, after a line break that
	// ends any line comment of the body: a body that is not a balanced list of
	// fields cannot leave them outside the table, so they always win.
	QELMessage::CodeBuffer& text = msg->GetCodeBuffer();
	// a separator before the sender fields unless the body surely ends with one
	const bool separate = bodySize != 0 && !EndsWithFieldSeparator(text.str() + 5, bodySize);
	const std::size_t at = text.size();
	const std::size_t cut = bodySize == 0 ? 0 : separate ? 2 : 1;
	if (at + cut + sender.size() < text.capacity())
	{
		// room for the line break, the separator, the sender fields and the
		// end zero (the buffers queued from here are made with it): one copy
		char* out = text.str() + at;
		if (cut != 0)
			out[0] = '\n';
		if (cut == 2)
			out[1] = ',';
		std::memcpy(out + cut, sender.data(), sender.size());
		text.resize(at + cut + sender.size());
	}
	else
	{
		if (bodySize != 0)
			text.append("\n,", cut);
		text.append(sender.data(), sender.size());
	}
	bool ok = QELHelper::IsSCodePureDataWithFields(text.str(), (int)text.size(), (int)(text.size() - sender.size()));
	if (!ok && separate)
	{
		// the body may already end with a field separator
		text.resize(text.size() - sender.size() - 1);
		text.append(sender.data(), sender.size());
		ok = QELHelper::IsSCodePureDataWithFields(text.str(), (int)text.size(), (int)(text.size() - sender.size()));
	}
	if (!ok)
		return QEL_BodyRefused;
	msg->m_fileName = file;
	msg->SetFromOutside(true);
	if (budget)
	{
		// The host's place in the state's queue, and the text's bytes in its
		// cap. A text no larger than a message keeps for reuse is not counted:
		// the message cache keeps that memory whatever its message holds.
		const int64_t bytes = (int64_t)text.capacity();
		const int64_t counted = readInto || bytes > (int64_t)QELMessage::KeptCodeBytes ? bytes : 0;
		if (batch)
			return batch->Admit(state, msg, *budget, counted, readInto);
		const int r = budget->CountQueued(*msg, state.get(), state->GetMsgQueueSize(), counted, readInto);
		if (r != 0)
			return r;
	}
	if (batch)
	{
		batch->Add(state, msg);
		return 0;
	}
	return state->SendMessage(msg, 0);
}
} // namespace

void QELDeliveryBatch::Add(const CQELRuntimeState_ptr& state, QELMessage_ptr& msg)
{
	if (m_count == MaxMessages || (m_count != 0 && m_state != state))
		Flush();
	if (m_stuck && (m_count == MaxMessages || m_state != state))
	{
		// behind the messages a full queue did not take: it waits with them
		ReleaseKeptHold();
		m_kept = true;
		m_keptCounted = true;
		m_keptState = state;
		m_keptMessage = std::move(msg);
		return;
	}
	if (m_count == 0)
		m_state = state;
	m_messages[m_count++] = std::move(msg);
}

void QELDeliveryBatch::ReleaseKeptHold()
{
	if (m_keptHeld)
		m_keptBudget->Host().Subtract(m_keptBytes);
	m_keptHeld = false;
}

int QELDeliveryBatch::Admit(const CQELRuntimeState_ptr& state, QELMessage_ptr& msg, QELNetBufferBudget& budget, int64_t bytes, bool readInto)
{
	const int r = budget.CountQueued(*msg, state.get(), state->GetMsgQueueSize(), bytes, readInto);
	if (r == QEL_QueueIsFull && m_holdBack && !m_kept)
	{
		// A text its reader does not hold (it was made of what was read)
		// holds its bytes while it waits, as it will once queued: past the
		// host's share it is refused now.
		const bool held = !readInto && bytes > 0;
		if (held && !budget.Host().TryAdd(bytes, true))
			return QEL_MemoryCapReached;
		// what came before it goes first; it waits for its place
		Flush();
		m_kept = true;
		m_keptState = state;
		m_keptMessage = std::move(msg);
		m_keptBudget = &budget;
		m_keptBytes = bytes;
		m_keptReadInto = readInto;
		m_keptCounted = false;
		m_keptHeld = held;
		m_waitingPlace = budget.PlaceIn(state.get());
		return 0;
	}
	if (r != 0)
		return r;
	Add(state, msg);
	return 0;
}

bool QELDeliveryBatch::Retry()
{
	Flush();
	if (m_count != 0)
		return false;
	if (m_kept)
	{
		int r = 0;
		if (!m_keptCounted && m_keptHeld)
		{
			// its bytes are held already: the message takes them with its place
			r = m_keptBudget->Host().CountQueued(*m_keptBudget->PlaceIn(m_keptState.get()), *m_keptMessage, m_keptState->GetMsgQueueSize(),
				m_keptBytes, true);
			if (r == 0)
				m_keptHeld = false;
		}
		else if (!m_keptCounted)
			r = m_keptBudget->CountQueued(*m_keptMessage, m_keptState.get(), m_keptState->GetMsgQueueSize(), m_keptBytes, m_keptReadInto);
		if (r == QEL_QueueIsFull)
			return false;
		ReleaseKeptHold();
		m_kept = false;
		CQELRuntimeState_ptr state = std::move(m_keptState);
		QELMessage_ptr msg = std::move(m_keptMessage);
		m_waitingPlace = nullptr;
		if (r != 0)
		{
			// past the bytes the host may hold now: refused as it would have been
			++m_refused;
			m_refusedState = state->GetName();
			return true;
		}
		Add(state, msg);
		Flush();
	}
	return m_count == 0;
}

void QELDeliveryBatch::Flush()
{
	if (m_count == 0)
		return;
	const int queued = m_state->SendMessages(m_messages, m_count);
	if (queued < m_count)
	{
		if (m_holdBack)
		{
			// they keep their places and wait for the queue to take them
			for (int i = queued; i < m_count; ++i)
				m_messages[i - queued] = std::move(m_messages[i]);
			m_count -= queued;
			m_waitingPlace = nullptr;
			m_stuck = true;
			return;
		}
		m_refused += m_count - queued;
		m_refusedState = m_state->GetName();
		for (int i = queued; i < m_count; ++i)
			m_messages[i].reset();
	}
	m_count = 0;
	m_stuck = false;
	// a state that goes is not kept by a reader that has nothing for it
	m_state.reset();
}

int QELDeliveryBatch::TakeRefused(std::string& stateName)
{
	const int n = m_refused;
	if (n != 0)
		stateName = m_refusedState;
	m_refused = 0;
	return n;
}

int QELDeliverFromOutside(CQELRuntime* runtime, const std::string& stateName, const std::string& file,
	const std::string& body, const std::string& sender, QELNetBufferBudget* budget)
{
	return QELDeliverFromOutside(runtime ? runtime->GetRuntimeState(stateName) : CQELRuntimeState_ptr(), file, body, sender, budget);
}

int QELDeliverFromOutside(const CQELRuntimeState_ptr& state, const std::string& file, const std::string& body,
	const std::string& sender, QELNetBufferBudget* budget, QELDeliveryBatch* batch)
{
	if (!state)
		return 5;
	// the text is built in the message's own (reused) buffer and queued without a copy
	QELMessage_ptr msg = QELMessage::Create();
	QELMessage::CodeBuffer& text = msg->GetCodeBuffer();
	text.clear();
	text.reserve(body.size() + sender.size() + 16);
	// the reserve made room for the head, the body and what follows them
	char* out = text.str();
	std::memcpy(out, "msg={", 5);
	std::memcpy(out + 5, body.data(), body.size());
	text.resize(5 + body.size());
	return QueueTextFromOutside(state, msg, body.size(), file, sender, budget, false, batch);
}

int QELQueueFromOutside(QELPeerHost& host, const CQELRuntimeState_ptr& state, const std::string& file, const std::string& text)
{
	if (!state)
		return 5;
	QELMessage_ptr msg = QELMessage::Create();
	// exactly the text's room (and its end zero): what the message holds is what was counted for it
	QELMessage::CodeBuffer& code = msg->GetCodeBuffer();
	code.clear();
	code.reserve_exact(text.size() + 1);
	code.append(text.data(), text.size());
	const int64_t bytes = (int64_t)code.capacity();
	const int r = host.CountQueued(host.QueueOf(state.get()), *msg, state->GetMsgQueueSize(),
		bytes > (int64_t)QELMessage::KeptCodeBytes ? bytes : 0, false);
	if (r != 0)
		return r;
	msg->m_fileName = file;
	msg->SetFromOutside(true);
	return state->SendMessage(msg, 0);
}

void QELLogNetworkCommand(const QELMsgIn& msg)
{
	// one line per command a peer sends, within its host's bound
	if (msg.m_budget == nullptr || msg.m_budget->Host().LogLine())
		CLogger::GetSingleton().WriteFormated("QEL network command: %s %.64s\n", msg.m_fileName.c_str(), msg.m_code.c_str());
}

void QELLogRefusal(int result, const QELMsgIn& msg, const std::string& nid)
{
	CLogger& log = CLogger::GetSingleton();
	switch (result)
	{
	case 5:
		log.WriteFormated("error: QEL runtime state %s does not exist \n", msg.m_stateName.c_str());
		break;
	case QEL_AccessDenied:
		if (QELMsgIn::IsActivation(msg.m_method) || (!msg.m_fromTcp && msg.m_method == "B"))
			log.WriteFormated("error: QEL remote file access denied: %s(%d)\n", msg.m_fileName.c_str(), msg.m_fileId);
		else
			log.WriteFormated("error: no HTTP defined in QEL. Message is dropped");
		break;
	case QEL_BodyRefused:
		log.WriteFormated("warning: message from %s to %s is not pure data and is refused (%d bytes)\n", nid.c_str(),
			msg.m_fileName.c_str(), msg.m_code.empty() ? msg.m_length : (int)msg.m_code.size());
		break;
	case QEL_MemoryCapReached:
		log.WriteFormated("warning: message from %s to %s is refused: the messages of peers that wait hold as many bytes as they may\n",
			nid.c_str(), msg.m_fileName.c_str());
		break;
	default:
		break;
	}
	QELLogDispatchFailure(result, nid, msg.m_stateName);
}

// ---------------------------------------------------------------------------
// connection manager

void CQELConnectionManager::start(const CQELConnection_ptr& c)
{
	{
		std::lock_guard<std::recursive_mutex> lock(m_mutex);
		m_connections.insert(c);
	}
	c->start();
}

void CQELConnectionManager::add(const CQELConnection_ptr& c)
{
	std::lock_guard<std::recursive_mutex> lock(m_mutex);
	m_connections.insert(c);
}

void CQELConnectionManager::stop(const CQELConnection_ptr& c, int reason)
{
	{
		std::lock_guard<std::recursive_mutex> lock(m_mutex);
		m_connections.erase(c);
	}
	c->stop(false, reason);
}

void CQELConnectionManager::stop_all()
{
	std::lock_guard<std::recursive_mutex> lock(m_mutex);
	for (const auto& c : m_connections)
		c->stop(false, 0);
	m_connections.clear();
}

int CQELConnectionManager::CheckIdleTimeout()
{
	const uint32_t now = QELNetTickCount();
	std::vector<CQELConnection_ptr> timedOut;
	int count = 0;
	{
		std::lock_guard<std::recursive_mutex> lock(m_mutex);
		for (const auto& c : m_connections)
		{
			const int r = c->CheckIdleTimeout(now);
			if (r != 1)
				++count;
			if (r == 0)
				timedOut.push_back(c);
		}
	}
	for (auto& c : timedOut)
		stop(c, 0);
	return count;
}

int CQELConnectionManager::ForEachConnection(QELConnectionCallBack& callback)
{
	return ForEachConnection([&callback](const CQELConnection_ptr& c) { return callback(c); });
}

int CQELConnectionManager::ForEachConnection(const std::function<int(const CQELConnection_ptr&)>& callback)
{
	std::lock_guard<std::recursive_mutex> lock(m_mutex);
	int n = 0;
	for (const auto& c : m_connections)
	{
		++n;
		if (callback(c) != 0)
			break;
	}
	return n;
}

int CQELConnectionManager::get_connection_count()
{
	std::lock_guard<std::recursive_mutex> lock(m_mutex);
	return (int)m_connections.size();
}

int64_t CQELConnectionManager::MakeRoom(int64_t bytes, const QELPeerHost& host)
{
	const uint32_t now = QELNetTickCount();
	// a walk of every connection that found none to close is not made again
	// at once: many hosts asking for room each do not walk them all each
	if (m_lastEmptyPass != 0 && now - m_lastEmptyPass < 100)
		return 0;
	struct SStalled
	{
		uint32_t since;
		int64_t held;
		CQELConnection_ptr connection;
	};
	std::vector<SStalled> stalled;
	{
		std::lock_guard<std::recursive_mutex> lock(m_mutex);
		for (const auto& c : m_connections)
		{
			uint32_t since = 0;
			if (const int64_t held = c->HeldWhenStalled(now, host, since))
				stalled.push_back({since, held, c});
		}
	}
	// what is closed at once: what was asked for and a part of the cap
	// more, so that the next hosts that ask find room too
	const QELNetLimits& limits = QELNetLimits::Get();
	const int64_t wanted = bytes + QELNetLimits::Load(limits.maxBufferedTotal) / 32;
	std::sort(stalled.begin(), stalled.end(), [now](const SStalled& a, const SStalled& b) { return now - a.since > now - b.since; });
	int64_t given = 0;
	int closed = 0;
	for (SStalled& s : stalled)
	{
		if (given >= wanted)
			break;
		given += s.connection->GiveBackForRoom();
		stop(s.connection, 0);
		++closed;
	}
	m_lastEmptyPass = closed == 0 ? now : 0;
	// The buffers of the closed connections went back to the allocator in
	// pieces between the records of connections that stay; its free pages go
	// back to the system, so that the bytes taken in their place are not
	// held twice.
	if (closed != 0)
		::malloc_trim(0);
	if (closed != 0 && KelmEngine::CLogger::AllowOutsideLine())
		CLogger::GetSingleton().WriteFormated(
			"warning: %d connections that sent nothing for a second or more are closed to make room for %s: the messages of peers hold as many bytes as they may (%lld)\n",
			closed, host.Name().c_str(), (long long)QELNetLimits::Load(limits.maxBufferedTotal));
	return given;
}

// ---------------------------------------------------------------------------
// dispatcher

namespace
{
/** Versions of the public file and connection tables, never the same twice
 * in the process (whichever dispatcher's table changes): what a thread kept
 * from one table is never taken for another's. */
uint64_t NewTableVersion()
{
	static std::atomic<uint64_t> s_versions{0};
	return s_versions.fetch_add(1, std::memory_order_relaxed) + 1;
}
} // namespace

CQELDispatcher::CQELDispatcher(CQELNetServer* server, CQELRuntime* runtime)
	: m_connectionsVersion(NewTableVersion()), m_pubFilesVersion(NewTableVersion()), m_server(server), m_runtime(runtime)
{
}

void CQELDispatcher::ConnectionsChanged() { m_connectionsVersion.store(NewTableVersion(), std::memory_order_release); }

namespace
{
/** The connection a thread's last look-up by nid found, with the version of
 * the tables it was found in: a thread streaming to one peer finds it again
 * without the dispatcher's lock and map. The connection is held weakly, so
 * that a thread that stops sending keeps no connection alive. */
struct SConnectionMemo
{
	uint64_t version = 0;
	std::string nid;
	std::weak_ptr<CQELConnection> connection;
};
thread_local SConnectionMemo t_connectionMemo;
} // namespace

CQELConnection_ptr CQELDispatcher::CreateGetQELConnectionByNID(const std::string& nid)
{
	SConnectionMemo& memo = t_connectionMemo;
	if (memo.version == m_connectionsVersion.load(std::memory_order_acquire) && memo.nid == nid)
	{
		// null only when the tables dropped it since (then the version
		// changed); one that stopped is looked at again under the lock
		if (CQELConnection_ptr c = memo.connection.lock(); c && !c->IsStopped())
			return c;
	}
	QELRuntimeAddress_ptr address;
	{
		std::lock_guard<std::recursive_mutex> lock(m_mutex);
		// A connection that stopped is normally taken out as it stops; one
		// still found here is never used again: a send opens a new one, so
		// that a peer that comes back is reached again.
		if (!DropStopped(m_active, nid))
			DropStopped(m_pending, nid);
		auto a = m_active.find(nid);
		auto p = a == m_active.end() ? m_pending.find(nid) : m_pending.end();
		if (a != m_active.end() || p != m_pending.end())
		{
			const CQELConnection_ptr& c = a != m_active.end() ? a->second : p->second;
			// the version read under the lock the tables change under
			memo.version = m_connectionsVersion.load(std::memory_order_relaxed);
			memo.nid = nid;
			memo.connection = c;
			return c;
		}
		auto r = m_addresses.find(nid);
		if (r == m_addresses.end())
			return CQELConnection_ptr();
		address = r->second;
	}
	return CreateConnection(address);
}

bool CQELDispatcher::DropStopped(std::map<std::string, CQELConnection_ptr>& table, const std::string& nid)
{
	auto it = table.find(nid);
	if (it == table.end() || !it->second->IsStopped())
		return false;
	table.erase(it);
	ConnectionsChanged();
	return true;
}

CQELConnection_ptr CQELDispatcher::CreateConnection(const QELRuntimeAddress_ptr& address)
{
	if (!m_server)
		return CQELConnection_ptr();
	CQELConnection_ptr c = m_server->CreateConnection(address);
	if (!c)
	{
		// Outgoing connections run on the server's I/O thread: without a
		// started server nothing would connect them, and the send is refused.
		std::lock_guard<std::recursive_mutex> lock(m_mutex);
		const std::string nid = address->GetNID();
		if (m_warnedNoServer.size() < 64 && m_warnedNoServer.insert(nid).second)
			CLogger::GetSingleton().WriteFormated("warning: no connection to %s is opened: the TCP server is not started "
				"(QEL.StartNetServer(host, \"0\") starts it for outgoing connections alone)\n", nid.c_str());
		return c;
	}
	std::lock_guard<std::recursive_mutex> lock(m_mutex);
	const std::string nid = address->GetNID();
	auto a = m_active.find(nid);
	if (a != m_active.end() && a->second != c)
		return a->second;
	auto p = m_pending.find(nid);
	if (p != m_pending.end() && p->second != c)
		return p->second;
	// A connection that failed at once (a peer that refuses, on loopback)
	// may have stopped before it could be entered here: its removal came
	// first, and entered now it would stay, stopped, for every later send.
	if (a == m_active.end() && !c->IsStopped())
	{
		m_pending[nid] = c;
		ConnectionsChanged();
	}
	return c;
}

CQELConnection_ptr CQELDispatcher::GetQELConnectionByNID(const std::string& nid)
{
	std::lock_guard<std::recursive_mutex> lock(m_mutex);
	auto a = m_active.find(nid);
	return a != m_active.end() ? a->second : CQELConnection_ptr();
}

void CQELDispatcher::AddQELConnection(const std::string& nid, const CQELConnection_ptr& c)
{
	std::lock_guard<std::recursive_mutex> lock(m_mutex);
	if (!c || !c->IsConnected())
		return;
	auto a = m_active.find(nid);
	if (a != m_active.end() && a->second != c)
		a->second->stop(true, 0);
	m_active[nid] = c;
	m_pending.erase(nid);
	ConnectionsChanged();
}

bool CQELDispatcher::RemoveQELConnection(const CQELConnection_ptr& c)
{
	std::lock_guard<std::recursive_mutex> lock(m_mutex);
	const std::string nid = c ? c->GetNID() : std::string();
	if (nid.empty())
		return false;
	bool removed = false;
	auto a = m_active.find(nid);
	if (a != m_active.end() && a->second == c)
	{
		m_active.erase(a);
		removed = true;
	}
	auto p = m_pending.find(nid);
	if (p != m_pending.end() && p->second == c)
	{
		m_pending.erase(p);
		removed = true;
	}
	if (removed)
		ConnectionsChanged();
	return removed;
}

void CQELDispatcher::Cleanup()
{
	std::lock_guard<std::recursive_mutex> lock(m_mutex);
	m_active.clear();
	m_addresses.clear();
	m_pending.clear();
	m_warnedNoServer.clear();
	ConnectionsChanged();
}

QELRuntimeAddress_ptr CQELDispatcher::GetQELRuntimeAddress(const std::string& nid)
{
	std::lock_guard<std::recursive_mutex> lock(m_mutex);
	auto r = m_addresses.find(nid);
	return r != m_addresses.end() ? r->second : QELRuntimeAddress_ptr();
}

bool CQELDispatcher::AddQELRuntimeAddress(const QELRuntimeAddress_ptr& address)
{
	if (!address)
		return false;
	std::lock_guard<std::recursive_mutex> lock(m_mutex);
	ConnectionsChanged();
	return m_addresses.emplace(address->GetNID(), address).second;
}

void CQELDispatcher::AddPublicFile(const std::string& name, int id)
{
	std::lock_guard<std::recursive_mutex> lock(m_mutex);
	if (name.empty())
	{
		auto it = m_pubById.find(id);
		if (it != m_pubById.end())
		{
			m_pubByName.erase(it->second);
			m_pubById.erase(it);
			m_pubFilesVersion.store(NewTableVersion(), std::memory_order_release);
		}
		return;
	}
	if (id == -1 || m_pubById.count(id) || m_pubByName.count(name))
		return;
	m_pubById[id] = name;
	m_pubByName[name] = id;
	m_pubFilesVersion.store(NewTableVersion(), std::memory_order_release);
}

void CQELDispatcher::ClearPublicFiles()
{
	std::lock_guard<std::recursive_mutex> lock(m_mutex);
	m_pubById.clear();
	m_pubByName.clear();
	m_pubFilesVersion.store(NewTableVersion(), std::memory_order_release);
}

bool CQELDispatcher::GetPubFileNameByID(std::string& name, int id)
{
	std::lock_guard<std::recursive_mutex> lock(m_mutex);
	auto it = m_pubById.find(id);
	if (it == m_pubById.end())
		return false;
	name = it->second;
	return true;
}

int CQELDispatcher::GetIDByPubFileName(const std::string& name)
{
	if (name.empty())
		return -1;
	// A thread that sends a stream to one file asks for the same name again
	// and again: the answer it got is kept while the table stays as it was.
	struct SMemo
	{
		uint64_t version = 0;
		int id = -1;
		std::string name;
	};
	thread_local SMemo t_memo;
	if (t_memo.version == m_pubFilesVersion.load(std::memory_order_acquire) && t_memo.name == name)
		return t_memo.id;
	std::lock_guard<std::recursive_mutex> lock(m_mutex);
	auto it = m_pubByName.find(name);
	const int id = it != m_pubByName.end() ? it->second : -1;
	// the version read under the lock the table changes under
	t_memo.version = m_pubFilesVersion.load(std::memory_order_relaxed);
	t_memo.id = id;
	t_memo.name = name;
	return id;
}

bool CQELDispatcher::CheckPubFile(std::string& name, int& id)
{
	std::lock_guard<std::recursive_mutex> lock(m_mutex);
	if (id != 0)
	{
		auto it = m_pubById.find(id);
		if (it == m_pubById.end())
			return false;
		if (name != it->second)
			name = it->second;
		return true;
	}
	if (name.empty())
		return false;
	auto it = m_pubByName.find(name);
	if (it == m_pubByName.end())
		return false;
	id = it->second;
	return true;
}

bool CQELDispatcher::CheckPubFile(std::string& name, int& id, QELPubFileMemo& memo)
{
	if (memo.version == m_pubFilesVersion.load(std::memory_order_acquire) && (id != 0 ? id == memo.id : name == memo.name))
	{
		if (id != 0)
		{
			if (name != memo.name)
				name = memo.name;
		}
		else
			id = memo.id;
		return true;
	}
	// the version is read under the lock the public files change under, so
	// the answer kept is never newer than the version it is kept with
	std::lock_guard<std::recursive_mutex> lock(m_mutex);
	if (!CheckPubFile(name, id))
		return false;
	memo.version = m_pubFilesVersion.load(std::memory_order_relaxed);
	memo.id = id;
	memo.name = name;
	return true;
}

int CQELDispatcher::Activate_Async(const QELFileName& address, const char* code, int length, int priority)
{
	if (!address.nid.empty())
	{
		CQELConnection_ptr c = CreateGetQELConnectionByNID(address.nid);
		return c ? c->SendMessage(address, code, length, priority) : QEL_NotHandled;
	}
	CQELRuntimeState_ptr state = m_runtime ? m_runtime->GetRuntimeState(address.stateName) : CQELRuntimeState_ptr();
	if (!state)
		return QEL_NotHandled;
	return state->Activate_async(address.relativePath, code, length, 0);
}

bool CQELDispatcher::PostNetworkEvent(int code, const char* nid, const char* text)
{
	return PostQELNetworkEvent(code, nid, text);
}

int CQELDispatcher::DispatchMsg(QELMsgIn& msg, QELDeliveryBatch* batch)
{
	if (!msg.m_fromTcp)
		return QEL_NotHandled;
	// looked up once: the delivery below goes to this state (the main state,
	// which most messages go to, without a reference of its own)
	CQELRuntimeState_ptr named;
	if (m_runtime && !msg.m_stateName.empty())
		named = m_runtime->GetRuntimeState(msg.m_stateName);
	const CQELRuntimeState_ptr& state = m_runtime && msg.m_stateName.empty() ? m_runtime->MainRuntimeState() : named;
	if (!state)
		return 5;
	CQELConnection* source = static_cast<CQELConnection*>(msg.m_source);
	const std::string& method = msg.m_method;
	if (msg.m_bodyRefused)
		return QEL_MemoryCapReached;
	if (QELMsgIn::IsActivation(method))
	{
		if (!(source ? CheckPubFile(msg.m_fileName, msg.m_fileId, source->GetPubFileMemo()) : CheckPubFile(msg.m_fileName, msg.m_fileId)))
			return QEL_AccessDenied;
		if (msg.m_text)
		{
			// the body was read into the message text: it is queued as it is
			QELMessage_ptr text = std::move(msg.m_text);
			const std::size_t bodySize = (std::size_t)text->GetCodeBuffer().size() - QELMsgIn_parser::TextPrefixLength;
			if (source)
				return QueueTextFromOutside(state, text, bodySize, msg.m_fileName, source->GetSenderFields(), msg.m_budget, true, batch);
			return QueueTextFromOutside(state, text, bodySize, msg.m_fileName, QELSenderPart(std::string(), false), msg.m_budget, true, batch);
		}
		if (source)
			return QELDeliverFromOutside(state, msg.m_fileName, msg.m_code, source->GetSenderFields(), msg.m_budget, batch);
		return QELDeliverFromOutside(state, msg.m_fileName, msg.m_code, QELSenderPart(std::string(), false), msg.m_budget, batch);
	}
	// what came before a command or a request is queued before it is handled
	if (batch)
		batch->Flush();
	const std::string nid = source ? source->GetNID() : std::string();
	const bool accepted = source && source->IsAuthenticated();
	if (method == "qel")
	{
		QELLogNetworkCommand(msg);
		if (msg.m_fileName == "connect_overriden")
			PostNetworkEvent(QEL_ConnectionClosed, nid.c_str(), "connection_overwrite");
		return 0;
	}
	std::string handler;
	int handlerId = -10;
	if (!CheckPubFile(handler, handlerId))
		return QEL_AccessDenied;
	// The request's table text escapes the body (a NUL byte takes four), and
	// the message copies that text: both count against the peer's host
	// before they are made, so a large body the host has no room for is
	// refused before it is escaped.
	QELPeerHost* host = msg.m_budget ? &msg.m_budget->Host() : nullptr;
	const int64_t made = (int64_t)QELHttpRequestBodySize(msg);
	if (host && !host->TryAdd(2 * made))
		return QEL_MemoryCapReached;
	const std::string body = QELHttpRequestBody(msg);
	// the message's copy counts as its text when it is queued
	if (host)
		host->Subtract(made);
	const int r = QELDeliverFromOutside(state, handler, body, QELSenderPart(nid, accepted), msg.m_budget, batch);
	if (host)
		host->Subtract(made);
	return r;
}

void CQELDispatcher::QEL_accept(const std::string& tid, const std::string& nid)
{
	if (tid.empty() || nid.empty() || tid == nid)
		return;
	std::lock_guard<std::recursive_mutex> lock(m_mutex);
	auto a = m_active.find(tid);
	if (a == m_active.end() || !a->second->IsConnected())
		return;
	CQELConnection_ptr c = a->second;
	c->SetAuthenticated(true);
	RenameConnectionImp(c, nid);
}

void CQELDispatcher::RenameConnection(const CQELConnection_ptr& c, const std::string& nid)
{
	std::lock_guard<std::recursive_mutex> lock(m_mutex);
	RenameConnectionImp(c, nid);
}

void CQELDispatcher::RenameConnectionImp(const CQELConnection_ptr& c, const std::string& nid)
{
	if (!c || !c->IsConnected() || nid.empty() || !c->GetQELRuntimeAddress())
		return;
	const std::string current = c->GetNID();
	if (current == nid)
		return;
	ConnectionsChanged();
	m_active.erase(current);
	m_pending.erase(current);
	auto a = m_active.find(nid);
	if (a != m_active.end() && a->second != c)
	{
		a->second->stop(true, 1);
		CLogger::GetSingleton().WriteFormated("warning: connection %s is stopped and overridden by a new one\n", nid.c_str());
	}
	auto p = m_pending.find(nid);
	if (p != m_pending.end())
	{
		if (p->second != c)
		{
			p->second->stop(true, 1);
			CLogger::GetSingleton().WriteFormated("warning: connection %s is stopped and overridden by a new one\n", nid.c_str());
		}
		m_pending.erase(nid);
	}
	c->GetQELRuntimeAddress()->SetNID(nid);
	m_active[nid] = c;
	ConnectionsChanged();
}

void CQELDispatcher::QEL_SetProtocol(const std::string& nid, int protocol)
{
	CQELConnection_ptr c = GetQELConnectionByNID(nid);
	if (c)
		c->SetProtocol(protocol);
}
} // namespace QEL
