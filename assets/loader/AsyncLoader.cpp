/*
 * Carries load requests through reading, decoding and device upload across several threads. A
 * request goes from the I/O queue (Load) to its worker queue (Decompress, Process), to the device
 * step (LockDeviceObject), back to the I/O step (CopyToResource) and to the device step again
 * (UnLockDeviceObject), where it is counted off and freed. The flags dataProcessed and copyStage
 * tell the shared handlers which visit this is. A failed request travels the same path with its
 * work skipped, so counters and ownership are settled in one place. Processors that need the
 * render thread wait until someone calls ProcessDeviceWorkItems; the others finish on the worker.
 */
#include "assets/loader/AsyncLoader.h"

#include "app/Globals.h"
#include "app/KelmEngineAppBase.h"
#include "math/NumberCast.h"
#include "util/Logger.h"

#include <boost/pool/pool.hpp>
#include <boost/thread/thread.hpp>
#include <curl/curl.h>

#include <chrono>
#include <cstdarg>
#include <thread>

namespace KelmEngine
{
namespace
{
const char* LoaderQueueName(int queue)
{
	static const char* const names[] = {"Local", "Asset", "Web", "BigFile", "AudioFile"};
	return queue >= 0 && queue < 5 ? names[queue] : "";
}

// Differs from LoaderQueueName only for queue 3; both give an empty string outside 0 to 4.
const char* LoaderWorkerGroupName(int queue)
{
	static const char* const names[] = {"Local", "Asset", "Web", "Asset_BigFile", "AudioFile"};
	return queue >= 0 && queue < 5 ? names[queue] : "";
}

/** Set once by each I/O and worker thread when it starts. */
thread_local bool t_isLoaderThread = false;

bool IsLoaderQueue(int queue) { return queue >= 0 && queue < CAsyncLoader::QueueCount; }

// Covers both a missing loader and a loader without a name, so the log calls have text for %s.
const char* LoaderFileNameOr(IDataLoader* loader, const char* fallback)
{
	const char* name = loader ? loader->GetFileName() : nullptr;
	return name ? name : fallback;
}

// Request blocks: one shared pool under its own mutex.
boost::pool<>& RequestPool()
{
	// A boost::pool does no locking of its own, so operator new and delete below take
	// RequestPoolMutex around each use.
	static boost::pool<> pool(sizeof(ResourceRequest), 32);
	return pool;
}
std::mutex& RequestPoolMutex()
{
	static std::mutex m;
	return m;
}

CAsyncLoader* s_loaderSingleton = nullptr;
// Atomic because it may be set while another thread reads it. A manifest set after the loader was
// built is not prepared by the constructor.
std::atomic<ILoaderManifest*> s_manifest{nullptr};
} // namespace

// ---------------------------------------------------------------------------
// requests

ResourceRequest::~ResourceRequest()
{
	// A finished request has both pointers null already; they are still set when a request is
	// refused or dropped, and are deleted here.
	delete loader;
	delete processor;
}

void* ResourceRequest::operator new(std::size_t size)
{
	// The pool hands out blocks of one fixed size, so a larger derived type goes to the general
	// heap.
	if (size != sizeof(ResourceRequest))
		return ::operator new(size);
	std::lock_guard<std::mutex> lock(RequestPoolMutex());
	void* p = RequestPool().malloc();
	// The pool reports exhaustion with null, while a throwing operator new must not return null.
	if (p == nullptr)
		throw std::bad_alloc();
	return p;
}

void ResourceRequest::operator delete(void* p, std::size_t size)
{
	if (p == nullptr)
		return;
	// Must mirror the size test in operator new, or a block would go back to the wrong allocator.
	if (size != sizeof(ResourceRequest))
	{
		::operator delete(p);
		return;
	}
	std::lock_guard<std::mutex> lock(RequestPoolMutex());
	RequestPool().free(p);
}

// Marks the request so that later stages skip their work. The caller's result variable is written
// from whichever thread failed, so it must outlive the request.
void ResourceRequest::Fail(int32_t code)
{
	failed = true;
	lastResult = code;
	if (resultOut)
		*resultOut = code;
}

// ---------------------------------------------------------------------------
// queues

CResourceRequestQueue::~CResourceRequestQueue() { m_items.clear(); }

// A full queue grows before it refuses: 1000 becomes 2000, and 99500 becomes 99000 + 1000 =
// 100000, after which it grows no more. The answer may be outdated once the lock is released.
bool CResourceRequestQueue::HasRoom()
{
	std::lock_guard<std::mutex> lock(m_mutex);
	if ((int)m_items.size() >= m_capacity && m_capacity <= 99999)
		m_capacity = std::min(m_capacity, 99000) + 1000;
	return (int)m_items.size() < m_capacity;
}

// The request is moved from only on success; after false the caller still owns it.
bool CResourceRequestQueue::TryPush(ResourceRequest_ptr& request)
{
	{
		std::lock_guard<std::mutex> lock(m_mutex);
		if ((int)m_items.size() >= m_capacity && m_capacity <= 99999)
			m_capacity = std::min(m_capacity, 99000) + 1000;
		if ((int)m_items.size() >= m_capacity)
			return false;
		m_items.push_back(std::move(request));
	}
	// Notified after the lock is released, so the woken thread does not run straight into a held
	// mutex.
	if (m_signalOnPush)
		m_cond.notify_one();
	return true;
}

// Ignores the capacity on purpose: requests already accepted move between stages this way and must
// not be lost halfway. Quit requests also rely on it.
void CResourceRequestQueue::Push(ResourceRequest_ptr request)
{
	{
		std::lock_guard<std::mutex> lock(m_mutex);
		m_items.push_back(std::move(request));
	}
	if (m_signalOnPush)
		m_cond.notify_one();
}

ResourceRequest_ptr CResourceRequestQueue::WaitAndPop()
{
	std::unique_lock<std::mutex> lock(m_mutex);
	// The predicate covers spurious wake-ups and items pushed before the wait began. A queue with
	// signalling off must be read with TryPop instead, as nothing would wake this wait.
	m_cond.wait(lock, [this] { return !m_items.empty(); });
	ResourceRequest_ptr r = std::move(m_items.front());
	m_items.pop_front();
	return r;
}

ResourceRequest_ptr CResourceRequestQueue::TryPop()
{
	std::lock_guard<std::mutex> lock(m_mutex);
	if (m_items.empty())
		return ResourceRequest_ptr();
	ResourceRequest_ptr r = std::move(m_items.front());
	m_items.pop_front();
	return r;
}

// Nothing is dropped when the new capacity is below the current size. With 500 items and a
// capacity of 10, the next room check raises it to 1010.
void CResourceRequestQueue::SetCapacity(int capacity)
{
	std::lock_guard<std::mutex> lock(m_mutex);
	m_capacity = capacity;
}

int CResourceRequestQueue::GetCapacity()
{
	std::lock_guard<std::mutex> lock(m_mutex);
	return m_capacity;
}

int CResourceRequestQueue::Size()
{
	std::lock_guard<std::mutex> lock(m_mutex);
	return (int)m_items.size();
}

// ---------------------------------------------------------------------------
// threads

/** A worker: its thread, its queue, its libcurl handle and byte counter. */
class CAsyncLoader::ProcessorWorkerThread : public IProcessorWorkerData
{
public:
	ProcessorWorkerThread(int queue, bool noSignal) : m_queue(queue), m_noSignal(noSignal) {}
	// Runs after the worker's thread was joined, so no transfer still uses the handle.
	~ProcessorWorkerThread() override
	{
		if (m_curl)
			curl_easy_cleanup((CURL*)m_curl);
	}
	int GetProcessorQueueID() override { return m_queue; }
	// Made on first use, so workers that never download have none. A libcurl easy handle must not
	// be used by two threads at once, which is why each worker has its own.
	void* GetCurlInterface(int) override
	{
		if (m_curl == nullptr)
		{
			m_curl = curl_easy_init();
			if (m_curl && m_noSignal)
				curl_easy_setopt((CURL*)m_curl, CURLOPT_NOSIGNAL, 1L);
		}
		return m_curl;
	}
	// Relaxed order is enough: the number stands alone and other threads only read it for
	// statistics.
	void AddBytesProcessed(int bytes) override { m_bytes.fetch_add(bytes, std::memory_order_relaxed); }
	int GetBytesProcessed() override { return m_bytes.load(std::memory_order_relaxed); }

