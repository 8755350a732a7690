#pragma once
// The UDP transport: one IPv4 socket and I/O thread, routes per remote
// endpoint (each with its own parser), the table of named UDP addresses and
// the three ways of sending (to a nid, to an explicit address, broadcast).
// A datagram's sender address is not an identity: incoming messages carry the
// temporary id made from the sender's address, never a declared peer's nid.
#include "qel/net/QELWireFormat.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

namespace QEL
{
class CQELDispatcher;
class CQELNetUDPServer;
class CQELRuntime;
class CQELUDPRouteManager;
class CQELUDPDispatcher;
class QELFileName;

/** An IPv4 endpoint (host byte order) with the nid it is known by. */
class QELUDPAddress : public std::enable_shared_from_this<QELUDPAddress>
{
public:
	QELUDPAddress(uint32_t ip, uint16_t port, const std::string& nid) : m_ip(ip), m_port(port), m_nid(nid) {}
	/** Parses a dotted IPv4 text; false when it is not one. */
	static bool ParseIPv4(const std::string& text, uint32_t& ip);
	static std::string FormatIPv4(uint32_t ip);
	uint32_t GetIP() const { return m_ip; }
	uint16_t GetPort() const { return m_port; }
	uint64_t GetKey() const { return ((uint64_t)m_ip << 32) | m_port; }
	std::string GetNID() const
	{
		std::lock_guard<std::mutex> lock(m_mutex);
		return m_nid;
	}
	void SetNID(const std::string& nid)
	{
		std::lock_guard<std::mutex> lock(m_mutex);
		m_nid = nid;
	}

private:
	uint32_t m_ip;
	uint16_t m_port;
	mutable std::mutex m_mutex;
	std::string m_nid;
};
typedef std::shared_ptr<QELUDPAddress> QELUDPAddress_ptr;

class CQELUDPRoute : public std::enable_shared_from_this<CQELUDPRoute>
{
public:
	CQELUDPRoute(CQELUDPRouteManager& manager, CQELUDPDispatcher& dispatcher, CQELNetUDPServer& server);
	~CQELUDPRoute();
	CQELUDPRoute(const CQELUDPRoute&) = delete;
	CQELUDPRoute& operator=(const CQELUDPRoute&) = delete;

	void start();
	void start_send(uint32_t ip, uint16_t port);
	void start_broadcast(uint16_t port);
	/** The bytes of one datagram; false when they are not a valid message (the parser is reset). */
	bool handleReceivedData(const char* data, std::size_t length);
	bool handleMessageIn();

	/** 0 sent (or handed to the socket), 1 no address. */
	int SendMessage(const QELFileName& file, const char* code, int length, int priority);
	int SendMessage(const QELMsgOut_ptr& msg);
	int SendMessage(const char* command, const char* data);
	void handle_send(bool ok, const std::string& error);
	void stop(bool throughManager);
	void handle_stop();
	/** 1 stays, 0 timed out. */
	int CheckIdleTimeout(uint32_t now);
	void CloseAfterSend() { m_closeAfterSend = true; }

	uint64_t getHash() const { return m_address ? m_address->GetKey() : 0; }
	std::string GetNID() const { return m_address ? m_address->GetNID() : std::string(); }
	bool SetNID(const char* nid);
	/** The route's peer; its host's share, queue places and log bounds are
	 * the route's from now on. */
	void SetQELUDPAddress(const QELUDPAddress_ptr& a);
	const QELUDPAddress_ptr& GetQELUDPAddress() const { return m_address; }
	std::string GetIP() const { return m_address ? QELUDPAddress::FormatIPv4(m_address->GetIP()) : std::string(); }
	uint16_t GetPort() const { return m_address ? m_address->GetPort() : 0; }
	/** The temporary id of the endpoint: "~udp" dotted address "_" port. */
	std::string GetEndpointID() const;

