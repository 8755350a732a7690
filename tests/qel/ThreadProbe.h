#pragma once
// A native activation file ("test/probe.cpp") that records which threads ran
// it and whether two threads ever ran it at the same time: a runtime state
// must be run by one thread at a time.
#include "qel/runtime/QELActivationFile.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <set>
#include <thread>

namespace QELTest
{
class ThreadProbe
{
public:
	static constexpr const char* File = "test/probe.cpp";

	/** Registers the probe's function; onFirst runs inside the first activation. */
	explicit ThreadProbe(std::function<void()> onFirst = {})
	{
		m_onFirst = std::move(onFirst);
		Instance().store(this);
		QEL::QEL_C_Func_ActivationFile::RegisterNativeFunction("QEL_activate_test_probe_cpp", &Activate);
	}
	/** Waits for activations still inside the probe: a state's thread may be
	 * finishing its last call while the test that counted it returns. */
	~ThreadProbe()
	{
		QEL::QEL_C_Func_ActivationFile::RegisterNativeFunction("QEL_activate_test_probe_cpp", nullptr);
		Instance().store(nullptr);
		while (InFlight().load() != 0)
			std::this_thread::sleep_for(std::chrono::milliseconds(1));
	}

	int Calls() const { return m_calls.load(); }
	bool Overlapped() const { return m_overlap.load(); }
	std::set<std::thread::id> Threads()
	{
		std::lock_guard<std::mutex> lock(m_mutex);
		return m_threads;
	}

private:
	static std::atomic<ThreadProbe*>& Instance()
	{
		static std::atomic<ThreadProbe*> s_probe{nullptr};
		return s_probe;
	}
	/** Activations between reading the probe and leaving it. */
	static std::atomic<int>& InFlight()
	{
		static std::atomic<int> s_inFlight{0};
		return s_inFlight;
	}
	static int Activate(QEL::IQELRuntimeState*)
	{
		InFlight().fetch_add(1);
		ThreadProbe* p = Instance().load();
		if (p == nullptr)
		{
			InFlight().fetch_sub(1);
			return 0;
		}
		if (p->m_inside.fetch_add(1) != 0)
			p->m_overlap = true;
		{
			std::lock_guard<std::mutex> lock(p->m_mutex);
			p->m_threads.insert(std::this_thread::get_id());
		}
		if (p->m_calls.fetch_add(1) == 0 && p->m_onFirst)
			p->m_onFirst();
		// long enough for a second thread on the same state to show up
		std::this_thread::sleep_for(std::chrono::milliseconds(2));
		p->m_inside.fetch_sub(1);
		InFlight().fetch_sub(1);
		return 0;
	}

	std::function<void()> m_onFirst;
	std::atomic<int> m_inside{0};
	std::atomic<int> m_calls{0};
	std::atomic<bool> m_overlap{false};
	std::mutex m_mutex;
	std::set<std::thread::id> m_threads;
};
} // namespace QELTest