	std::unique_ptr<boost::thread> thread;

private:
	int m_queue;
	bool m_noSignal;
	void* m_curl = nullptr;
	std::atomic<int> m_bytes{0};
};

class IOThreadHandle
{
public:
	std::unique_ptr<boost::thread> thread;
};

// ---------------------------------------------------------------------------
// loader

CAsyncLoader::CAsyncLoader()
{
	// Has to precede the first easy handle; the destructor makes the matching cleanup call.
	curl_global_init(CURL_GLOBAL_DEFAULT);
	RequestPool(); // made first, so it outlives every loader that drops requests
	for (auto& q : m_processQueues)
		q = std::make_unique<CResourceRequestQueue>(1000);
	// The device queue is polled with TryPop, so there is no waiting thread to signal.
	m_RenderThreadQueue.SetSignalOnPush(false);
	m_assetLog = new CServiceLogger("assets.log", true);
	// A worker without a thread, lent to processors by RunWorkItem. CleanUp also uses this pointer
	// to tell whether it has already run.
	m_defaultWorkerData = new ProcessorWorkerThread(0, true);
	// the manifest is loaded before any loader thread asks it
	if (ILoaderManifest* manifest = s_manifest.load())
		manifest->Prepare();
}

void CAsyncLoader::SetManifest(ILoaderManifest* manifest) { s_manifest.store(manifest); }

CAsyncLoader::~CAsyncLoader()
{
	// Threads are joined first, while the queues, locks and libcurl they use still exist.
	CleanUp();
	if (IAsyncLoader::GetInstance() == this)
		IAsyncLoader::SetInstance(nullptr);
	if (s_loaderSingleton == this)
		s_loaderSingleton = nullptr;
	curl_global_cleanup();
}

// The null test and the creation run without a lock, so the first call has to be over before other
// threads ask.
CAsyncLoader& CAsyncLoader::GetSingleton()
{
	if (s_loaderSingleton == nullptr)
	{
		s_loaderSingleton = new CAsyncLoader();
		if (CKelmEngineAppBase* app = CGlobals::GetApp())
			app->AddToSingletonReleasePool(s_loaderSingleton);
		else
		{
			// no application (tools, tests): released when the process ends
			static struct SelfOwnedLoader
			{
				// Null here means the loader was destroyed earlier, since its destructor clears
				// the pointer.
				~SelfOwnedLoader()
				{
					if (s_loaderSingleton)
						s_loaderSingleton->Release();
				}
			} s_owner;
		}
	}
	return *s_loaderSingleton;
}

CAsyncLoader* CAsyncLoader::GetSingletonIfExists() { return s_loaderSingleton; }

bool CAsyncLoader::IsLoaderThread() { return t_isLoaderThread; }

// May be called more than once: an explicit call and the destructor's both end up here, and the
// second returns at once.
void CAsyncLoader::CleanUp()
{
	if (m_defaultWorkerData == nullptr)
		return;
	Stop();
	delete m_defaultWorkerData;
	m_defaultWorkerData = nullptr;
}

// The bound is the highest log level at which the line is still written: at level 2, lines with
// bound 2 or 4 appear and lines with bound 0 do not.
void CAsyncLoader::AssetLog(int bound, const char* format, ...)
{
	if (m_logLevel.load() > bound || !m_assetLog)
		return;
	// Longer text is cut to 1023 characters. It is then passed as an argument to "%s", so percent
	// signs in file names are not read as formats.
	char buf[1024];
	va_list args;
	va_start(args, format);
	vsnprintf(buf, sizeof(buf), format, args);
	va_end(args);
	m_assetLog->WriteServiceFormated("%s", buf);
}

void CAsyncLoader::log(const char* text)
{
	if (text)
		AssetLog(0, "%s", text);
}

void CAsyncLoader::log(int level, const char* text)
{
	if (text && level >= m_logLevel.load() && m_assetLog)
		m_assetLog->WriteServiceFormated("%s", text);
}

// The count only has to be at least 1: one I/O thread and one worker for each of the queues 0 to 4
// are started whatever its value. While workers exist, a further call does nothing.
int CAsyncLoader::Start(int count)
{
	scoped_lock lock(m_workersLock);
	if (count < 1 || !m_workerThreads.empty())
		return 0;
	interrupted.store(false);
	CLogger::GetSingleton().WriteFormated("CAsyncLoader::Start, %d\n", (int)std::thread::hardware_concurrency());
	// Set before the thread starts, because an I/O thread whose index is above this number only
	// sleeps.
	m_activeIoThreads.store(1);
	auto io = std::make_unique<IOThreadHandle>();
	io->thread = std::make_unique<boost::thread>([this] { FileIOThreadProc(1); });
	m_ioThreads.push_back(std::move(io));
	// CreateWorkerThreads takes m_workersLock again while it is held here, so that mutex has to
	// stay recursive.
	for (int q = 0; q < 5; ++q)
		CreateWorkerThreads(q, 1);
	CLogger::GetSingleton().WriteFormated("CAsyncLoader is started with 1 IO thread and %d worker threads\n", (int)m_workerThreads.size());
	return 0;
}

// The count is the total wanted, not the number to add: with one worker present, 3 creates two
// more. A lower count removes none.
bool CAsyncLoader::CreateWorkerThreads(int queue, int count)
{
	if (!IsLoaderQueue(queue))
		return false;
	scoped_lock lock(m_workersLock);
	int have = 0;
	for (auto* w : m_workerThreads)
		have += w->GetProcessorQueueID() == queue ? 1 : 0;
	bool created = false;
	for (; have < count; ++have)
	{
		auto* worker = new ProcessorWorkerThread(queue, false);
		worker->thread = std::make_unique<boost::thread>([this, worker] { ProcessingThreadProc(worker); });
		m_workerThreads.push_back(worker);
		created = true;
	}
	if (created)
		CLogger::GetSingleton().WriteFormated("CAsyncLoader QueueID:%d(%s) has %d worker threads\n", queue, LoaderWorkerGroupName(queue), count);
	return true;
}

int CAsyncLoader::GetWorkerThreadsCount(int queue)
{
	scoped_lock lock(m_workersLock);
	int n = 0;
	for (auto* w : m_workerThreads)
		n += w->GetProcessorQueueID() == queue ? 1 : 0;
	return n;
}

// Ends the workers first, then the I/O threads, then empties the queues. Quit requests line up
// behind waiting work, so what a worker queue already holds is processed before its thread leaves.
int CAsyncLoader::Stop()
{
	scoped_lock lock(m_workersLock);
	for (auto* w : m_workerThreads)
	{
		ResourceRequest_ptr quit(new ResourceRequest());
		quit->requestType = ResourceRequest::Type_Quit;
		// One quit for each worker: a thread takes exactly one and stops reading its queue.
		m_processQueues[w->GetProcessorQueueID()]->Push(quit);
	}
	interrupted.store(true);
	const int n = (int)m_workerThreads.size();
	for (int j = 0; j < n; ++j)
	{
		ProcessorWorkerThread* w = m_workerThreads[j];
		if (w->thread)
		{
			// The time limit only decides whether a warning is logged; the join after it waits as
			// long as the thread needs.
			if (!w->thread->try_join_for(boost::chrono::seconds(1)))
			{
				CLogger::GetSingleton().WriteFormated("warning: CAsyncLoader worker thread %d of %d does not exit after %d seconds. we shall terminate the hard way. \n", j, n, 1);
				w->thread->join();
			}
			w->thread.reset();
		}
		CLogger::GetSingleton().WriteFormated("CAsyncLoader worker thread %d of %d is exited\n", j, n);
		// Only after the join, since the thread uses this object until it returns.
		delete w;
	}
	m_workerThreads.clear();
	if (!m_ioThreads.empty())
	{
		// Wakes I/O threads parked by SetIOThreadCount; a sleeping one would never take its quit
		// request and the join would hang.
		m_activeIoThreads.store((int)m_ioThreads.size());
		for (size_t i = 0; i < m_ioThreads.size(); ++i)
		{
			ResourceRequest_ptr quit(new ResourceRequest());
			quit->requestType = ResourceRequest::Type_Quit;
			m_IOQueue.Push(quit);
		}
		for (auto& io : m_ioThreads)
			io->thread->join();
		m_ioThreads.clear();
	}
	// requests left behind are released with their halves; their counters go too
	auto drop = [this](ResourceRequest_ptr& r) {
		// Quit requests were never counted, so only work items are subtracted.
		if (r->requestType == ResourceRequest::Type_WorkItem)
			AddStats(-1, -(r->loader ? r->loader->GetEstimatedSizeInBytes() : 0));
		r.reset();
	};
	// With the workers gone, anything the I/O threads passed on during shutdown is still here. It
	// is released without running its remaining steps.
	for (int q = 0; q < QueueCount; ++q)
		while (ResourceRequest_ptr r = m_processQueues[q]->TryPop())
		{
			if (r->requestType == ResourceRequest::Type_WorkItem)
				CLogger::GetSingleton().WriteFormated("warning: process queue %d still has pending item %s \n", q, LoaderFileNameOr(r->loader, "unknown"));
			drop(r);
		}
	while (ResourceRequest_ptr r = m_IOQueue.TryPop())
	{
		if (r->requestType == ResourceRequest::Type_WorkItem)
			CLogger::GetSingleton().WriteFormated("warning: IO queue still has pending item %s \n", LoaderFileNameOr(r->loader, "unknown"));
		drop(r);
	}
	while (ResourceRequest_ptr r = m_RenderThreadQueue.TryPop())
	{
		CLogger::GetSingleton().WriteFormated("warning: render queue still has pending item %s \n", LoaderFileNameOr(r->loader, "unknown"));
		drop(r);
	}
	return 0;
}

// Both totals change under one lock. Accepting a request adds to them, and finishing or dropping
// it subtracts, so a loader's size estimate should stay the same in between.
void CAsyncLoader::AddStats(int items, int bytes)
{
	scoped_lock lock(m_statsLock);
	m_itemsLeft += items;
	m_estimatedBytes += bytes;
}

namespace
{
	/** The loader half of a main-thread call: nothing to read. */
	class CMainThreadCallLoader : public IDataLoader
	{
	public:
		const char* GetFileName() override { return "main thread call"; }
		int32_t Decompress(void** data, int* size) override
		{
			*data = nullptr;
			*size = 0;
			return 0;
		}
		int32_t Destroy() override { return 0; }
		int32_t Load() override { return 0; }
	};