	void SetUseCompression(bool v);
	bool IsUseCompression() const { return m_compressionLevel != 0; }
	void SetCompressionLevel(int v) { m_compressionLevel = v; }
	int GetCompressionLevel() const { return m_compressionLevel; }
	void SetCompressionThreshold(int v) { m_compressionThreshold = v; }
	int GetCompressionThreshold() const { return m_compressionThreshold; }
	void EnableIdleTimeout(bool v) { m_idleTimeout = v; }
	bool IsIdleTimeoutEnabled() const { return m_idleTimeout; }
	void SetIdleTimeoutPeriod(int ms) { m_idlePeriod = ms; }
	int GetIdleTimeoutPeriod() const { return m_idlePeriod; }
	uint32_t GetLastActiveTime() const { return m_lastActive; }
	void TickSend() { m_lastActive = QELNetTick(); }
	void TickReceive() { m_lastActive = QELNetTick(); }
	bool HasUnsentData() const { return m_sent != m_completed; }
	QELMsgIn& GetInput() { return m_input; }
	void ResetParser()
	{
		m_input.reset();
		m_parser.reset();
		ReportHeld();
	}
	/** A message of this route has begun to arrive and is not complete. */
	bool IsReadingMessage() const { return m_parser.InMessage(); }
	/** When the message being read began to arrive (QELNetTickCount). */
	uint32_t GetMessageStart() const { return m_messageStart.load(std::memory_order_relaxed); }
	/** The route of a sender known only by its address (not a declared peer). */
	bool IsSenderRoute() const;
	/** False: the route closes without its log line (the caller sums up). */
	void SetLogStop(bool log) { m_logStop = log; }
	/** A datagram or message of this sender was refused: true when it is to
	 * be logged (within the bound of the sender's host). */
	bool RefusedDatagram() { return m_parser.GetBudget().Host().LogRefusal(); }
	/** A line about this route is due: true when the log level asks for it
	 * and the bound of the sender's host lets it through. */
	bool LogAllowed();

private:
	static uint32_t QELNetTick();
	/** Tells the server's count of what routes hold what this one holds now. */
	void ReportHeld();
	CQELUDPRouteManager& m_manager;
	CQELUDPDispatcher& m_dispatcher;
	CQELNetUDPServer& m_server;
	QELUDPAddress_ptr m_address;
	QELMsgIn m_input;
	QELMsgIn_parser m_parser;
	bool m_logStop = true;
	std::atomic<int> m_compressionLevel{0};
	std::atomic<int> m_compressionThreshold{2048000};
	std::atomic<bool> m_idleTimeout{true};
	std::atomic<uint32_t> m_sent{0};
	std::atomic<uint32_t> m_completed{0};
	std::atomic<bool> m_closeAfterSend{false};
	std::atomic<int> m_idlePeriod{0};
	std::atomic<uint32_t> m_lastActive{0};
	std::atomic<uint32_t> m_messageStart{0};
	/** The bytes all routes of the server hold (shared: a route may outlive it). */
	std::shared_ptr<std::atomic<int64_t> > m_routesHeld;
	int64_t m_reported = 0;
};
typedef std::shared_ptr<CQELUDPRoute> CQELUDPRoute_ptr;

class CQELUDPRouteManager
{
public:
	void start(const CQELUDPRoute_ptr& r);
	void add(const CQELUDPRoute_ptr& r);
	void stop(const CQELUDPRoute_ptr& r);
	void stop_all();
	int CheckIdleTimeout();
	/** Closes up to count routes of senders (never a declared peer's): those
	 * between messages first, the ones idle longest first; returns how many. */
	int CloseIdlestSenderRoutes(int count);
	/** Drops the messages that began to arrive more than ms ago and are not
	 * complete (the routes stay); returns how many. */
	int DropSlowMessages(uint32_t now, int ms);
	int ForEachRoute(const std::function<bool(const CQELUDPRoute_ptr&)>& f);
	int get_route_count();
	bool HasRoute(uint64_t key);
	CQELUDPRoute_ptr GetRoute(uint64_t key);
	static uint64_t MakeKey(uint32_t ip, uint16_t port) { return ((uint64_t)ip << 32) | port; }

private:
	std::unordered_map<uint64_t, CQELUDPRoute_ptr> m_routes;
	std::recursive_mutex m_mutex;
};

class CQELUDPDispatcher
{
public:
	CQELUDPDispatcher(CQELNetUDPServer& server, CQELUDPRouteManager& manager, CQELRuntime* runtime, CQELDispatcher* tcp);

	void SetUseCompressionRoute(bool v) { m_useCompression = v; }
	bool IsUseCompressionRoute() const { return m_useCompression; }
	void SetCompressionLevel(int v) { m_compressionLevel = v; }
	int GetCompressionLevel() const { return m_compressionLevel; }
	void SetCompressionThreshold(int v) { m_compressionThreshold = v; }
	int GetCompressionThreshold() const { return m_compressionThreshold; }

	bool AddQELUDPAddress(const QELUDPAddress_ptr& a);
	QELUDPAddress_ptr GetQELUDPAddress(const std::string& nid);
	void RenameAddress(const QELUDPAddress_ptr& a, const char* nid);
	void RemoveUDPAddress(const QELUDPAddress_ptr& a);
	CQELUDPRoute_ptr CreateGetQELRouteByNID(const std::string& nid);
	int DispatchMsg(QELMsgIn& msg);
	static bool PostNetworkEvent(int code, const char* nid, const char* text);
	int Activate_Async(const QELFileName& file, const char* code, int length, int priority);
	/** false in ok when ip is not a dotted IPv4 address (nothing sent). */
	int Activate_Async2(const QELFileName& file, const char* ip, unsigned short port, const char* code, int length, int priority);
	int Broadcast_Async(const QELFileName& file, unsigned short port, const char* code, int length, int priority);
	void Cleanup();

