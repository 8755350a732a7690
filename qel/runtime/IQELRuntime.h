#pragma once
// The runtime interface through which plug-ins and the script API create and
// find states, route activations, change network settings, manage public
// files and connections, queue URL requests and use channels.
#include <string>

namespace KelmEngine
{
class CURLRequestTask;
}

namespace QEL
{
class IQELRuntimeState;

class IQELRuntime
{
public:
	virtual void Init() = 0;
	virtual void Run(bool toEnd = false) = 0;
	virtual void Cleanup() = 0;
	virtual void SetHostMainStatesInFrameMove(bool host) = 0;
	virtual IQELRuntimeState* CreateState(const char* name, int type) = 0;
	virtual IQELRuntimeState* GetState(const char* name) = 0;
	virtual IQELRuntimeState* CreateGetState(const char* name, int type) = 0;
	virtual bool DeleteState(IQELRuntimeState* state) = 0;
	virtual IQELRuntimeState* GetMainState() = 0;
	virtual bool AddToMainThread(IQELRuntimeState* state) = 0;
	virtual int Activate(IQELRuntimeState* caller, const char* address, const char* code, int length,
		int channel, int priority, int transport) = 0;

	// network settings and entry points (forwarded to the networking layer)
	virtual void SetUseCompression(bool incoming, bool outgoing) = 0;
	/** key may be null (kept); mode 0 keeps its form, 1 plain text, other values the high-bit form. */
	virtual void SetCompressionKey(const char* key, int length, int mode) = 0;
	virtual void SetCompressionLevel(int level) = 0;
	virtual int GetCompressionLevel() = 0;
	virtual void SetCompressionThreshold(int bytes) = 0;
	virtual int GetCompressionThreshold() = 0;
	virtual void SetTCPKeepAlive(bool on) = 0;
	virtual bool IsTCPKeepAliveEnabled() = 0;
	virtual void SetKeepAlive(bool on) = 0;
	virtual bool IsKeepAliveEnabled() = 0;
	virtual void EnableIdleTimeout(bool on) = 0;
	virtual bool IsIdleTimeoutEnabled() = 0;
	virtual void SetIdleTimeoutPeriod(int ms) = 0;
	virtual int GetIdleTimeoutPeriod() = 0;
	virtual void StartNetServer(const char* host, const char* port) = 0;
	virtual void StopNetServer() = 0;
	virtual void AddPublicFile(const std::string& fileName, int id) = 0;
	virtual void ClearPublicFiles() = 0;
	/** Copies the connection's IP text into buffer (at least 256 bytes). */
	virtual void GetIP(const char* nid, char* buffer) = 0;
	virtual void accept(const char* tid, const char* nid) = 0;
	virtual void reject(const char* nid, int reason) = 0;
	virtual void* GetJabberClient(const char* name) = 0;
	virtual void* CreateJabberClient(const char* name) = 0;
	virtual bool CloseJabberClient(const char* name) = 0;
	virtual int AppendURLRequest(KelmEngine::CURLRequestTask* task, const char* poolName) = 0;
	virtual int ChangeRequestPoolSize(const char* poolName, int size) = 0;
	virtual void AsyncDownload(const char* url, const char* saveToFile, const char* callback, const char* downloaderName) = 0;
	virtual void CancelDownload(const char* name) = 0;
	virtual int Download(const char* url, const char* saveToFile, const char* callback, const char* downloaderName) = 0;
	virtual void QEL_AddDNSRecord(const char* a, const char* b) = 0;
	virtual void QEL_SetDefaultChannel(int channel) = 0;
	virtual int QEL_GetDefaultChannel() = 0;
	virtual void QEL_SetChannelProperty(int index, int priority, int transport) = 0;
	virtual void QEL_ResetChannelProperties() = 0;
	virtual void QEL_GetChannelProperty(int index, int* priority, int* transport) = 0;

protected:
	~IQELRuntime() = default;
};
} // namespace QEL