	/** The processor half: runs the call once when the device queue unlocks it. */
	class CMainThreadCallProcessor : public IDataProcessor
	{
	public:
		explicit CMainThreadCallProcessor(std::function<void()> call) : m_call(std::move(call)) {}
		int32_t LockDeviceObject() override { return 0; }
		int32_t UnLockDeviceObject() override
		{
			// The last stage of a request, so the call runs once. Clearing it afterwards frees
			// whatever it captured on this same thread.
			if (m_call)
				m_call();
			m_call = nullptr;
			return 0;
		}
		int32_t Destroy() override { return 0; }
		int32_t Process(void*, int) override { return 0; }
		int32_t CopyToResource() override { return 0; }
		void SetResourceError() override {}

	private:
		std::function<void()> m_call;
	};
}

// The call takes the whole path through queue 0, so it never runs inside this function, and it is
// not run at all if Stop drops the request first.
int CAsyncLoader::AddMainThreadCall(std::function<void()> call)
{
	return AddWorkItem(new CMainThreadCallLoader(), new CMainThreadCallProcessor(std::move(call)), nullptr, nullptr, 0);
}

// Takes ownership of both halves even when it refuses them, so the caller must not touch them
// afterwards. The result and device object pointers have to stay valid until the request is
// finished.
int CAsyncLoader::AddWorkItem(IDataLoader* loader, IDataProcessor* processor, int32_t* result, void** deviceObject, int queue)
{
	if (loader == nullptr || processor == nullptr || !IsLoaderQueue(queue))
	{
		delete loader;
		delete processor;
		return ASYNC_E_INVALIDARG;
	}
	ResourceRequest_ptr request(new ResourceRequest());
	request->loader = loader;
	request->processor = processor;
	request->resultOut = result;
	request->deviceObjectOut = deviceObject;
	request->queueId = queue;
	// Cleared before queueing, so an early reader sees null rather than an old pointer.
	if (deviceObject)
		*deviceObject = nullptr;
	return QueueWorkItem(request);
}

int CAsyncLoader::QueueWorkItem(ResourceRequest_ptr& request)
{
	// Copied, because the request and the name inside its loader may be gone by the time it is
	// logged.
	const std::string name = LoaderFileNameOr(request->loader, "unknown");
	const int queue = request->queueId;
	if (queue != 0)
		AssetLog(2, "AddWorkItem(%d) %s\n", queue, name.c_str());
	else
		AssetLog(0, "AssetRequested %s\n", name.c_str());
	const int size = request->loader->GetEstimatedSizeInBytes();
	// refuse here, never later: a request accepted is always finished
	if (!m_processQueues[queue]->HasRoom() || !m_IOQueue.HasRoom())
	{
		CLogger::GetSingleton().WriteFormated("warning: there is no more room in the CAsyncLoader worker queue for asset file %s\n", name.c_str());
		request.reset();
		return ASYNC_E_FAIL;
	}
	// Counted before the push: another thread could finish the request at once, and its
	// subtraction must not come first.
	AddStats(1, size);
	m_IOQueue.Push(std::move(request));
	return 0;
}

void CAsyncLoader::FileIOThreadProc(int index)
{
	t_isLoaderThread = true;
	AssetLog(0, "CAsyncLoader IO Thread started");
	CLogger::GetSingleton().WriteFormated("CAsyncLoader IO Thread started");
	for (;;)
	{
		// Indices start at 1. Threads above the active count check again every 3 ms and leave the
		// queue to the others.
		while (m_activeIoThreads.load() < index)
			std::this_thread::sleep_for(std::chrono::milliseconds(3));
		ResourceRequest_ptr request = m_IOQueue.WaitAndPop();
		if (request->requestType == ResourceRequest::Type_Quit)
			break;
		HandleIORequest(request);
	}
}

// Serves both I/O visits, told apart by copyStage: first the read, later the copy into the device
// object. It also runs directly on a worker for processors that do not need the render thread.
void CAsyncLoader::HandleIORequest(ResourceRequest_ptr& request)
{
	ResourceRequest& r = *request;
	if (!r.copyStage)
	{
		if (!r.failed)
		{
			const int32_t hr = r.loader->Load();
			if (hr < 0)
			{
				// ASYNC_E_PENDING stops the request like any negative result but is not logged as
				// an error.
				if (hr != ASYNC_E_PENDING)
				{
					const char* key = r.loader->GetKeyName();
					CLogger::GetSingleton().WriteFormated("FileIO Error: hr = %x; key=%s; filename=%s\n", (unsigned)hr, key ? key : "key not set", LoaderFileNameOr(r.loader, "unknown file"));
				}
				r.Fail(hr);
				r.processor->SetResourceError();
			}
		}
		// Failed requests are passed on as well. After the push r must not be used, since another
		// thread may already have freed the request.
		m_processQueues[r.queueId]->Push(std::move(request));
		return;
	}
	if (r.failed)
		r.processor->SetResourceError();
	else
	{
		const int32_t hr = r.processor->CopyToResource();
		if (hr < 0)
		{
			if (hr != ASYNC_E_PENDING)
				CLogger::GetSingleton().WriteFormated("Failed to Copy Data to Device Object:hr = %x; %s\n", (unsigned)hr, LoaderFileNameOr(r.loader, "unknown"));
			r.Fail(hr);
		}
	}
	// Tells ProcessDeviceWorkItemImp that the next visit is the final one, which unlocks and
	// releases.
	r.dataProcessed = false;
	if (r.processor->NeedsRenderThread())
		m_RenderThreadQueue.Push(std::move(request));
	else
		ProcessDeviceWorkItemImp(request, false);
}

void CAsyncLoader::ProcessingThreadProc(ProcessorWorkerThread* worker)
{
	t_isLoaderThread = true;
	const int q = worker->GetProcessorQueueID();
	AssetLog(0, "Async Processing Thread %s(%d) Started\n", LoaderQueueName(q), q);
	for (;;)
	{
		ResourceRequest_ptr request = m_processQueues[q]->WaitAndPop();
		if (request->requestType == ResourceRequest::Type_Quit)
			break;
		ResourceRequest& r = *request;
		if (!r.failed)
		{
			void* data = nullptr;
			int size = 0;
			int32_t hr = r.loader->Decompress(&data, &size);
			if (hr >= 0)
			{
				// Set before Process, so the processor can use this thread's libcurl handle and
				// byte counter.
				r.processor->SetProcessorWorkerData(worker);
				hr = r.processor->Process(data, size);
			}
			if (hr < 0)
			{
				CLogger::GetSingleton().WriteFormated("Processing Thread Error: hr = %x\n", (unsigned)hr);
				// The processor learns of the failure later: HandleIORequest calls
				// SetResourceError in the copy stage for requests marked failed.
				r.Fail(hr);
			}
		}
		r.dataProcessed = true;
		if (r.processor->NeedsRenderThread())
			m_RenderThreadQueue.Push(std::move(request));
		else
			ProcessDeviceWorkItemImp(request, false);
	}
}

// With dataProcessed set this is the first device visit: lock, then back to the I/O step. Without
// it, this is the last visit: unlock, report, free and count off. Once the request has been handed
// on, the function must leave it alone.
void CAsyncLoader::ProcessDeviceWorkItemImp(ResourceRequest_ptr& request, bool allowRetry)
{
	ResourceRequest& r = *request;
	if (r.dataProcessed)
	{
		if (!r.failed)
		{
			const int32_t hr = r.processor->LockDeviceObject();
			// A device object that is not ready sends the request to the end of the queue with its
			// flags unchanged, so the lock is tried again on a later turn.
			if (hr == ASYNC_E_RETRY_LATER && allowRetry && r.processor->NeedsRenderThread())
			{
				m_RenderThreadQueue.Push(std::move(request));
				return;
			}
			if (hr < 0)
				r.Fail(hr);
		}
		r.copyStage = true;
		if (r.processor->NeedsRenderThread())
			m_IOQueue.Push(std::move(request));
		else
			HandleIORequest(request);
		return;
	}
	const char* name = r.loader->GetFileName();
	if (!r.failed)
	{
		r.lastResult = r.processor->UnLockDeviceObject();
		if (r.resultOut)
			*r.resultOut = r.lastResult;
		AssetLog(0, "AssetLoaded %s\n", name ? name : "unknown");
	}
	else if (r.lastResult != ASYNC_E_PENDING && name && name[0] != '\0')
	{
		AssetLog(4, "ERROR: AssetFailed (%d)%s\n", r.lastResult, name);
		r.processor->SetResourceError();
	}
	// Read while the loader still exists; the counters are adjusted after it is deleted.
	const int size = r.loader->GetEstimatedSizeInBytes();
	r.loader->Destroy();
	r.processor->Destroy();
	delete r.loader;
	r.loader = nullptr;
	delete r.processor;
	r.processor = nullptr;
	// Last, so an item count of zero means the unlock has run and both halves are gone.
	AddStats(-1, -size);
	request.reset();
}

// Returns the number of visits, not of finished requests: one request passes here twice. A retried
// request can come round again within the same call, and the count keeps that from going on
// forever.
int CAsyncLoader::DrainDeviceQueue(int count, bool allowRetry)
{
	int done = 0;
	for (; done < count; ++done)
	{
		ResourceRequest_ptr request = m_RenderThreadQueue.TryPop();
		if (!request)
			break;
		ProcessDeviceWorkItemImp(request, allowRetry);
	}
	return done;
}

int CAsyncLoader::ProcessDeviceWorkItems(int count, bool allowRetry)
{
	return count > 0 ? DrainDeviceQueue(count, allowRetry) : 0;
}

// Runs device steps on the calling thread, so it belongs on the thread that owns the device. It
// sleeps at most 30 times 100 ms, about 3 seconds besides the work itself, and then gives up with
// a warning.
void CAsyncLoader::WaitForAllItems()
{
	int left = GetItemsLeft(-1);
	if (left <= 0)
		return;
	CLogger::GetSingleton().WriteFormated("CAsyncLoader waiting for %d pending resources. \n", left);
	// Retries are off, so a request whose device object is not ready cannot circle in this loop.
	DrainDeviceQueue(100000, false);
	for (int i = 0; i < 30; ++i)
	{
		if (GetItemsLeft(-1) == 0)
			return;
		DrainDeviceQueue(100000, false);
		std::this_thread::sleep_for(std::chrono::milliseconds(100));
	}
	left = GetItemsLeft(-1);
	if (left != 0)
		CLogger::GetSingleton().WriteFormated("warning: CAsyncLoader still have %d pending resources, but we will not wait for their completion. \n", left);
}

// Runs all stages at once on the calling thread. Unlike AddWorkItem it does not delete the two
// halves, so the caller still owns them afterwards.
int CAsyncLoader::RunWorkItem(IDataLoader* loader, IDataProcessor* processor, int32_t*, void**)
{
	if (loader == nullptr || processor == nullptr)
		return ASYNC_E_INVALIDARG;
	// One run at a time, because they all share the default worker and its libcurl handle.
	scoped_lock lock(m_syncRunLock);
	processor->SetProcessorWorkerData(m_defaultWorkerData);
	void* data = nullptr;
	int size = 0;
	int32_t hr = loader->Load();
	// Each step runs only if the one before succeeded, so hr keeps the first error.
	if (hr >= 0)
		hr = loader->Decompress(&data, &size);
	if (hr >= 0)
		hr = processor->Process(data, size);
	if (hr >= 0)
		hr = processor->LockDeviceObject();
	if (hr >= 0)
		hr = processor->CopyToResource();
	if (hr >= 0)
		hr = processor->UnLockDeviceObject();
	else
		processor->SetResourceError();
	processor->Destroy();
	loader->Destroy();
	return hr;
}

void CAsyncLoader::SetProcessorQueueSize(int queue, int size)
{
	if (IsLoaderQueue(queue) && size > 0)
		m_processQueues[queue]->SetCapacity(size);
}

int CAsyncLoader::GetProcessorQueueSize(int queue)
{
	return IsLoaderQueue(queue) ? m_processQueues[queue]->GetCapacity() : 0;
}

// -1 counts accepted requests in whatever stage; 0 to 3 count only those waiting in that worker
// queue, not those being read or uploaded; -2 adds queues 1 and 3. Other values give 0.
int CAsyncLoader::GetItemsLeft(int queue)
{
	if (queue == -1)
	{
		scoped_lock lock(m_statsLock);
		return m_itemsLeft;
	}
	if (queue >= 0 && queue <= 3)
		return m_processQueues[queue]->Size();
	if (queue == -2)
		return m_processQueues[3]->Size() + m_processQueues[1]->Size();
	return 0;
}

int CAsyncLoader::GetBytesProcessed(int queue)
{
	if (queue != -1 && queue != -2 && (queue < 0 || queue > 3))
		return 0;
	// Keeps Stop from deleting the workers during the sum. Bytes of workers already stopped are no
	// longer included.
	scoped_lock lock(m_workersLock);
	int sum = 0;
	for (auto* w : m_workerThreads)
	{
		const int q = w->GetProcessorQueueID();
		if (queue == -1 || q == queue || (queue == -2 && (q == 3 || q == 1)))
			sum += w->GetBytesProcessed();
	}
	return sum;
}

int CAsyncLoader::GetEstimatedSizeInBytes()
{
	scoped_lock lock(m_statsLock);
	return m_estimatedBytes;
}

// Only parks or wakes existing threads and creates none. The value is held between 1 and the
// number started, so with one thread it stays 1.
void CAsyncLoader::SetIOThreadCount(int count)
{
	const int n = (int)m_ioThreads.size();
	if (n == 0)
		return;
	m_activeIoThreads.store(std::max(1, std::min(count, n)));
}

void CAsyncLoader::AddPendingRequest(const char* url)
{
	if (url == nullptr)
		return;
	scoped_lock lock(m_pendingUrlLock);
	// A set, so adding the same address twice stores it once and a single removal clears it.
	// Passing 500 entries only logs a warning.
	m_pendingUrls.insert(url);
	if (m_pendingUrls.size() > 500)
		CLogger::GetSingleton().WriteFormated("warning: too many (>500) pending URL request found \n");
}

void CAsyncLoader::RemovePendingRequest(const char* url)
{
	if (url == nullptr)
		return;
	scoped_lock lock(m_pendingUrlLock);
	m_pendingUrls.erase(url);
}

bool CAsyncLoader::HasPendingRequest(const char* url)
{
	if (url == nullptr)
		return false;
	scoped_lock lock(m_pendingUrlLock);
	return m_pendingUrls.count(url) > 0;
}

void CAsyncLoader::ClearAllPendingRequests()
{
	scoped_lock lock(m_pendingUrlLock);
	m_pendingUrls.clear();
}

// ---------------------------------------------------------------------------
// reflection

int CAsyncLoader::GetEstimatedSizeInBytes_s(CAsyncLoader* c, int* v)
{
	*v = c->GetEstimatedSizeInBytes();
	return 0;
}
int CAsyncLoader::GetItemsLeft_s(CAsyncLoader* c, int* v)
{
	*v = c->GetItemsLeft(-1);
	return 0;
}
int CAsyncLoader::GetBytesProcessed_s(CAsyncLoader* c, int* v)
{
	*v = c->GetBytesProcessed(-1);
	return 0;
}
int CAsyncLoader::SetWorkerThreads_s(CAsyncLoader* c, Vector2 v)
{
	// x is the queue and y the wanted total: (2, 4) brings queue 2 up to four workers. The
	// saturating cast is there because a plain cast of an out-of-range float to int is undefined.
	c->CreateWorkerThreads(KelmEngine::SaturatingCast<int>(v.x), KelmEngine::SaturatingCast<int>(v.y));
	return 0;
}
int CAsyncLoader::SetProcessorQueueSize_s(CAsyncLoader* c, Vector2 v)
{
	// x is the queue and y its new capacity; sizes of zero or less are ignored.
	c->SetProcessorQueueSize(KelmEngine::SaturatingCast<int>(v.x), KelmEngine::SaturatingCast<int>(v.y));
	return 0;
}
int CAsyncLoader::GetLogLevel_s(CAsyncLoader* c, int* v)
{
	*v = c->GetLogLevel();
	return 0;
}
int CAsyncLoader::SetLogLevel_s(CAsyncLoader* c, int v)
{
	c->SetLogLevel(v);
	return 0;
}
int CAsyncLoader::log_s(CAsyncLoader* c, const char* v)
{
	c->log(v);
	return 0;
}
int CAsyncLoader::WaitForAllItems_s(CAsyncLoader* c)
{
	c->WaitForAllItems();
	return 0;
}
int CAsyncLoader::SetIOThreadCount_s(CAsyncLoader* c, int v)
{
	c->SetIOThreadCount(v);
	return 0;
}

// In each AddField call the setter comes before the getter, and null marks the missing direction:
// ItemsLeft can only be read, WorkerThreadsCount only written.
int CAsyncLoader::InstallFields(CAttributeClass* pClass, bool bOverride)
{
	IAttributeFields::InstallFields(pClass, bOverride);
	pClass->AddField("EstimatedSizeInBytes", FieldType_Int, nullptr, GetEstimatedSizeInBytes_s, nullptr, nullptr, bOverride);
	pClass->AddField("ItemsLeft", FieldType_Int, nullptr, GetItemsLeft_s, nullptr, nullptr, bOverride);
	pClass->AddField("BytesProcessed", FieldType_Int, nullptr, GetBytesProcessed_s, nullptr, nullptr, bOverride);
	pClass->AddField("WorkerThreadsCount", FieldType_Vector2, SetWorkerThreads_s, nullptr, nullptr, nullptr, bOverride);
	pClass->AddField("ProcessorQueueSize", FieldType_Vector2, SetProcessorQueueSize_s, nullptr, nullptr, nullptr, bOverride);
	pClass->AddField("LogLevel", FieldType_Int, SetLogLevel_s, GetLogLevel_s, nullptr, nullptr, bOverride);
	pClass->AddField("log", FieldType_String, log_s, nullptr, nullptr, nullptr, bOverride);
	pClass->AddField("WaitForAllItems", FieldType_void, WaitForAllItems_s, nullptr, nullptr, nullptr, bOverride);
	pClass->AddField("IOThreadsCount", FieldType_Int, SetIOThreadCount_s, nullptr, nullptr, nullptr, bOverride);
	return 0;
}
} // namespace KelmEngine