	CQELDispatcher* GetTcpDispatcher() const { return m_tcp; }

private:
	std::map<std::string, QELUDPAddress_ptr> m_addresses;
	std::recursive_mutex m_mutex;
	// set by scripts of any thread while the network thread reads them
	std::atomic<bool> m_useCompression{false};
	std::atomic<int> m_compressionLevel{-1};
	std::atomic<int> m_compressionThreshold{204800};
	CQELUDPRoute_ptr m_sendRoute;
	CQELNetUDPServer& m_server;
	CQELUDPRouteManager& m_manager;
	CQELRuntime* m_runtime;
	CQELDispatcher* m_tcp;
};

class CQELNetUDPServer
{
public:
	enum { ReceiveBufferSize = 8192, SweepMs = 2000 };
	CQELNetUDPServer(CQELRuntime* runtime, CQELDispatcher* tcpDispatcher);
	~CQELNetUDPServer();
	CQELNetUDPServer(const CQELNetUDPServer&) = delete;
	CQELNetUDPServer& operator=(const CQELNetUDPServer&) = delete;

	/** Binds host and port; host "0" or "0.0.0.0" is every interface. With
	 * port 0 the socket only sends (any interface, a port the system picks).
	 * followsTcp: the host is the TCP server's (see FollowTcpHost). The
	 * socket is the engine's alone: no other socket may bind its address. */
	void start(const char* host, unsigned short port, bool followsTcp = false);
	/** start and stop may be called from any thread, at once too: one at a
	 * time runs the life cycle. */
	void stop();
	void Cleanup() { m_dispatcher->Cleanup(); }
	void SendTo(const QELMsgOut_ptr& msg, const CQELUDPRoute_ptr& route);
	void SendTo(const char* data, std::size_t length, const std::string& ip, unsigned short port);
	CQELUDPRoute_ptr CreateRoute(const QELUDPAddress_ptr& address);
	/** The bytes the routes hold for messages still arriving. */
	int64_t GetRoutesHeld() const { return m_routesHeld->load(std::memory_order_relaxed); }
	const std::shared_ptr<std::atomic<int64_t> >& RoutesHeldCount() const { return m_routesHeld; }
	/** Started without a host of its own (the host of the TCP server, or its
	 * default, was taken): a TCP server started later on another host moves
	 * the UDP socket there. Returns true when it moved. */
	bool FollowTcpHost(const std::string& host);
	unsigned int Ping(const char*, const char*, unsigned int) { return 0xFFFFFFFFu; }

	void EnableIdleTimeout(bool v) { m_idleTimeout = v; }
	bool IsIdleTimeoutEnabled() const { return m_idleTimeout; }
	int GetIdleTimeoutPeriod() const { return m_idlePeriod; }
	void SetIdleTimeoutPeriod(int ms);
	/** A copy: a start on another thread may change it. */
	std::string GetHostIP() const;
	unsigned short GetHostPort() const { return m_port; }
	/** The local port of the socket (also when the system chose it). */
	unsigned short GetBoundPort() const { return m_boundPort; }
	bool IsServerStarted() const { return m_started; }

	CQELUDPDispatcher& GetDispatcher() { return *m_dispatcher; }
	CQELUDPRouteManager& GetRouteManager() { return m_routes; }

private:
	struct Impl;
	void StartReceive();
	void HandleReceive(int error, std::size_t n, uint32_t ip, uint16_t port);
	void ArmIdleTimer(int64_t ms);
	void ArmSweepTimer();

	/** Arms the timer that drops messages whose datagrams take too long, at a
	 * step that fits the timeout (a tenth of it, from 10 ms to SweepMs). */
	void ArmSlowMessageTimer();

	CQELUDPRouteManager m_routes;
	std::unique_ptr<Impl> m_impl;
	/** Held by start and stop: the I/O thread is made, joined and dropped by
	 * one caller at a time. Never taken on the I/O thread, which stop joins. */
	std::recursive_mutex m_lifecycle;
	/** Guards the host text, which other threads read. */
	mutable std::mutex m_addressMutex;
	std::string m_host = "0.0.0.0";
	std::atomic<unsigned short> m_port{8099};
	std::atomic<unsigned short> m_boundPort{0};
	std::atomic<int> m_idlePeriod{120000};
	std::atomic<bool> m_idleTimeout{true};
	std::atomic<bool> m_started{false};
	/** From the start of a stop: the timers arm no more. */
	std::atomic<bool> m_stopping{false};
	bool m_followsTcp = false;
	int m_receiveErrors = 0;
	std::shared_ptr<std::atomic<int64_t> > m_routesHeld = std::make_shared<std::atomic<int64_t> >(0);
	std::unique_ptr<CQELUDPDispatcher> m_dispatcher;
};
} // namespace QEL
