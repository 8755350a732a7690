#pragma once
// The networking layer of one runtime: its TCP server, UDP server and HTTP
// request pools. It registers itself with the runtime both as the dispatcher
// of activations whose address names a network id (TCP when the transport is
// not 0, else UDP) and as the runtime's network services (settings, servers,
// public files, request pools, per-frame work, shutdown).
#include "qel/runtime/IQELNetworkDispatcher.h"
#include "qel/runtime/IQELNetworkServices.h"

#include <memory>
#include <mutex>

namespace KelmEngine
{
class CQELNetClient;
}

namespace QEL
{
class CQELRuntime;
class CQELNetServer;
class CQELNetUDPServer;

class CQELNetworkLayer : public IQELNetworkDispatcher, public IQELNetworkServices
{
public:
	/** Registers itself with the runtime (when given). */
	explicit CQELNetworkLayer(CQELRuntime* runtime);
	~CQELNetworkLayer() override;
	CQELNetworkLayer(const CQELNetworkLayer&) = delete;
	CQELNetworkLayer& operator=(const CQELNetworkLayer&) = delete;

	// IQELNetworkDispatcher
	int Activate(const QELFileName& address, const char* code, int length, int queueFlag, int transport) override;

	// IQELNetworkServices
	int GetSetting(QELNetSetting which) override;
	void SetSetting(QELNetSetting which, int value) override;
	std::string GetText(QELNetText which) override;
	void StartServer(const char* host, const char* port) override;
	void StopServer() override;
	void StartUDPServer(const char* host, unsigned short port) override;
	void StopUDPServer() override;
	int Ping(const char* host, const char* port, int waitTimeMs) override;
	void AddPublicFile(const std::string& fileName, int id) override;
	void ClearPublicFiles() override;
	std::string GetRemoteIP(const char* nid) override;
	void Accept(const char* tid, const char* nid) override;
	void Reject(const char* nid, int reason) override;
	void SetProtocol(const char* nid, int protocol) override;
	bool AppendURLRequest(KelmEngine::CURLRequestTask* task, const char* poolName) override;
	bool ChangeRequestPoolSize(const char* poolName, int size) override;
	bool AsyncDownload(const char* url, const char* saveToFile, const char* callback) override;
	void ProcessFrame() override;
	/** Stops both servers (each logged) and releases the HTTP client. */
	void Shutdown() override;

	CQELNetServer& GetTcpServer() { return *m_tcp; }
	CQELNetUDPServer& GetUdpServer() { return *m_udp; }
	/** The HTTP client, created on first use. */
	KelmEngine::CQELNetClient& GetHttpClient();
	void Cleanup() { Shutdown(); }

private:
	CQELRuntime* m_runtime;
	std::unique_ptr<CQELNetServer> m_tcp;
	std::unique_ptr<CQELNetUDPServer> m_udp;
	// The HTTP client's pools run in the frame (ProcessFrame) while states on
	// threads of their own append requests and resize pools: one lock for its
	// creation and every use.
	std::recursive_mutex m_httpMutex;
	std::unique_ptr<KelmEngine::CQELNetClient> m_http;
};
} // namespace QEL
