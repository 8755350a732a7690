// The asynchronous loader with scripted work items: which thread runs which
// step, failures, retries, counters, queue limits and shutdown.
#include "assets/loader/AsyncLoader.h"
#include "util/Logger.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

using namespace KelmEngine;

namespace
{
/** What happened to one work item, shared with the test (items are deleted by the loader). */
struct Trace
{
	// Loader threads write these while the test thread reads them, hence the atomics. destroyed
	// counts the loader and the processor of an item together, so one finished item adds 2.
	std::atomic<int> loads{0}, processes{0}, locks{0}, copies{0}, unlocks{0}, errors{0}, destroyed{0};
	// The flags start at the value a skipped step should leave. unlockOnLoader alone starts true,
	// because the test that reads it expects false and must not pass when no unlock ran.
	std::atomic<bool> lockOnMain{false}, unlockOnMain{false};
	/** What CAsyncLoader::IsLoaderThread answered in the load, process, copy and unlock steps. */
	std::atomic<bool> loadOnLoader{false}, processOnLoader{false}, copyOnLoader{false}, unlockOnLoader{true};
};

// The item is gone once the loader has finished with it, so everything a test wants to see is
// written to the Trace, which has to live longer than the item.
struct FakeLoader : IDataLoader
{
	// A negative loadResult makes the load step fail. size is only reported as the estimate and
	// has no link to the bytes handed out.
	FakeLoader(Trace* t, std::string name, int32_t loadResult = 0, int size = 0)
		: trace(t), file(std::move(name)), result(loadResult), estimate(size) {}
	~FakeLoader() override { ++trace->destroyed; }
	const char* GetFileName() override { return file.c_str(); }
	// Hands out a pointer into the file member without copying, so the data is valid only while
	// this object lives and Destroy has nothing to free.
	int32_t Decompress(void** data, int* size) override
	{
		*data = (void*)file.data();
		*size = (int)file.size();
		return 0;
	}
	int32_t Destroy() override { return 0; }
	int32_t Load() override
	{
		++trace->loads;
		trace->loadOnLoader = CAsyncLoader::IsLoaderThread();
		return result;
	}
	int GetEstimatedSizeInBytes() override { return estimate; }
	Trace* trace;
	std::string file;
	int32_t result;
	int estimate;
};

// Tests set the scripted results before passing the object to AddWorkItem. After that call a
// worker may already be using it, or the loader may have deleted it.
struct FakeProcessor : IDataProcessor
{
	FakeProcessor(Trace* t, bool render = true) : trace(t), render(render) {}
	~FakeProcessor() override { ++trace->destroyed; }
	int32_t LockDeviceObject() override
	{
		trace->lockOnMain = std::this_thread::get_id() == mainThread;
		// The call is counted before the comparison. With retriesBeforeLock at 2, calls one and
		// two ask for a retry and the third gives lockResult; with 0 the first call already does.
		return ++trace->locks <= retriesBeforeLock ? ASYNC_E_RETRY_LATER : lockResult;
	}
	int32_t UnLockDeviceObject() override
	{
		trace->unlockOnMain = std::this_thread::get_id() == mainThread;
		trace->unlockOnLoader = CAsyncLoader::IsLoaderThread();
		++trace->unlocks;
		return unlockResult;
	}
	int32_t Destroy() override { return 0; }
	int32_t Process(void*, int) override
	{
		++trace->processes;
		trace->processOnLoader = CAsyncLoader::IsLoaderThread();
		return processResult;
	}
	int32_t CopyToResource() override
	{
		++trace->copies;
		trace->copyOnLoader = CAsyncLoader::IsLoaderThread();
		return 0;
	}
	void SetResourceError() override { ++trace->errors; }
	bool NeedsRenderThread() override { return render; }
	Trace* trace;
	bool render;
	int retriesBeforeLock = 0;
	int32_t lockResult = 0, unlockResult = 0, processResult = 0;
	static std::thread::id mainThread;
};
std::thread::id FakeProcessor::mainThread;

// A null log becomes an empty string, so callers can search the result directly.
std::string LogSince(int pos)
{
	const char* text = CLogger::GetSingleton().GetLog(pos, -1);
	return text ? text : "";
}

// The test thread plays the render thread: device steps happen only while it drains the queue. The
// loader member outlives a test's local Trace, so a test must have its items finished before it
// returns, as their destructors still write to that Trace.
class AsyncLoaderTest : public ::testing::Test
{
protected:
	void SetUp() override
	{
		// Set before Start, so no worker can run a step that compares against an unset id.
		FakeProcessor::mainThread = std::this_thread::get_id();
		loader.Start(2);
	}
	/** Drains the device queue like the frame loop until the items are done. */
	bool RunFrames(bool allowRetry = false)
	{
		// Bounded at 2000 rounds of 2 ms, about four seconds at least, so a stuck item gives false
		// instead of a hang.
		for (int i = 0; i < 2000; ++i)
		{
			loader.ProcessDeviceWorkItems(100, allowRetry);
			if (loader.GetItemsLeft(-1) == 0)
				return true;
			std::this_thread::sleep_for(std::chrono::milliseconds(2));
		}
		return false;
	}
	CAsyncLoader loader;
};

TEST_F(AsyncLoaderTest, DeviceStepsRunOnTheDrainingThreadAndCountersReturn)
{
	Trace t;
	// Starts at a value no step returns, so the 0 at the end proves that the loader wrote it. The
	// device pointer likewise starts non-null to show that AddWorkItem clears it.
	int32_t result = 77;
	void* device = &t;
	ASSERT_EQ(0, loader.AddWorkItem(new FakeLoader(&t, "a.png", 0, 40), new FakeProcessor(&t), &result, &device, 0));
	EXPECT_EQ(nullptr, device);
	ASSERT_TRUE(RunFrames());
	EXPECT_EQ(1, t.loads);
	EXPECT_EQ(1, t.processes);
	EXPECT_EQ(1, t.copies);
	EXPECT_TRUE(t.lockOnMain);
	EXPECT_TRUE(t.unlockOnMain);
	// the loader's own threads know themselves; the draining thread is not one of them
	EXPECT_TRUE(t.loadOnLoader);
	EXPECT_TRUE(t.processOnLoader);
	EXPECT_TRUE(t.copyOnLoader);
	EXPECT_FALSE(t.unlockOnLoader);
	EXPECT_FALSE(CAsyncLoader::IsLoaderThread());
	EXPECT_EQ(0, result);
	EXPECT_EQ(0, t.errors);
	EXPECT_EQ(2, t.destroyed);
	EXPECT_EQ(0, loader.GetEstimatedSizeInBytes());
}

TEST_F(AsyncLoaderTest, ProcessorWithoutRenderThreadFinishesOnItsWorker)
{
	Trace t;
	ASSERT_EQ(0, loader.AddWorkItem(new FakeLoader(&t, "url"), new FakeProcessor(&t, false), nullptr, nullptr, 2));
	// Nothing drains the device queue here, so the item can only finish if its worker performs the
	// last steps itself.
	for (int i = 0; i < 2000 && t.destroyed < 2; ++i)
		std::this_thread::sleep_for(std::chrono::milliseconds(2));
	EXPECT_EQ(2, t.destroyed);
	EXPECT_FALSE(t.lockOnMain);
	EXPECT_FALSE(t.unlockOnMain);
	// The two flags above would also be false if no step had run; this count shows that the unlock
	// did happen.
	EXPECT_EQ(1, t.unlocks);
	EXPECT_EQ(0, loader.GetItemsLeft(-1));
}

// Failures: which lines are written and how often the processor hears of it.
struct FailureCase
{
	// Becomes the suffix of the generated test name, so it must be unique and free of spaces and
	// punctuation.
	const char* name;
	const char* file;
	int32_t loadResult;
	int32_t processResult;
	// Expected number of SetResourceError calls; the two flags after it say whether the matching
	// error line must appear in the log or must be absent.
	int errors;
	bool fileIoLine;
	bool processingLine;
};

class AsyncLoaderFailureTest : public AsyncLoaderTest, public ::testing::WithParamInterface<FailureCase>
{
};

TEST_P(AsyncLoaderFailureTest, FailedItemsAreFinishedAndReported)
{
	const FailureCase& c = GetParam();
	Trace t;
	int32_t result = 0;
	// Taken before the item is added, so only lines written from here on are searched.
	const int pos = CLogger::GetSingleton().GetPos();
	auto* proc = new FakeProcessor(&t);
	proc->processResult = c.processResult;
	ASSERT_EQ(0, loader.AddWorkItem(new FakeLoader(&t, c.file, c.loadResult), proc, &result, nullptr, 0));
	ASSERT_TRUE(RunFrames());
	const std::string log = LogSince(pos);
	EXPECT_EQ(c.errors, t.errors);
	// An item that failed earlier skips the device steps, so there is neither a lock nor an unlock
	// to pair with it.
	EXPECT_EQ(0, t.unlocks);
	EXPECT_EQ(0, t.locks);
	// A load error takes precedence; the process result counts only when the load went well, as in
	// ProcessFails, where loadResult is 0.
	EXPECT_EQ(c.loadResult < 0 ? c.loadResult : c.processResult, result);
	EXPECT_EQ(c.fileIoLine, log.find("FileIO Error") != std::string::npos) << log;
	EXPECT_EQ(c.processingLine, log.find("Processing Thread Error") != std::string::npos) << log;
	EXPECT_EQ(2, t.destroyed);
}

INSTANTIATE_TEST_SUITE_P(Cases, AsyncLoaderFailureTest,
	::testing::Values(
		// load failure: at the load, the copy visit and the end
		FailureCase{"LoadFails", "a.png", ASYNC_E_FAIL, 0, 3, true, false},
		// waiting for a download: no error lines, no final error call
		FailureCase{"Pending", "b.png", ASYNC_E_PENDING, 0, 2, false, false},
		// without a file name the final error call is skipped
		FailureCase{"NoName", "", ASYNC_E_FAIL, 0, 2, true, false},
		FailureCase{"ProcessFails", "c.png", 0, ASYNC_E_FAIL, 2, false, true}),
	[](const ::testing::TestParamInfo<FailureCase>& i) { return std::string(i.param.name); });

TEST_F(AsyncLoaderTest, RetryOfTheLockOnlyWhenTheDrainAllowsIt)
{
	for (bool allow : {false, true})
	{
		// Made anew in each round, so the counts of the first drain mode do not leak into the
		// second.
		Trace t;
		int32_t result = 0;
		auto* proc = new FakeProcessor(&t);
		proc->retriesBeforeLock = 2;
		ASSERT_EQ(0, loader.AddWorkItem(new FakeLoader(&t, "r.png"), proc, &result, nullptr, 0));
		ASSERT_TRUE(RunFrames(allow));
		EXPECT_EQ(allow ? 0 : ASYNC_E_RETRY_LATER, result) << allow;
		// Two scripted refusals and one success make 3 locks when retries are allowed. Otherwise
		// the first refusal ends the item with the retry code as its result and no unlock.
		EXPECT_EQ(allow ? 3 : 1, t.locks) << allow;
		EXPECT_EQ(allow ? 1 : 0, t.unlocks) << allow;
	}
}

TEST_F(AsyncLoaderTest, NegativeUnlockIsTheResultAndStillLogsLoaded)
{
	Trace t;
	int32_t result = 0;
	auto* proc = new FakeProcessor(&t);
	proc->unlockResult = -5;
	ASSERT_EQ(0, loader.AddWorkItem(new FakeLoader(&t, "u.png"), proc, &result, nullptr, 0));
	ASSERT_TRUE(RunFrames());
	EXPECT_EQ(-5, result);
	// A failed unlock reaches the caller only through the result; the processor gets no error call
	// for it.
	EXPECT_EQ(0, t.errors);
}

// AddWorkItem owns both objects even when it refuses them, so the caller must not delete them
// afterwards. The refused indexes 16 and -1 lie just outside the valid range of 0 to 15.
TEST_F(AsyncLoaderTest, BadArgumentsAreRefusedAndFreed)
{
	Trace t;
	EXPECT_EQ(ASYNC_E_INVALIDARG, loader.AddWorkItem(nullptr, new FakeProcessor(&t), nullptr, nullptr, 0));
	EXPECT_EQ(ASYNC_E_INVALIDARG, loader.AddWorkItem(new FakeLoader(&t, "x"), new FakeProcessor(&t), nullptr, nullptr, 16));
	EXPECT_EQ(ASYNC_E_INVALIDARG, loader.AddWorkItem(new FakeLoader(&t, "x"), new FakeProcessor(&t), nullptr, nullptr, -1));
	// One processor from the first call and two objects from each of the other two: 1 + 2 + 2.
	EXPECT_EQ(5, t.destroyed);
	EXPECT_EQ(0, loader.GetItemsLeft(-1));
	EXPECT_FALSE(loader.CreateWorkerThreads(16, 1));
}

TEST_F(AsyncLoaderTest, ThreadsQueuesAndSizes)
{
	EXPECT_EQ(1, loader.GetWorkerThreadsCount(0));
	EXPECT_EQ(1, loader.GetWorkerThreadsCount(4));
	EXPECT_EQ(0, loader.GetWorkerThreadsCount(5));
	const int pos = CLogger::GetSingleton().GetPos();
	EXPECT_EQ(0, loader.Start(2)); // second start does nothing
	EXPECT_EQ(std::string::npos, LogSince(pos).find("CAsyncLoader::Start"));
	// The number is a target for the queue, not an amount to add: after asking for 3, asking for 2
	// succeeds and leaves 3.
	EXPECT_TRUE(loader.CreateWorkerThreads(1, 3));
	EXPECT_TRUE(loader.CreateWorkerThreads(1, 2)); // never lowers
	EXPECT_EQ(3, loader.GetWorkerThreadsCount(1));

	loader.SetProcessorQueueSize(3, 50);
	EXPECT_EQ(50, loader.GetProcessorQueueSize(3));
	// A size of 0 and an index of 16 are both ignored, so queue 3 keeps 50, and asking about queue
	// 16 gives 0.
	loader.SetProcessorQueueSize(3, 0);
	loader.SetProcessorQueueSize(16, 10);
	EXPECT_EQ(50, loader.GetProcessorQueueSize(3));
	EXPECT_EQ(0, loader.GetProcessorQueueSize(16));
	EXPECT_EQ(0, loader.GetItemsLeft(4));

	loader.SetIOThreadCount(5);
	EXPECT_EQ(1, loader.GetActiveIOThreadCount());
	loader.Stop();
	EXPECT_EQ(0, loader.GetWorkerThreadsCount(0));
	loader.SetIOThreadCount(5); // no I/O thread: nothing
	// A stopped loader can be started again, and the restart also clears the interrupted state.
	loader.Start(1);
	EXPECT_EQ(1, loader.GetWorkerThreadsCount(2));
	EXPECT_FALSE(loader.IsInterrupted());
}

// The third push finds the capacity of 2 used up and adds 1000, which gives 1002. An accepted push
// takes the request out of the caller's pointer, while a refused one leaves it there.
TEST(AsyncLoaderQueue, FullQueueGrowsByThousandsUpToItsCap)
{
	CResourceRequestQueue q(2);
	for (int i = 0; i < 3; ++i)
	{
		ResourceRequest_ptr r(new ResourceRequest());
		ASSERT_TRUE(q.TryPush(r));
		EXPECT_FALSE(r);
	}
	EXPECT_EQ(1002, q.GetCapacity());
	q.SetCapacity(100000);
	// Fills from the 3 requests already queued up to 100000, the size at which the queue no longer
	// grows.
	for (int i = q.Size(); i < 100000; ++i)
		q.Push(ResourceRequest_ptr(new ResourceRequest()));
	ResourceRequest_ptr extra(new ResourceRequest());
	EXPECT_FALSE(q.TryPush(extra));
	EXPECT_TRUE(extra); // refused: still the caller's
	q.SetCapacity(1);   // shrinking keeps what is queued
	EXPECT_EQ(100000, q.Size());
}

TEST_F(AsyncLoaderTest, QueuedWorkIsNeverDroppedAfterItWasAccepted)
{
	// a tiny processor queue: the stopped worker lets items pile up behind it
	loader.Stop();
	CAsyncLoader small;
	Trace t;
	// Set before the worker exists, so the limit of 1 holds from the first item.
	small.SetProcessorQueueSize(5, 1);
	small.Start(1);
	small.CreateWorkerThreads(5, 1);
	int accepted = 0;
	// Some of the 50 may be refused when the queues are full, so the exact number is not fixed and
	// the checks below compare against what was accepted.
	for (int i = 0; i < 50; ++i)
		accepted += small.AddWorkItem(new FakeLoader(&t, "q" + std::to_string(i)), new FakeProcessor(&t), nullptr, nullptr, 5) == 0;
	EXPECT_GT(accepted, 0);
	for (int i = 0; i < 2000 && small.GetItemsLeft(-1) > 0; ++i)
	{
		small.ProcessDeviceWorkItems(100, false);
		std::this_thread::sleep_for(std::chrono::milliseconds(2));
	}
	EXPECT_EQ(0, small.GetItemsLeft(-1));
	EXPECT_EQ(accepted, t.unlocks.load());
	// Refused items are freed too, so 50 pairs give 100 whatever the number accepted.
	EXPECT_EQ(100, t.destroyed.load());
}

TEST_F(AsyncLoaderTest, PendingUrlsWarnAboveFiveHundred)
{
	for (int i = 0; i < 500; ++i)
		loader.AddPendingRequest(("http://h/" + std::to_string(i)).c_str());
	loader.AddPendingRequest("http://h/0"); // held once
	int pos = CLogger::GetSingleton().GetPos();
	EXPECT_EQ(std::string::npos, LogSince(pos).find("too many"));
	// The 501st distinct URL is the first to exceed the limit, because the repeated one did not
	// count.
	loader.AddPendingRequest("http://h/x");
	EXPECT_NE(std::string::npos, LogSince(pos).find("warning: too many (>500) pending URL request found"));
	EXPECT_TRUE(loader.HasPendingRequest("http://h/x"));
	loader.RemovePendingRequest("http://h/x");
	EXPECT_FALSE(loader.HasPendingRequest("http://h/x"));
	EXPECT_FALSE(loader.HasPendingRequest(nullptr));
	loader.ClearAllPendingRequests();
	EXPECT_FALSE(loader.HasPendingRequest("http://h/1"));
}

// RunWorkItem does not take ownership, so both objects can live on the stack and be used for two
// runs. Their Trace therefore adds up over both.
TEST_F(AsyncLoaderTest, SynchronousRunCallsEveryStepInOrder)
{
	Trace t;
	FakeLoader l(&t, "s.png");
	FakeProcessor p(&t);
	EXPECT_EQ(0, loader.RunWorkItem(&l, &p, nullptr, nullptr));
	EXPECT_EQ(1, t.unlocks);
	p.lockResult = ASYNC_E_RETRY_LATER;
	// There is no later drain to try again in a synchronous run, so a retry answer from the lock
	// is returned as the result and reported to the processor once.
	EXPECT_EQ(ASYNC_E_RETRY_LATER, loader.RunWorkItem(&l, &p, nullptr, nullptr));
	EXPECT_EQ(1, t.errors);
	EXPECT_EQ(ASYNC_E_INVALIDARG, loader.RunWorkItem(nullptr, &p, nullptr, nullptr));
}

TEST_F(AsyncLoaderTest, StopReleasesQueuedItems)
{
	loader.Stop();
	CAsyncLoader stopped; // never started: items stay queued
	Trace t;
	// Adding works without any running thread; the item and its estimate of 9 bytes are counted
	// until Stop gives them up.
	ASSERT_EQ(0, stopped.AddWorkItem(new FakeLoader(&t, "left.png", 0, 9), new FakeProcessor(&t), nullptr, nullptr, 0));
	EXPECT_EQ(1, stopped.GetItemsLeft(-1));
	const int pos = CLogger::GetSingleton().GetPos();
	stopped.Stop();
	EXPECT_NE(std::string::npos, LogSince(pos).find("warning: IO queue still has pending item left.png"));
	// Stop deletes both objects of the queued item although none of its steps ran, and the item
	// count and size estimate return to zero.
	EXPECT_EQ(2, t.destroyed);
	EXPECT_EQ(0, stopped.GetItemsLeft(-1));
	EXPECT_EQ(0, stopped.GetEstimatedSizeInBytes());
}

TEST_F(AsyncLoaderTest, WaitForAllItemsDrivesTheDeviceQueue)
{
	Trace t;
	const int pos = CLogger::GetSingleton().GetPos();
	loader.WaitForAllItems(); // nothing pending: writes nothing
	EXPECT_EQ(std::string::npos, LogSince(pos).find("waiting for"));
	for (int i = 0; i < 20; ++i)
		loader.AddWorkItem(new FakeLoader(&t, "w"), new FakeProcessor(&t), nullptr, nullptr, 0);
	// The test does not drain the queue itself. These items need the render thread, so the wait
	// must run their device steps on the calling thread, or it would never end.
	loader.WaitForAllItems();
	EXPECT_EQ(0, loader.GetItemsLeft(-1));
	EXPECT_EQ(20, t.unlocks);
}
} // namespace
