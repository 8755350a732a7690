#pragma once
// The networking layer's servers, dispatchers and HTTP client as the runtime
// reaches them for its settings, network entry points and per-frame work.
// The networking layer registers one with CQELRuntime::SetNetworkServices;
// until then the runtime keeps the settings itself with the servers'
// construction defaults, and starting servers or sending does nothing.
#include <string>

namespace KelmEngine
{
class CURLRequestTask;
}

namespace QEL
{
using KelmEngine::CURLRequestTask;

/** Integer and boolean settings (booleans as 0 and 1). */
enum QELNetSetting
{
	QELNet_TCPKeepAlive,
	QELNet_KeepAlive,
	QELNet_TCPNoDelay,
	QELNet_IdleTimeout,
	QELNet_IdleTimeoutPeriod,
	QELNet_CompressionThreshold,
	QELNet_CompressionLevel,
	QELNet_MaxPendingConnections,
	QELNet_EnableAnsiMode,
	QELNet_UseCompressionIncoming,
	QELNet_UseCompressionOutgoing,
	QELNet_IsServerStarted,          // read only
	QELNet_UDPIdleTimeout,
	QELNet_UDPIdleTimeoutPeriod,
	QELNet_UDPCompressionThreshold,
	QELNet_UDPCompressionLevel,
	QELNet_UDPUseCompression,
	QELNet_IsUDPServerStarted,       // read only
	QELNet_UDPHostPort,              // read only
	QELNet_MaxConnectionsPerHost,
	QELNet_MaxOutgoingBytes,
	QELNet_UDPMaxBufferedBytes,
	QELNet_UDPMessageTimeout,
	QELNet_MaxPeerBufferedBytes,
	QELNet_MaxPageBufferedBytes,
	QELNet_MaxHttpResponseBytes,
	QELNet_MaxHttpResponseTotal,
	QELNet_MaxDownloadBytes,
	QELNet_SettingCount
};

/** Text settings and lists (all read only). */
enum QELNetText
{
	QELNet_HostIP,
	QELNet_HostPort,
	QELNet_UDPHostIP,
	QELNet_ExternalIPList,
	QELNet_BroadcastAddressList,
};

class IQELNetworkServices
{
public:
	virtual ~IQELNetworkServices() = default;

	virtual int GetSetting(QELNetSetting which) = 0;
	virtual void SetSetting(QELNetSetting which, int value) = 0;
	virtual std::string GetText(QELNetText which) = 0;

	virtual void StartServer(const char* host, const char* port) = 0;
	virtual void StopServer() = 0;
	virtual void StartUDPServer(const char* host, unsigned short port) = 0;
	virtual void StopUDPServer() = 0;
	/** TCP connection test; -1 for a missing host or port. */
	virtual int Ping(const char* host, const char* port, int waitTimeMs) = 0;

	virtual void AddPublicFile(const std::string& fileName, int id) = 0;
	virtual void ClearPublicFiles() = 0;
	/** The remote IP text of the TCP connection of that network id, or "". */
	virtual std::string GetRemoteIP(const char* nid) = 0;
	virtual void Accept(const char* tid, const char* nid) = 0;
	virtual void Reject(const char* nid, int reason) = 0;
	virtual void SetProtocol(const char* nid, int protocol) = 0;

	/** HTTP request pools. */
	virtual bool AppendURLRequest(CURLRequestTask* task, const char* poolName) = 0;
	virtual bool ChangeRequestPoolSize(const char* poolName, int size) = 0;
	/** Starts a download of url into saveToFile whose completion activates callback; false when refused. */
	virtual bool AsyncDownload(const char* url, const char* saveToFile, const char* callback) = 0;
	/** Per frame on the main thread: finished HTTP requests reach their callbacks, queued ones start. */
	virtual void ProcessFrame() = 0;
	/** Stops the servers and releases the HTTP client (runtime clean-up). */
	virtual void Shutdown() = 0;
};
} // namespace QEL
