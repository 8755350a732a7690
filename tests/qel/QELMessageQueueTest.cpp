#include "qel/runtime/QELMessageQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <future>
#include <set>
#include <string>
#include <thread>
#include <vector>

using namespace QEL;

namespace
{
QELMessage_ptr Msg(const std::string& name)
{
	QELMessage_ptr m(new QELMessage());
	m->m_fileName = name;
	return m;
}

std::string Names(CQELMessageQueue& q)
{
	std::string s;
	for (int i = 0; i < q.size(); ++i)
		s += q.peek(i)->m_fileName;
	return s;
}

TEST(QELMessageQueueTest, BackPushRefusedWhenFullFrontPushEvictsNewest)
{
	CQELMessageQueue q(3);
	QELMessage_ptr m = Msg("a");
	EXPECT_EQ(CQELMessageQueue::Push_WasEmpty, q.try_push(m));
	EXPECT_FALSE(m);
	m = Msg("b");
	EXPECT_EQ(CQELMessageQueue::Push_Normal, q.try_push(m));
	m = Msg("c");
	EXPECT_EQ(CQELMessageQueue::Push_NowFull, q.try_push(m));
	m = Msg("d");
	EXPECT_EQ(CQELMessageQueue::Push_Full, q.try_push(m));
	EXPECT_FALSE(m);
	EXPECT_EQ("abc", Names(q));
	m = Msg("t");
	EXPECT_FALSE(q.try_push_front(m));
	EXPECT_EQ("abc", Names(q));
	m = Msg("f");
	q.push_front(m);
	EXPECT_EQ("fab", Names(q));
}

TEST(QELMessageQueueTest, CapacityPeekAndPopAt)
{
	CQELMessageQueue q(10);
	for (const char* n : {"a", "b", "c"})
	{
		QELMessage_ptr m = Msg(n);
		q.try_push(m);
	}
	QELMessage_ptr b = q.pop_at(1);
	ASSERT_TRUE(b);
	EXPECT_EQ("b", b->m_fileName);
	EXPECT_EQ("ac", Names(q));
	EXPECT_FALSE(q.peek(2));
	EXPECT_FALSE(q.peek(-1));
	QELMessage_ptr m = Msg("d");
	q.try_push(m);
	q.set_capacity(2);
	EXPECT_EQ(2, q.capacity());
	EXPECT_EQ("ac", Names(q));
	q.set_capacity(0);
	EXPECT_EQ(2, q.capacity());
}

int Push(CQELMessageQueue& q, const char* name)
{
	QELMessage_ptr m = Msg(name);
	return q.try_push(m);
}

/** The name of the popped message, or "-" when none was queued. */
std::string Pop(CQELMessageQueue& q)
{
	QELMessage_ptr m;
	return q.try_pop(m) ? m->m_fileName : std::string("-");
}

void PushOne(CQELMessageQueue& q) { Push(q, "x"); }

// A sender reads seems_full without the lock to skip a message the queue
// would refuse: after every kind of change it must agree with try_push.
TEST(QELMessageQueueTest, SeemsFullAgreesWithARefusedPush)
{
	struct Step
	{
		const char* what;
		void (*apply)(CQELMessageQueue&);
		bool full;
	};
	const Step steps[] = {
		{"empty", [](CQELMessageQueue&) {}, false},
		{"one of two", PushOne, false},
		{"two of two", PushOne, true},
		{"pop", [](CQELMessageQueue& q) { QELMessage_ptr m; q.try_pop(m); }, false},
		{"front push", [](CQELMessageQueue& q) { QELMessage_ptr m = Msg("f"); q.push_front(m); }, true},
		{"front push when full", [](CQELMessageQueue& q) { QELMessage_ptr m = Msg("g"); q.push_front(m); }, true},
		{"pop at", [](CQELMessageQueue& q) { q.pop_at(0); }, false},
		{"tried front push", [](CQELMessageQueue& q) { QELMessage_ptr m = Msg("t"); q.try_push_front(m); }, true},
		{"grown", [](CQELMessageQueue& q) { q.set_capacity(4); }, false},
		{"shrunk to its size", [](CQELMessageQueue& q) { q.set_capacity(2); }, true},
		{"shrunk below its size", [](CQELMessageQueue& q) { q.set_capacity(3); PushOne(q); q.set_capacity(1); }, true},
	};
	CQELMessageQueue q(2);
	for (const Step& step : steps)
	{
		SCOPED_TRACE(step.what);
		step.apply(q);
		EXPECT_EQ(step.full, q.seems_full());
		// the locked test gives the same answer
		EXPECT_EQ(step.full, q.size() == q.capacity());
	}
	QELMessage_ptr m = Msg("r");
	EXPECT_EQ(CQELMessageQueue::Push_Full, q.try_push(m));
}

// The reader takes the senders' part of the queue over in one go and pops
// from there: messages taken over but not yet popped are still the queue's
// first ones for every other operation (counted against the capacity, seen
// and removed by index, behind a front push, kept by a smaller capacity).
TEST(QELMessageQueueTest, MessagesTakenOverByTheReaderStayQueued)
{
	struct Step
	{
		const char* what;
		void (*apply)(CQELMessageQueue&);
		const char* names; // the queue after the step, first to last
	};
	const Step steps[] = {
		{"three pushed", [](CQELMessageQueue& q) { Push(q, "a"); Push(q, "b"); Push(q, "c"); }, "abc"},
		{"one popped: the rest taken over", [](CQELMessageQueue& q) { EXPECT_EQ("a", Pop(q)); }, "bc"},
		{"one pushed behind them", [](CQELMessageQueue& q) { EXPECT_EQ(CQELMessageQueue::Push_NowFull, Push(q, "d")); }, "bcd"},
		{"refused while full", [](CQELMessageQueue& q) { EXPECT_EQ(CQELMessageQueue::Push_Full, Push(q, "e")); }, "bcd"},
		{"no room for a tried front push", [](CQELMessageQueue& q) { QELMessage_ptr m = Msg("t"); EXPECT_FALSE(q.try_push_front(m)); }, "bcd"},
		{"front push drops the newest", [](CQELMessageQueue& q) { QELMessage_ptr m = Msg("f"); q.push_front(m); }, "fbc"},
		{"front push drops a taken-over newest", [](CQELMessageQueue& q) { QELMessage_ptr m = Msg("g"); q.push_front(m); }, "gfb"},
		{"removed from the taken-over part", [](CQELMessageQueue& q) { EXPECT_EQ("f", q.pop_at(1)->m_fileName); }, "gb"},
		{"pushed behind", [](CQELMessageQueue& q) { EXPECT_EQ(CQELMessageQueue::Push_NowFull, Push(q, "h")); }, "gbh"},
		{"removed from the senders' part", [](CQELMessageQueue& q) { EXPECT_EQ("h", q.pop_at(2)->m_fileName); }, "gb"},
		{"pops in order", [](CQELMessageQueue& q) { EXPECT_EQ("g", Pop(q)); }, "b"},
		{"grown and filled", [](CQELMessageQueue& q) { q.set_capacity(5); Push(q, "i"); Push(q, "j"); Push(q, "k"); }, "bijk"},
		{"popped: the front part is empty again", [](CQELMessageQueue& q) { EXPECT_EQ("b", Pop(q)); }, "ijk"},
		{"pushed behind a new take-over", [](CQELMessageQueue& q) { EXPECT_EQ("i", Pop(q)); Push(q, "l"); }, "jkl"},
		{"shrunk: the first ones stay", [](CQELMessageQueue& q) { q.set_capacity(2); }, "jk"},
		{"emptied", [](CQELMessageQueue& q) { EXPECT_EQ("j", Pop(q)); EXPECT_EQ("k", Pop(q)); EXPECT_EQ("-", Pop(q)); }, ""},
		{"empty again: a push finds it so", [](CQELMessageQueue& q) { EXPECT_EQ(CQELMessageQueue::Push_WasEmpty, Push(q, "m")); }, "m"},
	};
	CQELMessageQueue q(3);
	for (const Step& step : steps)
	{
		SCOPED_TRACE(step.what);
		step.apply(q);
		EXPECT_EQ(step.names, Names(q));
		EXPECT_EQ((int)std::strlen(step.names), q.size());
		EXPECT_EQ(q.size() >= q.capacity(), q.seems_full());
	}
}

// A reader that pops ahead (asking for the next messages' lines) takes what
// try_pop takes, in the same order, whichever part of the queue holds the
// messages; messages with and without text and name.
TEST(QELMessageQueueTest, PopsAheadTakeWhatTryPopTakes)
{
	CQELMessageQueue plain(8), ahead(8);
	int made = 0;
	// pushes, then pops, in rounds that leave messages in both parts
	for (const auto& round : {std::pair<int, int>{3, 1}, {4, 2}, {1, 5}, {8, 3}, {2, 9}, {0, 1}})
	{
		for (int i = 0; i < round.first; ++i, ++made)
		{
			QELMessage_ptr a = Msg(made % 3 == 0 ? std::string() : "m" + std::to_string(made));
			QELMessage_ptr b = Msg(a->m_fileName);
			if (made % 2 == 0)
			{
				a->SetCode("msg={x=1}", 9);
				b->SetCode("msg={x=1}", 9);
			}
			EXPECT_EQ(plain.try_push(a), ahead.try_push(b)) << made;
		}
		for (int i = 0; i < round.second; ++i)
		{
			QELMessage_ptr a, b;
			const bool got = plain.try_pop(a);
			ASSERT_EQ(got, ahead.try_pop_ahead(b)) << made;
			if (got)
			{
				EXPECT_EQ(a->m_fileName, b->m_fileName);
				EXPECT_EQ(a->GetCodeLength(), b->GetCodeLength());
			}
			EXPECT_EQ(Names(plain), Names(ahead));
			EXPECT_EQ(plain.size(), ahead.size());
		}
	}
}

// Senders on several threads race a reader through a small queue: each
// sender's messages arrive once and in its order, a look into the queue
// meanwhile sees them in order too, and the queue never holds more than its
// capacity.
TEST(QELMessageQueueTest, ConcurrentSendersLoseNothingAndKeepTheirOrder)
{
	const int senders = 3;
	const int perSender = 20000;
	const int capacity = 16;
	CQELMessageQueue q(capacity);
	std::atomic<int> overfull{0};
	std::vector<std::thread> threads;
	for (int s = 0; s < senders; ++s)
	{
		threads.emplace_back([&q, &overfull, s] {
			for (int i = 0; i < perSender; ++i)
			{
				for (;;)
				{
					QELMessage_ptr m = Msg(std::to_string(s));
					m->m_type = i; // the sequence number
					if (q.try_push(m) != CQELMessageQueue::Push_Full)
						break;
					std::this_thread::yield();
				}
				if (q.size() > q.capacity())
					++overfull;
			}
		});
	}
	std::vector<int> next(senders, 0);
	int wrong = 0;
	for (int received = 0; received < senders * perSender; ++received)
	{
		QELMessage_ptr m;
		if (received % 3 == 0)
			q.wait_and_pop(m);
		else
			while (!q.try_pop(m))
				std::this_thread::yield();
		const int s = std::stoi(m->m_fileName);
		if (m->m_type != next[s]++)
			++wrong;
		if (received % 1000 == 0)
		{
			// a look at the queue meanwhile sees each sender's messages in order
			std::vector<int> seen(senders, -1);
			for (int i = 0;; ++i)
			{
				QELMessage_ptr p = q.peek(i);
				if (!p)
					break;
				const int ps = std::stoi(p->m_fileName);
				if (p->m_type <= seen[ps])
					++wrong;
				seen[ps] = p->m_type;
			}
		}
	}
	for (std::thread& t : threads)
		t.join();
	EXPECT_EQ(0, wrong);
	EXPECT_EQ(0, overfull.load());
	EXPECT_EQ(std::vector<int>(senders, perSender), next);
	EXPECT_EQ(0, q.size());
	// with room again, a push is taken
	QELMessage_ptr m = Msg("x");
	EXPECT_EQ(CQELMessageQueue::Push_WasEmpty, q.try_push(m));
}

TEST(QELMessageQueueTest, WaitAndPopWakesOnPushFromAnotherThread)
{
	CQELMessageQueue q;
	auto reader = std::async(std::launch::async, [&q] {
		QELMessage_ptr m;
		q.wait_and_pop(m);
		return m->m_fileName;
	});
	std::this_thread::sleep_for(std::chrono::milliseconds(20));
	QELMessage_ptr m = Msg("x");
	q.try_push(m);
	EXPECT_EQ("x", reader.get());
	// exactly n queued with room: waits for the next push
	QELMessage_ptr one = Msg("1");
	q.try_push(one);
	auto waiter = std::async(std::launch::async, [&q] { q.wait_for_message(1); });
	std::this_thread::sleep_for(std::chrono::milliseconds(20));
	EXPECT_EQ(std::future_status::timeout, waiter.wait_for(std::chrono::milliseconds(0)));
	QELMessage_ptr two = Msg("2");
	q.try_push(two);
	waiter.get();
	q.wait_for_message(5); // not exactly 5: returns at once
}
TEST(QELMessageQueueTest, PushOfManyTakesWhatFitsInOrderAndWakesTheReader)
{
	// one message in the reader's part, one in the senders': room for 4 more
	CQELMessageQueue q(6);
	for (const char* n : {"a", "b"})
	{
		QELMessage_ptr m = Msg(n);
		q.try_push(m);
	}
	QELMessage_ptr a;
	ASSERT_TRUE(q.try_pop(a));
	QELMessage_ptr c = Msg("c");
	q.try_push(c);
	QELMessage_ptr many[6];
	for (int i = 0; i < 6; ++i)
		many[i] = Msg(std::string(1, (char)('d' + i)));
	EXPECT_EQ(q.try_push_all(many, 6), 4);
	EXPECT_EQ("bcdefg", Names(q));
	EXPECT_EQ(q.size(), 6);
	// what did not go in is left as it was
	for (int i = 0; i < 6; ++i)
	{
		EXPECT_EQ(!many[i], i < 4) << i;
		if (many[i])
		{
			EXPECT_EQ(many[i]->m_fileName, std::string(1, (char)('d' + i)));
		}
	}
	EXPECT_EQ(q.try_push_all(many + 4, 2), 0);
	EXPECT_TRUE(many[4] && many[5]);
	// a reader asleep on the empty queue is woken by a push of many
	CQELMessageQueue empty;
	auto reader = std::async(std::launch::async, [&empty] {
		std::string got;
		for (int i = 0; i < 2; ++i)
		{
			QELMessage_ptr m;
			empty.wait_and_pop(m);
			got += m->m_fileName;
		}
		return got;
	});
	std::this_thread::sleep_for(std::chrono::milliseconds(20));
	QELMessage_ptr two[2] = {Msg("x"), Msg("y")};
	EXPECT_EQ(empty.try_push_all(two, 2), 2);
	ASSERT_EQ(std::future_status::ready, reader.wait_for(std::chrono::seconds(10)));
	EXPECT_EQ(reader.get(), "xy");
}

TEST(QELMessageQueueTest, OnePushWakesEveryWaiter)
{
	// a reader waiting to pop and a script waiting for the next message sleep
	// on the same queue: the push must reach the reader whichever wakes first
	CQELMessageQueue q;
	auto waiter = std::async(std::launch::async, [&q] { q.wait_for_message(-1); });
	auto reader = std::async(std::launch::async, [&q] {
		QELMessage_ptr m;
		q.wait_and_pop(m);
		return m->m_fileName;
	});
	std::this_thread::sleep_for(std::chrono::milliseconds(50));
	QELMessage_ptr m = Msg("x");
	q.try_push(m);
	ASSERT_EQ(std::future_status::ready, reader.wait_for(std::chrono::seconds(10)));
	EXPECT_EQ("x", reader.get());
	ASSERT_EQ(std::future_status::ready, waiter.wait_for(std::chrono::seconds(10)));
}

// Many senders, and a reader that sleeps whenever the queue is empty: each
// push wakes it or finds it awake, so nothing is left waiting in the queue.
// Senders that pause let the reader fall asleep again and again; a script
// waiting for the next message sleeps on the same signal meanwhile.
TEST(QELMessageQueueTest, SleepingReaderIsWokenForEverySender)
{
	struct Case
	{
		int senders;
		int perSender;
		int capacity;
		int pauseEvery; // a sender pauses after this many messages (0: never)
		std::chrono::microseconds pause{50};
	};
	const Case cases[] = {
		{8, 5000, 4, 0},    // mostly full: senders retry, the reader seldom sleeps
		{8, 1000, 500, 1},  // a pause after each message: the reader spins through most
		{16, 1000, 32, 7},
		// pauses longer than the reader's spin: it sleeps between most, soon without spinning first
		{4, 150, 500, 1, std::chrono::milliseconds(1)},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(testing::Message() << c.senders << " senders, capacity " << c.capacity);
		CQELMessageQueue q(c.capacity);
		std::atomic<bool> done{false};
		std::atomic<bool> waiterDone{false};
		std::thread waiter([&] {
			while (!done.load())
				q.wait_for_message(-1);
			waiterDone = true;
		});
		std::vector<std::thread> threads;
		for (int s = 0; s < c.senders; ++s)
		{
			threads.emplace_back([&q, &c, s] {
				for (int i = 0; i < c.perSender; ++i)
				{
					QELMessage_ptr m = Msg(std::to_string(s));
					m->m_type = i; // the sequence number
					while (q.try_push(m) == CQELMessageQueue::Push_Full)
					{
						std::this_thread::yield();
						m = Msg(std::to_string(s));
						m->m_type = i;
					}
					if (c.pauseEvery > 0 && i % c.pauseEvery == 0)
						std::this_thread::sleep_for(c.pause);
				}
			});
		}
		auto reader = std::async(std::launch::async, [&q, &c] {
			std::vector<int> next((std::size_t)c.senders, 0);
			int wrong = 0;
			for (int received = 0; received < c.senders * c.perSender; ++received)
			{
				QELMessage_ptr m;
				q.wait_and_pop(m);
				if (m->m_type != next[(std::size_t)std::stoi(m->m_fileName)]++)
					++wrong;
			}
			return wrong;
		});
		ASSERT_EQ(std::future_status::ready, reader.wait_for(std::chrono::seconds(60)));
		EXPECT_EQ(0, reader.get());
		for (std::thread& t : threads)
			t.join();
		EXPECT_EQ(0, q.size());
		// the waiter wakes for a push once it has seen done
		done = true;
		while (!waiterDone.load())
		{
			QELMessage_ptr m = Msg("x");
			q.try_push(m);
			q.try_pop(m);
			std::this_thread::yield();
		}
		waiter.join();
	}
}

// A waiting thread spins for a window after work, and stops spinning for
// traffic too sparse for the window to catch until a sleep ends within it.
TEST(QELSpinWaitTest, SpinsAfterWorkUntilSpinsKeepMissing)
{
	using Clock = CQELSpinWait::Clock;
	constexpr auto window = std::chrono::microseconds(100);
	constexpr auto us = std::chrono::microseconds(1);
	const Clock::time_point t0 = Clock::now();
	CQELSpinWait spin(window);
	spin.Found();
	// the window starts at the first look that finds nothing, not at the work
	EXPECT_TRUE(spin.KeepSpinningAt(t0 + 5 * window));
	EXPECT_TRUE(spin.KeepSpinningAt(t0 + 6 * window - us));
	EXPECT_FALSE(spin.KeepSpinningAt(t0 + 6 * window));

	// spins that run out before the next (late) work count as misses
	Clock::time_point t = t0 + 6 * window;
	for (int miss = 0; miss < CQELSpinWait::kMisses; ++miss)
	{
		SCOPED_TRACE(miss);
		spin.SleepingAt(t);
		t += 10 * window;
		spin.WokenAt(t);
		ASSERT_EQ(miss + 1 < CQELSpinWait::kMisses, spin.KeepSpinningAt(t));
		t += window;
	}
	// with too many, work does not start a spin either
	spin.Found();
	EXPECT_FALSE(spin.KeepSpinningAt(t));
	spin.SleepingAt(t);
	spin.WokenAt(t + 10 * window);
	EXPECT_FALSE(spin.KeepSpinningAt(t + 10 * window));

	// a sleep that a spin would have caught starts spinning again
	t += 20 * window;
	spin.SleepingAt(t);
	spin.WokenAt(t + window / 2);
	EXPECT_TRUE(spin.KeepSpinningAt(t + window));

	// work a spin finds forgets the misses before it
	spin.SleepingAt(t + 2 * window); // the spin ran out: one miss
	spin.WokenAt(t + 12 * window);
	EXPECT_TRUE(spin.KeepSpinningAt(t + 12 * window));
	spin.Found(); // caught
	for (int miss = 0; miss + 1 < CQELSpinWait::kMisses; ++miss)
	{
		t += 20 * window;
		ASSERT_TRUE(spin.KeepSpinningAt(t));
		spin.SleepingAt(t + window);
		spin.WokenAt(t + 10 * window);
	}
	EXPECT_TRUE(spin.KeepSpinningAt(t + 30 * window));
}

TEST(QELMessageTest, ReusedMessagesStartEmpty)
{
	for (int round = 0; round < 3; ++round)
	{
		std::vector<QELMessage_ptr> held;
		for (int i = 0; i < 300; ++i)
		{
			QELMessage_ptr m = QELMessage::Create();
			EXPECT_EQ(QELMessageType_Activate, m->GetType());
			EXPECT_TRUE(m->m_fileName.empty());
			EXPECT_EQ(0, m->GetCodeLength());
			EXPECT_FALSE(m->IsFromOutside());
			EXPECT_TRUE(m->GetThenCode().empty()) << "a download callback must not carry over to the next message";
			m->SetType(QELMessageType_Load);
			m->m_fileName = "some/longer/file/name/than/fits/inline.lua";
			m->SetCode(std::string(i * 20, 'x').c_str(), (std::size_t)i * 20);
			m->SetFromOutside(true);
			m->SetThenCode("callback()");
			held.push_back(m);
		}
		// released on this thread and, for half of them, on another
		std::vector<QELMessage_ptr> other(held.begin() + 150, held.end());
		held.resize(150);
		std::thread([moved = std::move(other)]() mutable { moved.clear(); }).join();
	}
}

// Two threads that each hold every message let go of them at the same time:
// each message goes back once, by whichever let go last, so none of the
// messages made afterwards is handed out twice.
TEST(QELMessageTest, MessagesLetGoOfOnTwoThreadsAtOnceGoBackOnce)
{
	for (int round = 0; round < 50; ++round)
	{
		std::vector<QELMessage_ptr> mine;
		for (int i = 0; i < 64; ++i)
			mine.push_back(QELMessage::Create());
		std::vector<QELMessage_ptr> theirs(mine);
		std::thread other([&theirs] { theirs.clear(); });
		mine.clear();
		other.join();
	}
	std::set<const QELMessage*> given;
	std::vector<QELMessage_ptr> next;
	for (int i = 0; i < 4000; ++i)
	{
		next.push_back(QELMessage::Create());
		ASSERT_TRUE(given.insert(next.back().get()).second) << "one message handed out twice";
	}
}

// A thread that ends hands the messages its cache keeps to the other
// threads: the next thread to make messages is given those very ones.
TEST(QELMessageTest, AnEndingThreadPassesItsCachedMessagesOn)
{
	std::set<const QELMessage*> released;
	std::thread([&released] {
		std::vector<QELMessage_ptr> made;
		for (int i = 0; i < 10; ++i)
			made.push_back(QELMessage::Create());
		for (const QELMessage_ptr& m : made)
			released.insert(m.get());
		made.clear(); // the thread's cache now holds them
	}).join();
	std::vector<QELMessage_ptr> next;
	std::thread([&next] {
		for (int i = 0; i < 10; ++i)
			next.push_back(QELMessage::Create());
	}).join();
	std::set<const QELMessage*> given;
	for (const QELMessage_ptr& m : next)
		given.insert(m.get());
	EXPECT_EQ(released, given);
}

// Made on a thread's way out, after its own message cache has ended (from a
// thread-local destructor that runs after the cache's): such messages must be
// new ones, never those the ended cache has already handed to the other threads.
struct SMessagesMadeAtThreadExit
{
	std::vector<QELMessage_ptr>* out = nullptr;
	~SMessagesMadeAtThreadExit()
	{
		for (int i = 0; out && i < 100; ++i)
			out->push_back(QELMessage::Create());
	}
};
thread_local SMessagesMadeAtThreadExit t_madeAtExit;

TEST(QELMessageTest, MessagesMadeAfterAThreadsCacheEndedAreNotHandedOutTwice)
{
	std::vector<QELMessage_ptr> madeAtExit;
	std::thread([&madeAtExit] {
		// registered before the cache, so destroyed after it
		t_madeAtExit.out = &madeAtExit;
		std::vector<QELMessage_ptr> filled;
		for (int i = 0; i < 100; ++i)
			filled.push_back(QELMessage::Create());
		filled.clear(); // the thread's cache now holds them
	}).join();
	ASSERT_EQ(madeAtExit.size(), 100u);
	std::vector<QELMessage_ptr> mine;
	for (int i = 0; i < 2000; ++i)
		mine.push_back(QELMessage::Create());
	for (const QELMessage_ptr& m : mine)
		for (const QELMessage_ptr& other : madeAtExit)
			ASSERT_NE(m.get(), other.get()) << "one message held twice";
}
} // namespace
