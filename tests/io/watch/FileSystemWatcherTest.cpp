/*
 * Runs the directory watcher service against real folders under /tmp and checks which changes
 * reach its callbacks, in which order and on which thread. Changes wait until DispatchEvents is
 * called, so the tests alter files and then pump the service through PumpUntil; one test turns
 * main-thread dispatch off and polls instead. Watchers are looked up by name in a shared service,
 * and one that somebody still holds is not deleted, so tests let go of their pointers before
 * cleanup. The last test covers the filter for temporary file names and needs no watcher.
 */
#include "io/watch/FileSystemWatcher.h"

#include "util/Logger.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace KelmEngine;
namespace fs = std::filesystem;

namespace
{
// Sends the log of the whole run to a file of this process, so parallel runs do not mix.
// GoogleTest takes ownership of the registered environment and deletes it itself.
class LogEnvironment : public ::testing::Environment
{
public:
	void SetUp() override
	{
		m_dir = "/tmp/kelm_iowatch_log_" + std::to_string(getpid());
		fs::create_directories(m_dir);
		CLogger::GetSingleton().SetLogFile(m_dir + "/log.txt");
		CLogger::GetSingleton().SetForceFlush(true);
	}
	void TearDown() override
	{
		// The log is closed before its folder is removed, so the logger does not keep a deleted
		// file open.
		CLogger::GetSingleton().CloseLog();
		fs::remove_all(m_dir);
	}

private:
	std::string m_dir;
};
::testing::Environment* const g_logEnv = ::testing::AddGlobalTestEnvironment(new LogEnvironment);

class FileSystemWatcherTest : public ::testing::Test
{
protected:
	void SetUp() override
	{
		const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
		// The process id and the test name together keep parallel runs and neighbouring tests out
		// of each other's folders.
		m_dir = "/tmp/kelm_iowatch_" + std::to_string(getpid()) + "_" + info->name();
		// Process ids are reused, so a folder left by an earlier run could hold files that upset
		// the expected events.
		fs::remove_all(m_dir);
		fs::create_directories(m_dir);
		m_name = std::string("test_") + info->name();
	}
	void TearDown() override
	{
		// The test body has returned by now, and callbacks may still refer to its locals; the
		// watcher goes first so that removing the folder is not reported to them.
		CFileSystemWatcherService::GetInstance()->DeleteDirWatcher(m_name);
		fs::remove_all(m_dir);
	}

	// Dispatches on this (main) thread until `done` holds or two seconds pass.
	template <class Pred>
	bool PumpUntil(Pred done)
	{
		const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
		while (std::chrono::steady_clock::now() < until)
		{
			// Dispatching here runs the callbacks on this thread, which is why the event vectors
			// in the tests need no lock.
			CFileSystemWatcherService::GetInstance()->DispatchEvents();
			if (done())
				return true;
			std::this_thread::sleep_for(std::chrono::milliseconds(10));
		}
		// One last look at the condition after the time is up, without another dispatch.
		return done();
	}

	static bool Has(const std::vector<dir_monitor_event>& events, const std::string& path, int type)
	{
		for (const auto& e : events)
			if (e.path == path && e.type == type)
				return true;
		return false;
	}
	// Gives events.size() when there is no match. An ordering check such as IndexOf(x) <
	// IndexOf(y) therefore also fails if x never came: with three events, y at 1 and x missing, it
	// compares 3 < 1.
	static size_t IndexOf(const std::vector<dir_monitor_event>& events, const std::string& path, int type)
	{
		for (size_t i = 0; i < events.size(); ++i)
			if (events[i].path == path && events[i].type == type)
				return i;
		return events.size();
	}

	std::string m_dir;
	std::string m_name;
};
}

