/*
 * Receives datagrams on one I/O thread, feeds each to the parser of the route kept for its
 * sender's address and port, and hands completed messages to the dispatcher, which delivers them
 * into a runtime state. Sending runs the other way: the dispatcher finds or creates a route by
 * nid, or readdresses one shared route for explicit addresses and broadcasts; the route builds the
 * message and the server posts it to the I/O thread, whose result comes back through handle_send.
 * The manager's table finds routes by endpoint, the dispatcher's table finds addresses by nid, and
 * closing a route through the manager removes it from both. Nothing is sent before the server has
 * started.
 */
#include <utility>

#include "qel/net/QELUDPServer.h"

#include "qel/net/QELDispatcher.h"
#include "qel/net/QELNetCommon.h"
#include "qel/runtime/QELFileName.h"
#include "qel/runtime/QELHelper.h"
#include "qel/runtime/QELRuntime.h"
#include "qel/runtime/QELRuntimeState.h"
#include "util/Logger.h"

#include <boost/asio.hpp>
#include <boost/asio/steady_timer.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

using KelmEngine::CLogger;
namespace asio = boost::asio;
using asio::ip::udp;

namespace QEL
{
namespace
{
const char* const kUDPServerVersion = "0.1";
}

bool QELUDPAddress::ParseIPv4(const std::string& text, uint32_t& ip)
{
	boost::system::error_code ec;
	const asio::ip::address_v4 a = asio::ip::make_address_v4(text, ec);
	if (ec)
		return false;
	ip = a.to_uint();
	return true;
}

std::string QELUDPAddress::FormatIPv4(uint32_t ip) { return asio::ip::address_v4(ip).to_string(); }

// ---------------------------------------------------------------------------
// route

uint32_t CQELUDPRoute::QELNetTick() { return QELNetTickCount(); }

CQELUDPRoute::CQELUDPRoute(CQELUDPRouteManager& manager, CQELUDPDispatcher& dispatcher, CQELNetUDPServer& server)
	: m_manager(manager), m_dispatcher(dispatcher), m_server(server), m_routesHeld(server.RoutesHeldCount())
{
	// m_source points back to this route, and DispatchMsg casts it back to find the sender. The
	// input is a member of the route, so the pointer lasts as long as the input does.
	m_input.m_fromTcp = false;
	m_input.m_source = this;
	m_input.m_versionMajor = 1;
	m_input.m_versionMinor = 0;
	// Anyone may send a datagram from any address declaring any length: a
	// route holds of the cap only what has arrived (as every reader does),
	// and keeps no large buffer between messages.
	m_input.m_budget = &m_parser.GetBudget();
	m_input.m_retainedCapacity = CQELNetUDPServer::ReceiveBufferSize;
}

// Takes this route's last reported bytes out of the shared count; otherwise a destroyed route
// would weigh on the budget for arriving messages for good.
CQELUDPRoute::~CQELUDPRoute() { m_routesHeld->fetch_sub(m_reported, std::memory_order_relaxed); }

// Adds only the change since the last report, so the shared count stays the sum over the routes. A
// route that reported 3000 bytes and now holds 500 adds -2500. It must run after each step that
// changes what the parser holds: a parsed datagram or a reset.
void CQELUDPRoute::ReportHeld()
{
	const int64_t now = m_parser.GetBudget().Held();
	if (now != m_reported)
		m_routesHeld->fetch_add(now - m_reported, std::memory_order_relaxed);
	m_reported = now;
}

std::string CQELUDPRoute::GetEndpointID() const
{
	if (!m_address)
		return std::string();
	return "~udp" + QELUDPAddress::FormatIPv4(m_address->GetIP()) + "_" + std::to_string(m_address->GetPort());
}

// The rename goes through the dispatcher so that the address and its key in the nid table change
// together. The result is true even when there was nothing to rename.
bool CQELUDPRoute::SetNID(const char* nid)
{
	if (nid && m_address)
		m_dispatcher.RenameAddress(m_address, nid);
	return true;
}

// Level 0 means no compression. Turning it on keeps a level that was already chosen and replaces
// only 0, with -1.
void CQELUDPRoute::SetUseCompression(bool v)
{
	if (!v)
		m_compressionLevel = 0;
	else if (m_compressionLevel == 0)
		m_compressionLevel = -1;
}

void CQELUDPRoute::SetQELUDPAddress(const QELUDPAddress_ptr& a)
{
	m_address = a;
	if (!a)
		return;
	// every route of an address reads for its host: one share, one part of
	// each queue and one log bound, whatever port it sends from
	QELPeerHost* host = QELPeerHost::Get(QELUDPAddress::FormatIPv4(a->GetIP()));
	// The host is released only after the budget has been given it; from here on the route reaches
	// the host through the budget.
	m_parser.GetBudget().SetHost(host);
	host->Release();
}

bool CQELUDPRoute::LogAllowed() { return QELNetLogLevel() > 0 && m_parser.GetBudget().Host().LogLine(); }

// Setting the last active time also makes the route subject to the idle timeout, since
// CheckIdleTimeout passes over a route whose time is 0. The compression settings are copied here,
// so a later change in the dispatcher reaches a route only when it is started again, as the shared
// send route is for every message.
void CQELUDPRoute::start()
{
	m_lastActive = QELNetTickCount();
	if (!m_address)
		return;
	if (m_dispatcher.IsUseCompressionRoute())
	{
		m_compressionLevel = m_dispatcher.GetCompressionLevel();
		m_compressionThreshold = m_dispatcher.GetCompressionThreshold();
	}
	else
		m_compressionLevel = 0;
}

// Points the route at a new endpoint. The address object is fresh and is not entered in the
// dispatcher's table, so it cannot be found by its nid.
void CQELUDPRoute::start_send(uint32_t ip, uint16_t port)
{
	m_address = std::make_shared<QELUDPAddress>(ip, port, "send_to");
	start();
}

void CQELUDPRoute::start_broadcast(uint16_t port)
{
	m_address = std::make_shared<QELUDPAddress>(0xFFFFFFFFu, port, "broadcast");
	start();
}

// One datagram may hold several messages or only a part of one. With one and a half messages in
// it, the first pass dispatches the whole one and moves p to next; the second pass consumes the
// half and leaves the loop, and the parser keeps it for the next datagram. A bad message discards
// the rest of the datagram, but those completed before it have already been dispatched.
bool CQELUDPRoute::handleReceivedData(const char* data, std::size_t n)
{
	if (n == 0)
		return true;
	// a message's time runs from its first datagram
	const uint32_t now = QELNetTickCount();
	if (!m_parser.InMessage())
		m_messageStart.store(now, std::memory_order_relaxed);
	const char* p = data;
	const char* end = data + n;
	while (p < end)
	{
		const char* next = end;
		const QELMsgIn_parser::result_type r = m_parser.parse(m_input, p, end, &next);
		if (r == QELMsgIn_parser::complete)
		{
			handleMessageIn();
			// A further message in the same datagram starts its own clock here. Without this it
			// would inherit the start of the message before it, and DropSlowMessages could drop it
			// too early.
			m_messageStart.store(now, std::memory_order_relaxed);
			p = next;
			continue;
		}
		if (r == QELMsgIn_parser::bad)
		{
			ResetParser();
			return false;
		}
		break;
	}
	ReportHeld();
	return true;
}

// The route's activity time is refreshed here, once a message is complete, so datagrams that never
// complete one do not keep a route from timing out. A message refused by the dispatcher still
// gives true; the refusal is only logged, within the bound of the sender's host.
bool CQELUDPRoute::handleMessageIn()
{
	m_lastActive = QELNetTickCount();
	if (m_input.m_versionMajor != 1)
	{
		if (LogAllowed())
			QELLogUnsupportedVersion(GetEndpointID());
		return false;
	}
	const int r = m_dispatcher.DispatchMsg(m_input);
	if (r != 0 && RefusedDatagram())
		QELLogRefusal(r, m_input, GetEndpointID());
	return true;
}

int CQELUDPRoute::SendMessage(const QELFileName& file, const char* code, int length, int priority)
{
	if (code == nullptr)
		code = "";
	QELMsgOut_ptr out(new QELMsgOut());
	CQELMsgOut_gen gen(*out);
	CQELDispatcher* tcp = m_dispatcher.GetTcpDispatcher();
	const int id = tcp ? tcp->GetIDByPubFileName(file.relativePath) : -1;
	// The first byte picks the form. Text may come with a negative length, which is then measured;
	// binary data starts with a zero byte and needs its real length. Length 5 with bytes 0, a, b,
	// c, d sends the four bytes from code + 1 under method "B".
	if (code[0] != 0)
	{
		if (length < 0)
			length = (int)std::strlen(code);
		gen.AddFirstLine(file, id);
		// Only a body strictly longer than the threshold is compressed: with a threshold of
		// 204800, a body of exactly 204800 bytes goes out with level 0.
		gen.AddMsgBody(code, length, length > m_compressionThreshold ? (int)m_compressionLevel : 0);
	}
	else
	{
		// binary data: a zero byte, then length - 1 bytes
		const int n = length > 1 ? length - 1 : 0;
		gen.AddFirstLine(file, id, "B ");
		gen.AddBody(code + 1, n, n > m_compressionThreshold ? (int)m_compressionLevel : 0);
	}
	return SendMessage(out);
}

// A result of 0 means handed over, not delivered; how the send went arrives later in handle_send.
// The route must be owned by a shared_ptr, because the pending send keeps it alive.
int CQELUDPRoute::SendMessage(const QELMsgOut_ptr& msg)
{
	if (!msg || msg->m_data.empty())
		return 0;
	if (!m_address)
		return QEL_NotHandled;
	// Counted before the hand-over, since the I/O thread may complete the send before SendTo
	// returns and HasUnsentData compares the two counts.
	++m_sent;
	m_server.SendTo(msg, shared_from_this());
	return 0;
}

int CQELUDPRoute::SendMessage(const char* command, const char* data)
{
	char text[255];
	std::snprintf(text, sizeof(text), "msg={data=\"%s\"}", data ? data : "");
	QELMsgOut_ptr out(new QELMsgOut());
	CQELMsgOut_gen gen(*out);
	gen.AddFirstLine("qel", command);
	const int n = (int)std::strlen(text);
	gen.AddMsgBody(text, n, n > m_compressionThreshold ? (int)m_compressionLevel : 0);
	return SendMessage(out);
}

// A successful send counts as activity and may close the route if that was asked for. A failed one
// is only logged: the route stays and its activity time is not refreshed.
void CQELUDPRoute::handle_send(bool ok, const std::string& error)
{
	if (ok)
	{
		m_lastActive = QELNetTickCount();
		++m_completed;
		if (m_closeAfterSend)
			stop(true);
		return;
	}
	if (LogAllowed())
		CLogger::GetSingleton().WriteFormated("warning: UDP send aborted. nid %s: %s\n", GetNID().c_str(), error.c_str());
}

// Closing takes two steps. With true, the manager first drops the route from its table and then
// calls back with false, which does the route's own part. Calling with false directly leaves the
// route in the manager's table.
void CQELUDPRoute::stop(bool throughManager)
{
	if (throughManager)
		m_manager.stop(shared_from_this());
	else
		handle_stop();
}

void CQELUDPRoute::handle_stop()
{
	if (!m_address)
		return;
	m_dispatcher.RemoveUDPAddress(m_address);
	if (m_logStop && LogAllowed())
		CLogger::GetSingleton().WriteFormated_WithTime("route closed (%s/%d) with id (%s). \n", GetIP().c_str(), (int)GetPort(), GetNID().c_str());
	// what was not logged one by one is summed up (once a window per host)
	m_parser.GetBudget().Host().ReaderGone();
}

bool CQELUDPRoute::IsSenderRoute() const
{
	// a sender's route is known by its temporary id; a declared peer's by its nid
	const std::string nid = GetNID();
	return nid.compare(0, 4, "~udp") == 0;
}

// With a last activity at 1000 and a period of 120000, the route stays while now is at most 121000
// and times out at 121001. A period of 0, a disabled timeout or a route never started keeps it
// open.
int CQELUDPRoute::CheckIdleTimeout(uint32_t now)
{
	const uint32_t last = m_lastActive;
	const int period = m_idlePeriod;
	if (!m_idleTimeout || period == 0 || last == 0 || (uint32_t)(last + (uint32_t)period) >= now)
		return 1;
	if (LogAllowed())
		CLogger::GetSingleton().WriteFormated_WithTime("Route time out (%s/%d) with id (%s). \n", GetIP().c_str(), (int)GetPort(), GetNID().c_str());
	return 0;
}

// ---------------------------------------------------------------------------
// route manager

void CQELUDPRouteManager::start(const CQELUDPRoute_ptr& r)
{
	{
		std::lock_guard<std::recursive_mutex> lock(m_mutex);
		// The route needs its address before this point: getHash gives 0 without one, and such
		// routes would all share one slot. A route already stored for the endpoint is replaced.
		m_routes[r->getHash()] = r;
	}
	r->start();
}

void CQELUDPRouteManager::add(const CQELUDPRoute_ptr& r)
{
	std::lock_guard<std::recursive_mutex> lock(m_mutex);
	m_routes[r->getHash()] = r;
}

// The table entry is erased only when it is this very route, since a newer route may have taken
// the same endpoint. The route's own part runs after the lock is released, because it takes the
// dispatcher's lock.
void CQELUDPRouteManager::stop(const CQELUDPRoute_ptr& r)
{
	{
		std::lock_guard<std::recursive_mutex> lock(m_mutex);
		auto it = m_routes.find(r->getHash());
		if (it != m_routes.end() && it->second == r)
			m_routes.erase(it);
	}
	r->stop(false);
}

void CQELUDPRouteManager::stop_all()
{
	// The table is swapped out under the lock and the routes are closed outside it, so the
	// dispatcher's lock is not taken while this one is held.
	std::unordered_map<uint64_t, CQELUDPRoute_ptr> routes;
	{
		std::lock_guard<std::recursive_mutex> lock(m_mutex);
		routes.swap(m_routes);
	}
	for (auto& r : routes)
		r.second->stop(false);
}

int CQELUDPRouteManager::CheckIdleTimeout()
{
	const uint32_t now = QELNetTickCount();
	// Timed out routes are collected first, since stop erases from m_routes and would break the
	// iteration.
	std::vector<CQELUDPRoute_ptr> timedOut;
	{
		std::lock_guard<std::recursive_mutex> lock(m_mutex);
		for (auto& r : m_routes)
			if (r.second->CheckIdleTimeout(now) == 0)
				timedOut.push_back(r.second);
	}
	for (auto& r : timedOut)
		stop(r);
	return (int)timedOut.size();
}

int CQELUDPRouteManager::CloseIdlestSenderRoutes(int count)
{
	std::vector<CQELUDPRoute_ptr> routes;
	{
		std::lock_guard<std::recursive_mutex> lock(m_mutex);
		routes.reserve(m_routes.size());
		for (auto& r : m_routes)
			if (r.second->IsSenderRoute())
				routes.push_back(r.second);
	}
	// routes between messages first (closing them loses nothing), then those
	// whose message has waited longest for its next datagram
	const uint32_t now = QELNetTickCount();
	// False sorts before true, so routes between messages come first, and the negated idle time
	// puts the longest idle ahead. Routes idle for 9000 and 3000 ms between messages and one idle
	// for 60000 ms in the middle of a message are closed in the order 9000, 3000, 60000.
	auto rank = [now](const CQELUDPRoute_ptr& r) { return std::make_pair(r->IsReadingMessage(), -(int64_t)(now - r->GetLastActiveTime())); };
	// A negative count closes nothing, and a count above the number of sender routes closes all of
	// them.
	const std::size_t n = std::min<std::size_t>(routes.size(), (std::size_t)std::max(count, 0));
	std::partial_sort(routes.begin(), routes.begin() + (std::ptrdiff_t)n, routes.end(),
		[&](const CQELUDPRoute_ptr& a, const CQELUDPRoute_ptr& b) { return rank(a) < rank(b); });
	for (std::size_t i = 0; i < n; ++i)
	{
		// The single lines are held back because HandleReceive writes one line for the whole
		// batch.
		routes[i]->SetLogStop(false);
		stop(routes[i]);
	}
	return (int)n;
}

// The slow message timer calls this on the I/O thread, which also parses the datagrams, so its
// reset does not cut into a running parse. The unsigned difference stays right when the tick count
// wraps: a start of 0xFFFFFF00 and a now of 0x100 give 512 ms.
int CQELUDPRouteManager::DropSlowMessages(uint32_t now, int ms)
{
	std::vector<CQELUDPRoute_ptr> slow;
	{
		std::lock_guard<std::recursive_mutex> lock(m_mutex);
		for (auto& r : m_routes)
			if (r.second->IsReadingMessage() && now - r.second->GetMessageStart() > (uint32_t)std::max(ms, 0))
				slow.push_back(r.second);
	}
	for (auto& r : slow)
	{
		if (r->RefusedDatagram())
			CLogger::GetSingleton().WriteFormated("warning: UDP message from %s not complete after %d ms; dropped\n", r->GetEndpointID().c_str(), ms);
		r->ResetParser();
	}
	return (int)slow.size();
}

// Visits routes until f returns true and gives the number visited, including the one that ended
// the walk: with five routes and true on the second, the result is 2. f runs under the lock and
// must not add or remove routes; the lock is recursive and would let it, breaking the iteration.
int CQELUDPRouteManager::ForEachRoute(const std::function<bool(const CQELUDPRoute_ptr&)>& f)
{
	std::lock_guard<std::recursive_mutex> lock(m_mutex);
	int n = 0;
	for (auto& r : m_routes)
	{
		++n;
		if (f(r.second))
			return n;
	}
	return n;
}

int CQELUDPRouteManager::get_route_count()
{
	std::lock_guard<std::recursive_mutex> lock(m_mutex);
	return (int)m_routes.size();
}

bool CQELUDPRouteManager::HasRoute(uint64_t key)
{
	std::lock_guard<std::recursive_mutex> lock(m_mutex);
	return m_routes.count(key) != 0;
}

// Gives a shared pointer, so the caller can go on using the route even if it is closed and erased
// meanwhile.
CQELUDPRoute_ptr CQELUDPRouteManager::GetRoute(uint64_t key)
{
	std::lock_guard<std::recursive_mutex> lock(m_mutex);
	auto it = m_routes.find(key);
	return it != m_routes.end() ? it->second : CQELUDPRoute_ptr();
}

// ---------------------------------------------------------------------------
// dispatcher

CQELUDPDispatcher::CQELUDPDispatcher(CQELNetUDPServer& server, CQELUDPRouteManager& manager, CQELRuntime* runtime, CQELDispatcher* tcp)
	: m_server(server), m_manager(manager), m_runtime(runtime), m_tcp(tcp)
{
	// This route stays out of the manager's table: its address changes with each explicit send or
	// broadcast, so no key would stay right for it.
	m_sendRoute = std::make_shared<CQELUDPRoute>(manager, *this, server);
}

// The first address under a nid wins; a second one is not stored and gives false. RenameAddress,
// by contrast, overwrites.
bool CQELUDPDispatcher::AddQELUDPAddress(const QELUDPAddress_ptr& a)
{
	if (!a)
		return false;
	std::lock_guard<std::recursive_mutex> lock(m_mutex);
	return m_addresses.emplace(a->GetNID(), a).second;
}

QELUDPAddress_ptr CQELUDPDispatcher::GetQELUDPAddress(const std::string& nid)
{
	std::lock_guard<std::recursive_mutex> lock(m_mutex);
	auto it = m_addresses.find(nid);
	return it != m_addresses.end() ? it->second : QELUDPAddress_ptr();
}

// The old entry has to go before SetNID, as it is found by the old nid, and it is erased only if
// it still belongs to this address. An address already listed under the new nid is replaced.
void CQELUDPDispatcher::RenameAddress(const QELUDPAddress_ptr& a, const char* nid)
{
	if (!a || nid == nullptr || a->GetNID() == nid)
		return;
	std::lock_guard<std::recursive_mutex> lock(m_mutex);
	auto it = m_addresses.find(a->GetNID());
	if (it != m_addresses.end() && it->second == a)
		m_addresses.erase(it);
	a->SetNID(nid);
	m_addresses[nid] = a;
}

void CQELUDPDispatcher::RemoveUDPAddress(const QELUDPAddress_ptr& a)
{
	if (!a)
		return;
	std::lock_guard<std::recursive_mutex> lock(m_mutex);
	// The nid may belong to another address by now, so the entry is compared with this address
	// before it is erased.
	auto it = m_addresses.find(a->GetNID());
	if (it != m_addresses.end() && it->second == a)
		m_addresses.erase(it);
}

void CQELUDPDispatcher::Cleanup()
{
	std::lock_guard<std::recursive_mutex> lock(m_mutex);
	m_addresses.clear();
}

// Goes from nid to address to endpoint key to route, so nids of one endpoint share a route:
// "localhost" and "local", which start registers with the same address and port, both lead to the
// same one. An unknown nid gives a null route.
CQELUDPRoute_ptr CQELUDPDispatcher::CreateGetQELRouteByNID(const std::string& nid)
{
	QELUDPAddress_ptr a = GetQELUDPAddress(nid);
	if (!a)
		return CQELUDPRoute_ptr();
	CQELUDPRoute_ptr r = m_manager.GetRoute(a->GetKey());
	return r ? r : m_server.CreateRoute(a);
}

bool CQELUDPDispatcher::PostNetworkEvent(int code, const char* nid, const char* text) { return PostQELNetworkEvent(code, nid, text); }

// The checks run from general to particular: the target state must exist, then the body must have
// been accepted, and only then does the method decide. Everything but "qel" commands must pass the
// TCP dispatcher's check for public files, so without a TCP dispatcher such messages are denied.
int CQELUDPDispatcher::DispatchMsg(QELMsgIn& msg)
{
	if (!m_runtime || !m_runtime->GetRuntimeState(msg.m_stateName))
		return 5;
	if (msg.m_bodyRefused)
		return QEL_MemoryCapReached;
	CQELUDPRoute* route = static_cast<CQELUDPRoute*>(msg.m_source);
	// the sender is known only by its address: a temporary id, never a nid
	const std::string tid = route ? route->GetEndpointID() : std::string("~udp");
	const std::string sender = QELSenderPart(tid, false, true);
	const std::string& method = msg.m_method;
	// The cast matters where char is signed: a first byte of 0x80 or above would be negative there
	// and the comparison would never hold.
	const bool activation = (!method.empty() && (unsigned char)method[0] >= 0x80) || method == "A" || method == "B";
	if (method == "qel")
	{
		QELLogNetworkCommand(msg);
		if (msg.m_fileName == "connect_overriden")
			PostNetworkEvent(QEL_ConnectionClosed, tid.c_str(), "connection_overwrite");
		return 0;
	}
	// Any other method is treated as an HTTP request: its body is built from the whole message and
	// goes to the handler file rather than to the file the message names.
	if (!activation)
	{
		std::string handler;
		int handlerId = -10;
		if (!m_tcp || !m_tcp->CheckPubFile(handler, handlerId))
			return QEL_AccessDenied;
		return QELDeliverFromOutside(m_runtime, msg.m_stateName, handler, QELHttpRequestBody(msg), QELSenderPart(tid, false), msg.m_budget);
	}
	if (!m_tcp || !m_tcp->CheckPubFile(msg.m_fileName, msg.m_fileId))
		return QEL_AccessDenied;
	if (method == "B")
	{
		// Binary data is turned into a quoted string, so the receiving file gets it as text in
		// data. The encoder starts at position 5, right behind "data=".
		std::string body = "data=";
		QELHelper::EncodeStringInQuotation(body, (int)body.size(), msg.m_code.data(), (int)msg.m_code.size());
		return QELDeliverFromOutside(m_runtime, msg.m_stateName, msg.m_fileName, body, sender, msg.m_budget);
	}
	return QELDeliverFromOutside(m_runtime, msg.m_stateName, msg.m_fileName, msg.m_code, sender, msg.m_budget);
}

// A nid sends the message over the network; without one it is queued in a state of this runtime.
// For the network, 0 means that a route was found, not that the datagram went out.
int CQELUDPDispatcher::Activate_Async(const QELFileName& file, const char* code, int length, int priority)
{
	if (!file.nid.empty())
	{
		CQELUDPRoute_ptr r = CreateGetQELRouteByNID(file.nid);
		if (!r)
			return QEL_NotHandled;
		r->SendMessage(file, code, length, priority);
		return 0;
	}
	CQELRuntimeState_ptr state = m_runtime ? m_runtime->GetRuntimeState(file.stateName) : CQELRuntimeState_ptr();
	if (!state)
		return QEL_NotHandled;
	return state->Activate_async(file.relativePath, code, length, 0);
}

int CQELUDPDispatcher::Activate_Async2(const QELFileName& file, const char* ip, unsigned short port, const char* code, int length, int priority)
{
	uint32_t addr;
	if (ip == nullptr || !QELUDPAddress::ParseIPv4(ip, addr))
	{
		CLogger::GetSingleton().WriteFormated("warning: %s is not an IPv4 address; UDP message not sent\n", ip ? ip : "");
		return QEL_NotHandled;
	}
	// Held until the message is handed over, because all explicit sends and broadcasts share one
	// route. Otherwise another thread could readdress it between the two calls and the message
	// would go to the wrong host.
	std::lock_guard<std::recursive_mutex> lock(m_mutex);
	m_sendRoute->start_send(addr, port);
	m_sendRoute->SendMessage(file, code, length, priority);
	return 0;
}

int CQELUDPDispatcher::Broadcast_Async(const QELFileName& file, unsigned short port, const char* code, int length, int priority)
{
	std::lock_guard<std::recursive_mutex> lock(m_mutex);
	m_sendRoute->start_broadcast(port);
	m_sendRoute->SendMessage(file, code, length, priority);
	return 0;
}

// ---------------------------------------------------------------------------
// server

struct CQELNetUDPServer::Impl
{
	// Declared first so that it is destroyed last: the socket and the timers are built on it and
	// must be gone before it.
	asio::io_context io;
	udp::socket socket{io};
	std::unique_ptr<std::thread> thread;
	std::unique_ptr<asio::executor_work_guard<asio::io_context::executor_type> > work;
	asio::steady_timer idleTimer{io};
	/** Every SweepMs: the summaries of what senders' hosts caused of the log. */
	asio::steady_timer sweepTimer{io};
	/** Drops the messages whose datagrams take longer than the timeout. */
	asio::steady_timer slowTimer{io};
	udp::endpoint sender;
	// one byte more than a message may take, to see datagrams that were cut
	char buffer[ReceiveBufferSize + 1];
};

CQELNetUDPServer::CQELNetUDPServer(CQELRuntime* runtime, CQELDispatcher* tcpDispatcher)
	: m_impl(new Impl())
{
	// Made in the constructor's body, when the other members exist: the dispatcher creates its
	// send route at once, and that route copies m_routesHeld.
	m_dispatcher.reset(new CQELUDPDispatcher(*this, m_routes, runtime, tcpDispatcher));
}

CQELNetUDPServer::~CQELNetUDPServer()
{
	stop();
	// stop returns at once when no thread runs, so routes created without a running server are
	// closed here.
	m_routes.stop_all();
}

// A period of 0 or less turns the timeout off, and a later positive one does not turn it on again;
// EnableIdleTimeout does. Routes copy the period when a sender's first datagram creates them, so
// existing ones keep theirs.
void CQELNetUDPServer::SetIdleTimeoutPeriod(int ms)
{
	m_idlePeriod = ms;
	if (ms <= 0)
	{
		CLogger::GetSingleton().WriteFormated("warning: IdleTimeoutPeriod is 0, we will disable idle time out, otherwise connection will be closed immediately.\n");
		m_idleTimeout = false;
	}
}

void CQELNetUDPServer::ArmIdleTimer(int64_t ms)
{
	m_impl->idleTimer.expires_after(std::chrono::milliseconds(ms > 0 ? ms : 1));
	m_impl->idleTimer.async_wait([this](const boost::system::error_code& e) {
		if (e || m_stopping)
			return;
		if (m_idleTimeout)
			m_routes.CheckIdleTimeout();
		const int period = m_idlePeriod;
		// The timer fires once and is armed again here, at most 120000 ms ahead. A period of 5000
		// is checked every 5 seconds, one of 600000 every 120 seconds, so a route may close up to
		// one step late. With the timeout off it still wakes, so that turning it on later takes
		// effect.
		ArmIdleTimer(period > 0 && period < 120000 ? period : 120000);
	});
}

void CQELNetUDPServer::ArmSweepTimer()
{
	m_impl->sweepTimer.expires_after(std::chrono::milliseconds(SweepMs));
	m_impl->sweepTimer.async_wait([this](const boost::system::error_code& e) {
		if (e || m_stopping)
			return;
		QELPeerHost::Sweep();
		CLogger::FlushOutsideLines();
		ArmSweepTimer();
	});
}

void CQELNetUDPServer::ArmSlowMessageTimer()
{
	// A message is dropped within a tenth of its timeout after the timeout
	// (the setting is read at each step: a change takes effect at the next)
	const int timeout = QELNetLimits::Load(QELNetLimits::Get().udpMessageTimeoutMs);
	// A timeout of 5000 ms gives a step of 500; one of 50 gives 10 instead of 5, and one of 60000
	// gives 2000 instead of 6000.
	const int step = std::clamp(timeout / 10, 10, (int)SweepMs);
	m_impl->slowTimer.expires_after(std::chrono::milliseconds(step));
	m_impl->slowTimer.async_wait([this](const boost::system::error_code& e) {
		if (e || m_stopping)
			return;
		m_routes.DropSlowMessages(QELNetTickCount(), QELNetLimits::Load(QELNetLimits::Get().udpMessageTimeoutMs));
		ArmSlowMessageTimer();
	});
}

std::string CQELNetUDPServer::GetHostIP() const
{
	std::lock_guard<std::mutex> lock(m_addressMutex);
	return m_host;
}

void CQELNetUDPServer::start(const char* host, unsigned short port, bool followsTcp)
{
	std::lock_guard<std::recursive_mutex> lifecycle(m_lifecycle);
	// A start while the server runs changes nothing; another host or port needs a stop first.
	if (m_impl->thread)
		return;
	m_followsTcp = followsTcp && host != nullptr && port != 0;
	try
	{
		udp::endpoint ep(asio::ip::address_v4::any(), port);
		if (port != 0)
		{
			// every interface only when asked for ("0" or "0.0.0.0"); without
			// a host, the loopback
			const std::string bound = host ? host : "127.0.0.1";
			{
				std::lock_guard<std::mutex> lock(m_addressMutex);
				m_host = bound;
			}
			m_port = port;
			// "0" keeps the endpoint for every interface made above. Other text must be a dotted
			// IPv4 address; host names are not resolved and end in the catch below.
			if (bound != "0")
				ep = udp::endpoint(asio::ip::make_address_v4(bound), port);
			CLogger::GetSingleton().WriteFormated("QEL UDP server %s is listening on %s:%d\n", kUDPServerVersion, ep.address().to_string().c_str(), (int)port);
			// no address reuse: another socket cannot bind the port and take
			// the engine's datagrams
			m_impl->socket.open(udp::v4());
			m_impl->socket.bind(ep);
			const uint32_t ip = ep.address().to_v4().to_uint();
			m_dispatcher->AddQELUDPAddress(std::make_shared<QELUDPAddress>(ip ? ip : 0x7F000001u, port, "localhost"));
			m_dispatcher->AddQELUDPAddress(std::make_shared<QELUDPAddress>(ip ? ip : 0x7F000001u, port, "local"));
		}
		else
		{
			{
				std::lock_guard<std::mutex> lock(m_addressMutex);
				m_host.clear();
			}
			m_port = 0;
			m_impl->socket.open(udp::v4());
			m_impl->socket.bind(udp::endpoint(asio::ip::address_v4::any(), 0));
		}
		m_impl->socket.set_option(asio::socket_base::broadcast(true));
		m_boundPort = m_impl->socket.local_endpoint().port();
		// Cleared before the timers are armed, since their handlers end without arming again while
		// it is true, as a previous stop leaves it. The timers are armed before the thread exists;
		// after that their own handlers arm them on the I/O thread.
		m_stopping = false;
		ArmIdleTimer(m_idlePeriod);
		ArmSweepTimer();
		ArmSlowMessageTimer();
		// Keeps the I/O loop from returning for lack of work until stop drops it.
		m_impl->work.reset(new asio::executor_work_guard<asio::io_context::executor_type>(m_impl->io.get_executor()));
		m_impl->thread.reset(new std::thread([this] { m_impl->io.run(); }));
		// Set before the first receive, so that a reply to the first message is not refused by
		// SendTo.
		m_started = true;
		StartReceive();
	}
	catch (const std::exception& e)
	{
		boost::system::error_code ec;
		// stop does nothing when the failure came before the thread was made, so the socket is
		// closed here first; a later start can then open it again.
		m_impl->socket.close(ec);
		stop();
		CLogger::GetSingleton().WriteFormated("QEL UDP server error : %s\n", e.what());
	}
}

void CQELNetUDPServer::StartReceive()
{
	// Only one receive is pending at a time. The buffer and the sender endpoint are shared by all
	// receives, so the next one is armed only after HandleReceive is done with them.
	m_impl->socket.async_receive_from(asio::buffer(m_impl->buffer, sizeof(m_impl->buffer)), m_impl->sender,
		[this](const boost::system::error_code& e, std::size_t n) {
			if (e == asio::error::operation_aborted || !m_impl->socket.is_open())
				return;
			// Three failures in a row are retried at once; from the fourth on, each retry waits 10
			// ms. One good datagram sets the count back to 0.
			if (e)
			{
				// no route for a failed receive; back off when the socket keeps failing
				if (++m_receiveErrors > 3)
					std::this_thread::sleep_for(std::chrono::milliseconds(10));
				StartReceive();
				return;
			}
			m_receiveErrors = 0;
			const udp::endpoint& s = m_impl->sender;
			HandleReceive(0, n, s.address().is_v4() ? s.address().to_v4().to_uint() : 0, s.port());
			StartReceive();
		});
}

void CQELNetUDPServer::HandleReceive(int, std::size_t n, uint32_t ip, uint16_t port)
{
	const uint64_t key = CQELUDPRouteManager::MakeKey(ip, port);
	CQELUDPRoute_ptr route = m_routes.GetRoute(key);
	const bool created = !route;
	if (created)
	{
		// Anyone can send from any address: the table of senders' routes is
		// bounded, and a full one makes room by closing a quarter of them,
		// those idle longest, at once.
		route = std::make_shared<CQELUDPRoute>(m_routes, *m_dispatcher, *this);
		QELUDPAddress_ptr a = std::make_shared<QELUDPAddress>(ip, port, std::string());
		route->SetQELUDPAddress(a);
		const int maxRoutes = std::max(1, (int)QELNetLimits::Get().maxUdpRoutes);
		if (m_routes.get_route_count() >= maxRoutes)
		{
			// With a limit of 1000 this closes up to 250 routes, with a limit of 1 just one.
			// Declared peers count towards the limit but are not closed, so nothing may be closed,
			// and the new route is added all the same.
			const int closed = m_routes.CloseIdlestSenderRoutes(std::max(1, maxRoutes / 4));
			// the sender that made the table full is the one whose bound it takes
			if (closed > 0 && route->LogAllowed())
				CLogger::GetSingleton().WriteFormated("warning: %d UDP routes of senders idle longest are closed: the routes passed %d\n", closed, maxRoutes);
		}
		// The id is made from the route's address, so the address is set first with an empty nid.
		// The nid must be final before the address is added below, as it becomes the key there.
		a->SetNID(route->GetEndpointID());
		// routes of senders expire like the server's connections
		route->EnableIdleTimeout(m_idleTimeout);
		route->SetIdleTimeoutPeriod(m_idlePeriod);
		m_dispatcher->AddQELUDPAddress(a);
		m_routes.start(route);
	}
	if (n > ReceiveBufferSize)
	{
		if (route->RefusedDatagram())
			CLogger::GetSingleton().WriteFormated("warning: UDP datagram from %s is longer than %d bytes; dropped\n", route->GetEndpointID().c_str(), (int)ReceiveBufferSize);
		// The cut datagram leaves a gap in the bytes, so a message begun by earlier datagrams is
		// thrown away with it. A datagram of 8192 bytes passes; one of 8193 or more does not.
		route->ResetParser();
		return;
	}
	if (route->handleReceivedData(m_impl->buffer, n))
	{
		// messages still arriving have a budget of their own: the route that
		// passes it loses its message
		const int64_t budget = QELNetLimits::Load(QELNetLimits::Get().maxUdpBuffered);
		// The count is current here, as handleReceivedData has just reported what this route
		// holds. The reset below reports again and so lowers it.
		if (route->IsReadingMessage() && GetRoutesHeld() > budget)
		{
			if (route->RefusedDatagram())
				CLogger::GetSingleton().WriteFormated("warning: UDP messages still arriving pass %lld bytes; the message from %s is dropped\n",
					(long long)budget, route->GetEndpointID().c_str());
			route->ResetParser();
		}
		return;
	}
	// Anyone can send a datagram from any address: a bad one closes only the
	// route it just opened. A route that existed before (a declared peer, or a
	// sender that already spoke) keeps its state; only valid messages change it.
	if (created)
	{
		if (route->LogAllowed())
			CLogger::GetSingleton().WriteFormated("warning: message parsing failed when received data. we will close route. nid %s \n", route->GetEndpointID().c_str());
		m_routes.stop(route);
	}
	else if (route->LogAllowed())
		CLogger::GetSingleton().WriteFormated("warning: message parsing failed when received data; datagram dropped. nid %s \n", route->GetNID().c_str());
}

void CQELNetUDPServer::SendTo(const QELMsgOut_ptr& msg, const CQELUDPRoute_ptr& route)
{
	const QELUDPAddress_ptr& a = route->GetQELUDPAddress();
	if (!a || !m_started)
	{
		route->handle_send(false, "socket closed");
		return;
	}
	// the socket is used only on the I/O thread; the datagram goes there
	const udp::endpoint ep(asio::ip::address_v4(a->GetIP()), a->GetPort());
	// The endpoint was taken on the calling thread because the shared send route may have a new
	// address by the time this runs. msg and route are captured up to the completion: the socket
	// reads straight from m_data.
	asio::post(m_impl->io, [this, msg, route, ep] {
		if (!m_impl->socket.is_open())
		{
			route->handle_send(false, "socket closed");
			return;
		}
		m_impl->socket.async_send_to(asio::buffer(msg->m_data), ep, [msg, route](const boost::system::error_code& e, std::size_t) {
			route->handle_send(!e, e ? e.message() : std::string());
		});
	});
}

void CQELNetUDPServer::SendTo(const char* data, std::size_t length, const std::string& ip, unsigned short port)
{
	uint32_t addr;
	if (!m_started || !QELUDPAddress::ParseIPv4(ip, addr))
		return;
	// The caller's buffer may be gone when the I/O thread sends, so the bytes are copied, and the
	// completion handler holds the copy until the send has ended.
	auto copy = std::make_shared<std::string>(data, length);
	const udp::endpoint ep(asio::ip::address_v4(addr), port);
	asio::post(m_impl->io, [this, copy, ep] {
		if (m_impl->socket.is_open())
			m_impl->socket.async_send_to(asio::buffer(*copy), ep, [copy](const boost::system::error_code&, std::size_t) {});
	});
}

bool CQELNetUDPServer::FollowTcpHost(const std::string& host)
{
	std::lock_guard<std::recursive_mutex> lifecycle(m_lifecycle);
	if (!m_followsTcp || !m_started || host.empty() || host == GetHostIP())
		return false;
	const unsigned short port = m_port;
	// Both calls take m_lifecycle again, which works because it is recursive, and no other start
	// or stop can come between them. Passing true keeps the socket following later changes of the
	// TCP host.
	stop();
	start(host.c_str(), port, true);
	return true;
}

// The address is not added to the dispatcher's table here. The route's idle period stays 0, so
// unlike a sender's route it does not time out unless a period is set on it.
CQELUDPRoute_ptr CQELNetUDPServer::CreateRoute(const QELUDPAddress_ptr& address)
{
	CQELUDPRoute_ptr r = std::make_shared<CQELUDPRoute>(m_routes, *m_dispatcher, *this);
	r->SetQELUDPAddress(address);
	m_routes.start(r);
	return r;
}

void CQELNetUDPServer::stop()
{
	std::lock_guard<std::recursive_mutex> lifecycle(m_lifecycle);
	if (!m_impl->thread)
		return;
	m_started = false;
	// A timer that fired before the cancel below still runs its handler: it
	// arms no more, so that the I/O loop runs out of work and the thread ends.
	m_stopping = true;
	// the socket and the routes are closed on the I/O thread; with the
	// receive ended and the timer cancelled the loop then runs out of work
	asio::post(m_impl->io, [this] {
		boost::system::error_code ec;
		m_impl->idleTimer.cancel(ec);
		m_impl->sweepTimer.cancel(ec);
		m_impl->slowTimer.cancel(ec);
		m_routes.stop_all();
		m_impl->socket.close(ec);
	});
	m_impl->work.reset();
	if (std::this_thread::get_id() != m_impl->thread->get_id())
		m_impl->thread->join();
	else
	{
		m_impl->io.stop();
		m_impl->thread->detach();
	}
	m_impl->thread.reset();
	boost::system::error_code ec;
	m_impl->socket.close(ec);
	// Closing the routes removed only their own addresses; names without a route, such as
	// "localhost", are still listed. They must go, since AddQELUDPAddress keeps old entries and
	// the next start would otherwise leave them at the previous host.
	m_dispatcher->Cleanup();
	// A loop that ran out of work stays stopped, and run would return at once; this makes the next
	// start possible.
	m_impl->io.restart();
	m_boundPort = 0;
}
} // namespace QEL
