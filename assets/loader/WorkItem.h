#pragma once
// The two halves of a work item of the asynchronous loader, and what a
// processor may ask of the thread that runs it.
#include <cstdint>

namespace KelmEngine
{
/** Status codes of work items (negative means failure). */
enum AsyncLoaderStatus : int32_t
{
	ASYNC_E_INVALIDARG = (int32_t)0x80000003,
	ASYNC_E_FAIL = (int32_t)0x80000008,
	/** The file is listed in the asset manifest and not downloaded yet. */
	ASYNC_E_PENDING = (int32_t)0x8000000A,
	/** LockDeviceObject asks to be called again later. */
	ASYNC_E_RETRY_LATER = -123456,
};

/** What the thread running a processor offers it. */
class IProcessorWorkerData
{
public:
	virtual ~IProcessorWorkerData() = default;
	/** The queue number the thread serves. */
	virtual int GetProcessorQueueID() = 0;
	/** A libcurl easy handle owned by the thread (made on first use, kept for
	 * later requests so connections are reused); null when none can be made. */
	virtual void* GetCurlInterface(int unused = 0) = 0;
	virtual void AddBytesProcessed(int bytes) = 0;
	virtual int GetBytesProcessed() = 0;
};

/** Finds and reads the raw bytes of a resource. Owned by the asynchronous
 * loader once queued; deleted after Destroy. */
class IDataLoader
{
public:
	virtual ~IDataLoader() = default;
	/** The file or URL the item is about, or null (for log lines). */
	virtual const char* GetFileName() = 0;
	virtual const char* GetKeyName() { return nullptr; }
	/** Worker thread: hands out the bytes to process; they stay the loader's
	 * until its Destroy. */
	virtual int32_t Decompress(void** data, int* size) = 0;
	virtual int32_t Destroy() = 0;
	/** I/O thread: finds the resource. ASYNC_E_PENDING fails the item quietly. */
	virtual int32_t Load() = 0;
	virtual void SetEstimatedSizeInBytes(int /*size*/) {}
	/** Must answer the same value at queuing and at the end. */
	virtual int GetEstimatedSizeInBytes() { return 0; }
	virtual bool GetLoaderFlag() { return true; }
};

/** Turns the bytes into the resource and hands it to the device. Steps that
 * touch the device run on the main thread when NeedsRenderThread is true,
 * else on the worker right after Process. */
class IDataProcessor
{
public:
	virtual ~IDataProcessor() = default;
	/** May answer ASYNC_E_RETRY_LATER to be called again (when the drain allows retries). */
	virtual int32_t LockDeviceObject() = 0;
	/** Its result becomes the request's result. */
	virtual int32_t UnLockDeviceObject() = 0;
	virtual int32_t Destroy() = 0;
	virtual int32_t Process(void* data, int size) = 0;
	/** I/O thread (or the worker): copies prepared data into the locked object. */
	virtual int32_t CopyToResource() = 0;
	/** The request failed; may be called up to three times and must be safe to repeat. */
	virtual void SetResourceError() = 0;
	virtual void SetProcessorWorkerData(IProcessorWorkerData* /*data*/) {}
	virtual IProcessorWorkerData* GetProcessorWorkerData() { return nullptr; }
	virtual bool NeedsRenderThread() { return true; }
};
} // namespace KelmEngine