TEST_F(FileSystemWatcherTest, SeesCreateModifyRenameDeleteAndNewFolders)
{
	std::vector<dir_monitor_event> events;
	{
		// The local pointer ends with this block while events are still expected later, so the
		// service's own reference has to keep the watcher alive.
		CFileSystemWatcherPtr_t watcher = CFileSystemWatcherService::GetInstance()->GetDirWatcher(m_name);
		ASSERT_TRUE(watcher->add_directory(m_dir));
		watcher->AddEventCallback([&events](const dir_monitor_event& e) { events.push_back(e); });
	}
	const std::string a = m_dir + "/a.txt", b = m_dir + "/b.txt";
	{
		// The inner block closes the stream, which flushes the text to disk before the pump
		// starts.
		std::ofstream f(a);
		f << "hello";
	}
	ASSERT_TRUE(PumpUntil([&] { return Has(events, a, dir_monitor_event::modified); }));
	EXPECT_LT(IndexOf(events, a, dir_monitor_event::added), IndexOf(events, a, dir_monitor_event::modified));

	fs::rename(a, b);
	// A rename arrives as two events, the old name before the new one, so waiting for the new name
	// is enough to have both.
	ASSERT_TRUE(PumpUntil([&] { return Has(events, b, dir_monitor_event::renamed_new_name); }));
	EXPECT_LT(IndexOf(events, a, dir_monitor_event::renamed_old_name), IndexOf(events, b, dir_monitor_event::renamed_new_name));

	fs::remove(b);
	ASSERT_TRUE(PumpUntil([&] { return Has(events, b, dir_monitor_event::removed); }));

	// A folder made after watching began is watched too.
	fs::create_directories(m_dir + "/sub");
	// The file below is written only after the folder's own event has arrived, giving the new
	// folder time to be watched.
	ASSERT_TRUE(PumpUntil([&] { return Has(events, m_dir + "/sub", dir_monitor_event::added); }));
	{
		std::ofstream f(m_dir + "/sub/deep.txt");
		f << "x";
	}
	EXPECT_TRUE(PumpUntil([&] { return Has(events, m_dir + "/sub/deep.txt", dir_monitor_event::added); }));
	// Nothing is fired outside dispatch: a quiet frame fires nothing.
	EXPECT_TRUE(PumpUntil([&] { return CFileSystemWatcherService::GetInstance()->DispatchEvents() == 0; }));
}

TEST_F(FileSystemWatcherTest, NamesCallbacksAndRefusals)
{
	auto* service = CFileSystemWatcherService::GetInstance();
	CFileSystemWatcherPtr_t w1 = service->GetDirWatcher(m_name);
	EXPECT_EQ(service->GetDirWatcher(m_name), w1);
	EXPECT_EQ(w1->GetName(), m_name);

	// Remembers the log position so that the text fetched below holds only what this test logged.
	const int before = CLogger::GetSingleton().GetPos();
	EXPECT_FALSE(w1->add_directory(m_dir + "/missing"));
	std::ofstream(m_dir + "/plain.txt") << "x";
	EXPECT_FALSE(w1->add_directory(m_dir + "/plain.txt"));
	// The folder has not been added yet, so there is nothing to remove; the same call succeeds at
	// the end of the test.
	EXPECT_FALSE(w1->remove_directory(m_dir));
	// Held elsewhere: not deleted.
	service->DeleteDirWatcher(m_name);
	EXPECT_EQ(service->GetDirWatcher(m_name), w1);
	// An unknown name has no result to check; the call just has to return.
	service->DeleteDirWatcher("never made");
	const std::string log = CLogger::GetSingleton().GetLog(before, -1);
	EXPECT_NE(log.find("warning: failed adding dir " + m_dir + "/missing to monitor \n"), std::string::npos);
	EXPECT_NE(log.find("because there is some external references"), std::string::npos);

	std::vector<int> order;
	w1->AddEventCallback([&order](const dir_monitor_event&) { order.push_back(1); });
	w1->AddEventCallback([&order](const dir_monitor_event&) { order.push_back(2); });
	ASSERT_TRUE(w1->add_directory(m_dir));
	std::ofstream(m_dir + "/n.txt") << "";
	// One new file may raise more than one event, so the count can go past two.
	ASSERT_TRUE(PumpUntil([&] { return order.size() >= 2; }));
	// Takes the calls in pairs: callbacks run in the order they were added give 1 * 10 + 2 = 12,
	// the reverse gives 21. The bound i + 1 skips an unpaired last entry.
	for (size_t i = 0; i + 1 < order.size(); i += 2)
		EXPECT_EQ(order[i] * 10 + order[i + 1], 12);
	EXPECT_TRUE(w1->remove_directory(m_dir));
	w1.reset();
}

