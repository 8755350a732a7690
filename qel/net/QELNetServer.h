#pragma once
// The TCP message server of a process: one I/O thread running every
// connection, the listening socket and its accept loop, the idle sweep, the
// connection manager and the dispatcher. A server started with the port "0"
// runs its I/O thread for outgoing connections without listening.
#include "qel/net/QELDispatcher.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

namespace QEL
{
class CQELRuntime;

class CQELNetServer
{
public:
	/** runtime: where incoming messages are delivered (not owned). */
	explicit CQELNetServer(CQELRuntime* runtime);
	virtual ~CQELNetServer();
	CQELNetServer(const CQELNetServer&) = delete;
	CQELNetServer& operator=(const CQELNetServer&) = delete;

	/** Null arguments keep the present host or port. start and stop may be
	 * called from any thread, at once too: one at a time runs the life cycle. */
	void start(const char* host = nullptr, const char* port = nullptr);
	void stop();
	void Cleanup() { m_dispatcher.Cleanup(); }

	void SetTCPKeepAlive(bool v);
	bool IsTCPKeepAliveEnabled() const { return m_tcpKeepAlive; }
	void SetTCPNoDelay(bool v);
	bool IsTcpNoDelay() const { return m_tcpNoDelay; }
	void SetKeepAlive(bool v);
	bool IsKeepAliveEnabled() const { return m_keepAlive; }
	void EnableIdleTimeout(bool v) { m_idleTimeout = v; }
	bool IsIdleTimeoutEnabled() const { return m_idleTimeout; }
	void SetIdleTimeoutPeriod(int ms);
	int GetIdleTimeoutPeriod() const { return m_idlePeriod; }
	void SetMaxPendingConnections(int n) { m_maxPending = n; }
	int GetMaxPendingConnections() const { return m_maxPending; }
	void EnableAnsiMode(bool v);
	bool IsAnsiMode() const;

	/** Copies: a start on another thread may change them. */
	virtual std::string GetHostPort();
	virtual std::string GetHostIP();
	virtual bool IsServerStarted() { return m_started; }
	/** start was called and stop not since (the server need not listen yet):
	 * its I/O thread runs the connections. */
	bool IsRunning() const { return m_running; }
	/** The port actually bound (useful when listening on port "0"+). */
	int GetBoundPort() const { return m_boundPort; }

	/** A new outgoing connection to the address, connecting in the background;
	 * none while the server does not run (nothing would connect it). */
	CQELConnection_ptr CreateConnection(const QELRuntimeAddress_ptr& address);

	/** Milliseconds a TCP connect took, or -1. Blocks the caller. */
	static int Ping(const char* host, const char* port, unsigned int unused = 0);
	static std::string GetExternalIPList();
	static std::string GetBroadcastAddressList();
	static std::string GetExternalIP();
	/** "a.b.c.255" for a private IPv4 address, else "". */
	static std::string BroadcastAddressOf(const std::string& ipv4);

	CQELDispatcher& GetDispatcher() { return m_dispatcher; }
	CQELConnectionManager& GetConnectionManager() { return m_manager; }

private:
	struct Impl;
	void handle_resolve_local(int errorCode, const std::string& message);
	void StartAccept();
	/** Accepts again in ms milliseconds. */
	void RetryAccept(int ms);
	void ArmIdleTimer(int64_t ms);

	std::unique_ptr<Impl> m_impl;
	CQELConnectionManager m_manager;
	/** Held by start, stop and CreateConnection: the I/O thread is made,
	 * joined and dropped by one caller at a time. Never taken on the I/O
	 * thread, which stop waits for. */
	std::recursive_mutex m_lifecycle;
	std::atomic<bool> m_running{false};
	/** Changed by every stop: what a start set off on the I/O thread (its
	 * resolution and listen) belongs to the start of its epoch. */
	std::atomic<uint64_t> m_epoch{0};
	/** Guards the host and port texts (the I/O thread reads them too). */
	mutable std::mutex m_addressMutex;
	std::string m_host = "127.0.0.1";
	std::string m_port = "60001";
	std::atomic<bool> m_tcpKeepAlive{false};
	std::atomic<bool> m_keepAlive{false};
	std::atomic<bool> m_tcpNoDelay{false};
	std::atomic<bool> m_idleTimeout{true};
	std::atomic<bool> m_started{false};
	std::atomic<int> m_idlePeriod{120000};
	std::atomic<int> m_maxPending{1000};
	std::atomic<int> m_boundPort{0};
	CQELDispatcher m_dispatcher;
};
} // namespace QEL
