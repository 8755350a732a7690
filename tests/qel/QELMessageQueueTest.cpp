#include "qel/runtime/QELMessageQueue.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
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

void PushOne(CQELMessageQueue& q)
{
	QELMessage_ptr m = Msg("x");
	q.try_push(m);
}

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
