#pragma once
// The engine's asynchronous loader: one I/O thread, worker threads per
// processor queue, and a device queue the main thread drains each frame.
#include "app/IAsyncLoader.h"
#include "assets/loader/WorkItem.h"
#include "core/IAttributeFields.h"
#include "math/Vector2.h"
#include "util/IntrusivePtr.h"
#include "util/ServiceLogger.h"
#include "util/mutex.h"

#include <boost/intrusive_ptr.hpp>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace KelmEngine
{
class IOThreadHandle;

/** The asset manifest as the loader asks it: the manifest is built on the loader (its
 * downloads are the loader's work items), so the loader reaches it through this seam,
 * filled at start-up (RegisterAssetLayer). */
class ILoaderManifest
{
public:
	virtual ~ILoaderManifest() = default;
	/** Makes the manifest, which loads its files, and prints its statistics: a loader
	 * does this when it is made, before any of its threads asks the manifest. */
	virtual void Prepare() = 0;
};

/** One work item (or a quit request) moving between the loader's queues.
 * Blocks come from a shared pool; the request owns its loader and processor. */
class ResourceRequest : public intrusive_ptr_thread_safe_base
{
public:
	enum { Type_WorkItem = 0, Type_Quit = 3 };

	ResourceRequest() = default;
	~ResourceRequest() override;
	ResourceRequest(const ResourceRequest&) = delete;
	ResourceRequest& operator=(const ResourceRequest&) = delete;

	static void* operator new(std::size_t size);
	static void operator delete(void* p, std::size_t size);

	/** Marks the request failed with the code (also stored for the caller). */
	void Fail(int32_t code);

	int32_t requestType = Type_WorkItem;
	IDataLoader* loader = nullptr;
	IDataProcessor* processor = nullptr;
	int32_t* resultOut = nullptr;
	int32_t lastResult = 0;
	void** deviceObjectOut = nullptr;
	int32_t queueId = 0;
	bool dataProcessed = false;
	bool copyStage = false;
	bool failed = false;
};
typedef boost::intrusive_ptr<ResourceRequest> ResourceRequest_ptr;

/** A first-in-first-out queue of requests with a capacity for new work.
 * Only TryPush (new work) honours the capacity; hand-overs of accepted work
 * use Push, which never drops a request. */
class CResourceRequestQueue
{
public:
	explicit CResourceRequestQueue(int capacity = 1000) : m_capacity(capacity) {}
	~CResourceRequestQueue();
	CResourceRequestQueue(const CResourceRequestQueue&) = delete;
	CResourceRequestQueue& operator=(const CResourceRequestQueue&) = delete;

	/** Appends unless the queue is at its capacity, after growing a full queue
	 * by 1,000 up to 100,000; false (request left with the caller) when full. */
	bool TryPush(ResourceRequest_ptr& request);
	/** Whether TryPush would accept one more request now (growing as it would). */
	bool HasRoom();
	/** Appends whatever the capacity: accepted work is never dropped. */
	void Push(ResourceRequest_ptr request);
	ResourceRequest_ptr WaitAndPop();
	ResourceRequest_ptr TryPop();
	/** A smaller capacity keeps the entries already queued. */
	void SetCapacity(int capacity);
	int GetCapacity();
	int Size();
	void SetSignalOnPush(bool signal) { m_signalOnPush = signal; }

private:
	std::mutex m_mutex;
	std::condition_variable m_cond;
	std::deque<ResourceRequest_ptr> m_items;
	int m_capacity;
	bool m_signalOnPush = true;
};

/** The asynchronous loader. Work items are queued from any thread; the I/O
 * thread runs Load and CopyToResource, a worker of the item's queue runs
 * Decompress and Process, and the thread draining the device queue (the main
 * thread) runs the lock and unlock steps. Processors that need no render
 * thread finish on their worker. */
class CAsyncLoader : public IAttributeFields, public IAsyncLoader
{
public:
	enum { QueueCount = 16 };

	CAsyncLoader();
	~CAsyncLoader() override;

	/** The process's loader, made on first use and released with the
	 * application's singletons. */
	static CAsyncLoader& GetSingleton();
	/** The loader made by GetSingleton, or null (does not make one). */
	static CAsyncLoader* GetSingletonIfExists();
	/** The manifest loaders made from now on prepare; null: none. */
	static void SetManifest(ILoaderManifest* manifest);
	/** Whether the calling thread is one of a loader's I/O or worker threads.
	 * Main-thread objects (texture assets and the other asset managers) must
	 * not be looked up or made there; readers record names to resolve later. */
	static bool IsLoaderThread();

	/** Starts the I/O thread and a worker for each of queues 0 to 4; nothing
	 * when count < 1 or workers run already. */
	int Start(int count);
	/** Ends every thread, ends running transfers, empties every queue. */
	int Stop();
	void CleanUp();
	void Interrupt() { interrupted.store(true); }
	bool IsInterrupted() const { return interrupted.load(std::memory_order_relaxed); }

	/** Takes ownership of both halves (also when refused). 0 when queued;
	 * ASYNC_E_INVALIDARG for a null half or a queue outside 0..15; ASYNC_E_FAIL
	 * when the queues are full. */
	int AddWorkItem(IDataLoader* loader, IDataProcessor* processor, int32_t* result, void** deviceObject, int queue);
	/** Hands a call to the main thread: it runs when the script frame drains the
	 * device queue. 0 when queued, as AddWorkItem otherwise. */
	int AddMainThreadCall(std::function<void()> call);
	/** Runs every step on the calling thread; the caller keeps both halves. */
	int RunWorkItem(IDataLoader* loader, IDataProcessor* processor, int32_t* result, void** deviceObject);
	/** Runs up to count device steps on the calling thread; never blocks. */
	int ProcessDeviceWorkItems(int count, bool allowRetry) override;
	void WaitForAllItems();

	bool CreateWorkerThreads(int queue, int count);
	int GetWorkerThreadsCount(int queue);
	void SetProcessorQueueSize(int queue, int size);
	int GetProcessorQueueSize(int queue);
	int GetItemsLeft(int queue) override;
	int GetBytesProcessed(int queue) override;
	int GetEstimatedSizeInBytes() override;
	void SetIOThreadCount(int count);
	int GetActiveIOThreadCount() const { return m_activeIoThreads.load(); }

	void AddPendingRequest(const char* url);
	void RemovePendingRequest(const char* url);
	bool HasPendingRequest(const char* url);
	void ClearAllPendingRequests();

	void SetLogLevel(int level) override { m_logLevel.store(level); }
	int GetLogLevel() const { return m_logLevel.load(); }
	/** Writes the text to the asset log when the level is 0 or less. */
	void log(const char* text);
	/** Writes the text when level is at least the log level. */
	void log(int level, const char* text);

	IAttributeFields* GetAttributeObject() override { return this; }

	// IAttributeFields
	const char* GetAttributeClassName() override { return "CAsyncLoader"; }
	int InstallFields(CAttributeClass* pClass, bool bOverride) override;

	static int GetEstimatedSizeInBytes_s(CAsyncLoader* c, int* v);
	static int GetItemsLeft_s(CAsyncLoader* c, int* v);
	static int GetBytesProcessed_s(CAsyncLoader* c, int* v);
	static int SetWorkerThreads_s(CAsyncLoader* c, Vector2 v);
	static int SetProcessorQueueSize_s(CAsyncLoader* c, Vector2 v);
	static int GetLogLevel_s(CAsyncLoader* c, int* v);
	static int SetLogLevel_s(CAsyncLoader* c, int v);
	static int log_s(CAsyncLoader* c, const char* v);
	static int WaitForAllItems_s(CAsyncLoader* c);
	static int SetIOThreadCount_s(CAsyncLoader* c, int v);

	/** Set by Interrupt and Stop, cleared by Start: running transfers end at
	 * their next callback and downloads start nothing. */
	std::atomic<bool> interrupted{false};

	class ProcessorWorkerThread;

private:
	int QueueWorkItem(ResourceRequest_ptr& request);
	void FileIOThreadProc(int index);
	void HandleIORequest(ResourceRequest_ptr& request);
	void ProcessingThreadProc(ProcessorWorkerThread* worker);
	void ProcessDeviceWorkItemImp(ResourceRequest_ptr& request, bool allowRetry);
	int DrainDeviceQueue(int count, bool allowRetry);
	void AssetLog(int bound, const char* format, ...) __attribute__((format(printf, 3, 4)));
	void AddStats(int items, int bytes);

	CResourceRequestQueue m_IOQueue;
	CResourceRequestQueue m_RenderThreadQueue;
	std::unique_ptr<CResourceRequestQueue> m_processQueues[QueueCount];
	std::vector<ProcessorWorkerThread*> m_workerThreads;
	std::vector<std::unique_ptr<IOThreadHandle>> m_ioThreads;
	std::atomic<int> m_activeIoThreads{0};
	ProcessorWorkerThread* m_defaultWorkerData = nullptr;
	KelmEngine::mutex m_syncRunLock;
	KelmEngine::mutex m_pendingUrlLock;
	KelmEngine::mutex m_statsLock;
	KelmEngine::mutex m_workersLock;
	CServiceLogger_ptr m_assetLog;
	std::atomic<int> m_logLevel{3};
	int32_t m_itemsLeft = 0;
	int32_t m_estimatedBytes = 0;
	std::set<std::string> m_pendingUrls;
};
} // namespace KelmEngine
