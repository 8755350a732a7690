#pragma once
// The runtime's web-service client: HTTP and HTTPS requests over libcurl's
// multi interface in named request pools. Each pool runs a bounded number of
// requests at a time; a finished request runs its callback code in the main
// runtime state with the result in msg, then its native callback.
// Pools, queues and callbacks belong to the thread that runs the runtime.
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

struct curl_httppost;

namespace QEL
{
class CQELRuntime;
class QELAnswerBudget;
}

namespace KelmEngine
{
class AssetEntity;
class CURLRequestTask;
class CRequestTaskPool;

/** Only plain web transfers (http, https), also after a redirect; redirects
 * and declared body size bounded by QELNetLimits. curl: a libcurl easy handle. */
void ApplySafeOptions(void* curl);

typedef int (*URL_REQUEST_CALLBACK)(int resultCode, CURLRequestTask* task, void* userData);

/** Asset identity carried by a request (owned by the task when its type is 1). */
class CAssetRequestData
{
public:
	CAssetRequestData(int assetType, const std::string& key) : m_assetType(assetType), m_assetKey(key) {}
	/** The asset's type and key, taken at construction (defined by the asset layer). */
	explicit CAssetRequestData(AssetEntity& asset);
	int m_assetType;
	std::string m_assetKey;
};

class CURLRequestTask
{
public:
	explicit CURLRequestTask(const std::string& url = std::string(), const std::string& callback = std::string());
	~CURLRequestTask();
	CURLRequestTask(const CURLRequestTask&) = delete;
	CURLRequestTask& operator=(const CURLRequestTask&) = delete;

	/** handle: the slot's libcurl easy handle. */
	void SetCurlEasyOpt(void* handle);
	/** Runs the callback code and the native callback; client: whose pending set to update. */
	void CompleteTask(class CQELNetClient* client);
	void UpdateTime();
	bool IsTimedOut(uint32_t now) const { return (uint32_t)(m_lastActivity + (uint32_t)m_timeout) < now; }
	void SetTimeOut(int ms) { m_timeout = ms; }
	int GetTimeOut() const { return m_timeout; }
	int AppendFormParam(const char* name, const char* value);
	int AppendFormParam(const char* name, const char* contentType, const char* file, const char* data, int length);
	void SetAssetRequestOpt(CAssetRequestData* data, URL_REQUEST_CALLBACK callback = nullptr);
	void SafeDeleteUserData();
	/** The message table text the callback code sees as msg. */
	std::string BuildResultMessage() const;

	static std::size_t CUrl_write_data_callback(void* buffer, std::size_t size, std::size_t count, void* user);
	static std::size_t CUrl_write_header_callback(void* buffer, std::size_t size, std::size_t count, void* user);

	std::string m_url;
	curl_httppost* m_formpost = nullptr;
	curl_httppost* m_lastptr = nullptr;
	std::string m_callback;
	URL_REQUEST_CALLBACK m_nativeCallback = nullptr;
	int m_type = 0;
	void* m_userData = nullptr;
	int m_status = 0; // 0 waiting, 1 running, 2 done
	uint32_t m_lastActivity = 0;
	int m_timeout = 30000;
	std::vector<char> m_data;
	std::vector<char> m_header;
	int m_resultCode = 0;
	int64_t m_responseCode = 0;
	bool m_overLimit = false;
	/** The answers of all requests together had no room for more of this one's. */
	bool m_overTotal = false;
	/** What the answer holds of the bounds of answers (while it runs and completes). */
	std::unique_ptr<QEL::QELAnswerBudget> m_answer;
};

class CRequestTaskPool
{
public:
	struct WorkerSlot
	{
		void* handle = nullptr; // libcurl easy handle
		int resultCode = 0;
		bool free = true;
		CURLRequestTask* task = nullptr;
	};

	CRequestTaskPool(CQELNetClient* client, int slots) : m_client(client), m_maxSlots(slots) {}
	~CRequestTaskPool();
	bool AppendURLRequest(CURLRequestTask* task);
	int DoProcess();
	int CURL_MultiPerform();
	WorkerSlot* GetFreeWorkerSlot();
	void SetMaxTaskSlotsCount(int n) { m_maxSlots = n; }
	int GetMaxTaskSlotsCount() const { return m_maxSlots; }
	int GetQueuedCount() const { return (int)m_tasks.size(); }

private:
	CQELNetClient* m_client;
	std::list<CURLRequestTask*> m_tasks;
	int m_maxSlots;
	std::list<WorkerSlot> m_slots;
	int m_maxQueued = 0xFFFF;
	void* m_multi = nullptr; // libcurl multi handle
	int m_running = 0;
};

class IQELWebServiceClient
{
public:
	virtual ~IQELWebServiceClient() = default;
	virtual int ProcessResults() = 0;
	virtual void DeleteThis() = 0;
	virtual bool AppendURLRequest(CURLRequestTask* task, const char* poolName) = 0;
	virtual bool ChangeRequestPoolSize(const char* poolName, int count) = 0;
	virtual int ProcessUrlRequests() = 0;
};

class CQELNetClient : public IQELWebServiceClient
{
public:
	enum { MaxPools = 21, PendingWarning = 500 };
	explicit CQELNetClient(QEL::CQELRuntime* runtime = nullptr);
	~CQELNetClient() override;

	static CQELNetClient* GetInstance();
	static void ReleaseInstance();
	void DeleteThis() override { delete this; }

	int ProcessResults() override { return 0; }
	int ProcessDownloaderResults() { return 0; }
	bool AppendURLRequest(CURLRequestTask* task, const char* poolName) override;
	bool ChangeRequestPoolSize(const char* poolName, int count) override;
	int ProcessUrlRequests() override;
	CRequestTaskPool* CreateGetRequestTaskPool(const char* poolName);

	void AddPendingRequest(const char* url);
	void RemovePendingRequest(const char* url);
	void ClearAllPendingRequests() { m_pending.clear(); }
	bool HasPendingRequest(const char* url) const { return url && m_pending.count(url) != 0; }
	static std::string GetCachePath(const char* url);
	void Cleanup();

	/** Where callback code runs: the runtime's main state (default: the runtime singleton). */
	void SetRuntime(QEL::CQELRuntime* runtime) { m_runtime = runtime; }
	QEL::CQELRuntime* GetRuntime() const;

private:
	std::map<std::string, std::unique_ptr<CRequestTaskPool> > m_pools;
	std::set<std::string> m_pending;
	QEL::CQELRuntime* m_runtime;
};
} // namespace KelmEngine