TEST_F(FileSystemWatcherTest, DispatchOnIoThreadWhenAsked)
{
	auto* service = CFileSystemWatcherService::GetInstance();
	CFileSystemWatcherPtr_t w = service->GetDirWatcher(m_name);
	w->SetDispatchInMainThread(false);
	// Guards the vector, which the callback fills on another thread while this one polls it.
	std::mutex m;
	std::vector<std::thread::id> threads;
	w->AddEventCallback([&](const dir_monitor_event&) {
		std::lock_guard<std::mutex> g(m);
		threads.push_back(std::this_thread::get_id());
	});
	ASSERT_TRUE(w->add_directory(m_dir));
	std::ofstream(m_dir + "/io.txt") << "y";
	const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
	bool seen = false;
	while (!seen && std::chrono::steady_clock::now() < until)
	{
		// Main-thread dispatch has to find nothing, since this watcher's events are delivered
		// elsewhere.
		EXPECT_EQ(w->DispatchEvents(), 0);
		std::this_thread::sleep_for(std::chrono::milliseconds(5));
		// Locked only after the sleep, so the callback is not held up while this thread waits.
		std::lock_guard<std::mutex> g(m);
		seen = !threads.empty();
	}
	// Release the watcher before the captured locals go away.
	w.reset();
	service->DeleteDirWatcher(m_name);
	// Checked only after the watcher is deleted: a failed ASSERT returns at once and would
	// otherwise leave a callback pointing at dead locals.
	ASSERT_TRUE(seen);
	EXPECT_NE(threads[0], std::this_thread::get_id());
}

// Two watchers of one folder share its watch: each gets every change, and one
// that stops watching (or goes) leaves the other watching.
TEST_F(FileSystemWatcherTest, WatchersOfOneFolderEachGetItsChanges)
{
	auto* service = CFileSystemWatcherService::GetInstance();
	// TearDown knows only m_name, so the test deletes this second watcher itself.
	const std::string other = m_name + "_other";
	std::vector<dir_monitor_event> first, second;
	{
		CFileSystemWatcherPtr_t a = service->GetDirWatcher(m_name);
		CFileSystemWatcherPtr_t b = service->GetDirWatcher(other);
		ASSERT_TRUE(a->add_directory(m_dir));
		// The trailing slash has to name the same folder, and the event path checked below must
		// not contain a double slash.
		ASSERT_TRUE(b->add_directory(m_dir + "/"));
		a->AddEventCallback([&first](const dir_monitor_event& e) { first.push_back(e); });
		b->AddEventCallback([&second](const dir_monitor_event& e) { second.push_back(e); });
	}
	std::ofstream(m_dir + "/both.txt") << "x";
	ASSERT_TRUE(PumpUntil([&] { return Has(first, m_dir + "/both.txt", dir_monitor_event::added) && Has(second, m_dir + "/both.txt", dir_monitor_event::added); }));

	ASSERT_TRUE(service->GetDirWatcher(m_name)->remove_directory(m_dir));
	std::ofstream(m_dir + "/second.txt") << "y";
	ASSERT_TRUE(PumpUntil([&] { return Has(second, m_dir + "/second.txt", dir_monitor_event::added); }));
	// Meaningful only after the wait above: the change has been delivered to the second watcher by
	// then, so its absence here is not just a delay.
	EXPECT_FALSE(Has(first, m_dir + "/second.txt", dir_monitor_event::added));

	ASSERT_TRUE(service->GetDirWatcher(m_name)->add_directory(m_dir));
	// Both local pointers ended with their block, so nothing outside the service keeps this
	// watcher from being deleted.
	service->DeleteDirWatcher(other);
	std::ofstream(m_dir + "/third.txt") << "z";
	EXPECT_TRUE(PumpUntil([&] { return Has(first, m_dir + "/third.txt", dir_monitor_event::added); }));
}

// The temporary files the engine's writers fill beside a target carry the
// process id and a counter before ".tmp"; other names are reported.
TEST(DirMonitorNames, EngineTemporaryNames)
{
	// A temporary name ends in a dot, digits, a dash, digits and ".tmp". The refused rows each
	// break one part: no counter, no process id, a letter among the digits, or no dot in front of
	// the number.
	const struct
	{
		const char* name;
		bool temporary;
	} cases[] = {
		{"notes.txt.4242-0.tmp", true},
		{".kelm.17-305.tmp", true},
		{"notes.txt", false},
		{"notes.tmp", false},
		{"notes.txt.4242.tmp", false},
		{"notes.txt.-3.tmp", false},
		{"notes.txt.12-.tmp", false},
		{"notes.txt.1a-2.tmp", false},
		{"12-3.tmp", false},
	};
	for (const auto& c : cases)
		EXPECT_EQ(dir_monitor::IsEngineTemporaryName(c.name), c.temporary) << c.name;
}
