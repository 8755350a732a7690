#include "qel/runtime/QELTimer.h"

#include "TestScriptApi.h"
#include "qel/runtime/QELRuntime.h"
#include "qel/runtime/QELRuntimeState.h"

#include <gtest/gtest.h>

using namespace QEL;
using namespace QELTest;

namespace
{
/** A runtime whose timer clock the test drives. */
class TimerTest : public ::testing::Test
{
protected:
	void SetUp() override
	{
		RegisterTestApi();
		runtime.reset(new CQELRuntime());
		runtime->SetClock([this] { return now; });
		main = runtime->GetMainRuntimeState();
		counter = dir.Write("count.lua", "QEL_this(function() fired = (fired or 0) + 1; last_n = msg and msg.n end)");
	}
	void TearDown() override { runtime.reset(); }

	void RunAt(uint64_t ms)
	{
		now = ms;
		runtime->Run();
	}
	double Fired() { return GlobalNumber(*main, "fired"); }

	TempDir dir;
	uint64_t now = 0;
	std::unique_ptr<CQELRuntime> runtime;
	CQELRuntimeState_ptr main;
	std::string counter;
};

TEST(QELTimer, PeriodIsTruncatedSinglePrecisionMilliseconds)
{
	const struct { float seconds; int period; } cases[] = {
		{0.5f, 499}, {1.f, 999}, {0.1f, 100}, {0.016f, 16}, {0.0015f, 1}, {0.25f, 249}, {2.f, 1999}, {3.f, 2999},
	};
	for (const auto& c : cases)
		EXPECT_EQ(c.period, QELTimer::SecondsToPeriod(c.seconds)) << c.seconds;
}

TEST_F(TimerTest, SetKillAndResults)
{
	EXPECT_FALSE(main->SetTimer(7, 0.5f, "a.lua;msg={n=1}"));
	EXPECT_FALSE(main->SetTimer(7, 0.5f, "b.lua"));
	EXPECT_EQ(1, main->GetTimerCount());
	QELTimer_ptr t = main->GetTimer(7);
	ASSERT_TRUE(t);
	EXPECT_EQ("b.lua", t->GetFileName());
	EXPECT_EQ("", t->GetCode());
	EXPECT_EQ(499, t->GetPeriod());
	main->SetTimer(8, 1.f, "x.lua;msg={a=1};more");
	EXPECT_EQ("msg={a=1};more", main->GetTimer(8)->GetCode());

	EXPECT_FALSE(main->SetTimer(0, 1.f, "a.lua"));
	EXPECT_FALSE(main->SetTimer(3, 1.f, nullptr));
	EXPECT_EQ(2, main->GetTimerCount());

	EXPECT_TRUE(main->KillTimer(5)); // true even without timer 5
	EXPECT_EQ(2, main->GetTimerCount());
	EXPECT_FALSE(main->ChangeTimer(5, 1, 1));
	EXPECT_FALSE(main->ChangeTimer(0, 1, 1));
	EXPECT_FALSE(main->KillTimer(0)); // removes all
	EXPECT_EQ(0, main->GetTimerCount());
}

TEST_F(TimerTest, FiresAtItsPeriodThroughRouting)
{
	runtime->QEL_SetTimer(main, 1, 1.f, (counter + ";msg={n=4}").c_str()); // 999 ms
	RunAt(500);
	EXPECT_EQ(0, Fired());
	RunAt(999);
	EXPECT_EQ(1, Fired());
	EXPECT_EQ(4, GlobalNumber(*main, "last_n"));
	RunAt(1500);
	EXPECT_EQ(1, Fired());
	RunAt(1998);
	EXPECT_EQ(2, Fired());
	// a frame longer than several periods fires once; missed firings are not made up
	RunAt(9000);
	EXPECT_EQ(3, Fired());
	EXPECT_TRUE(runtime->QEL_KillTimer(main, 1));
	RunAt(20000);
	EXPECT_EQ(3, Fired());
	EXPECT_EQ(0, main->TickTimers(20000));
}

TEST_F(TimerTest, TimerSetThroughTheStateInterfaceFires)
{
	IQELRuntimeState* plugin = main.get();
	plugin->SetTimer(3, 0.1f, counter.c_str());
	RunAt(100);
	EXPECT_EQ(1, Fired());
}

TEST_F(TimerTest, ChangeSetsTheNextFiringFromNow)
{
	runtime->QEL_SetTimer(main, 1, 100.f, counter.c_str());
	now = 5000;
	EXPECT_TRUE(runtime->QEL_ChangeTimer(main, 1, 200, 1000));
	RunAt(5199);
	EXPECT_EQ(0, Fired());
	RunAt(5200);
	EXPECT_EQ(1, Fired());
	RunAt(6199);
	EXPECT_EQ(1, Fired());
	RunAt(6200);
	EXPECT_EQ(2, Fired());
}

// A due time longer than the period puts the last firing ahead of the clock:
// the timer fires at the next tick, then every period from there.
TEST_F(TimerTest, DueTimeAbovePeriodFiresAtTheNextTick)
{
	runtime->QEL_SetTimer(main, 1, 100.f, counter.c_str());
	now = 5000;
	EXPECT_TRUE(runtime->QEL_ChangeTimer(main, 1, 3000, 1000));
	RunAt(5001);
	EXPECT_EQ(1, Fired());
	RunAt(6000);
	EXPECT_EQ(1, Fired());
	RunAt(6001);
	EXPECT_EQ(2, Fired());
}

// The clock is a 64-bit millisecond count: it neither wraps after 49.7 days
// nor turns elapsed time negative after 24.8 days.
TEST_F(TimerTest, LongUptimesAndLongPeriodsKeepThePeriod)
{
	const struct { const char* name; uint64_t start; int period; } cases[] = {
		{"24.8 days of uptime", 0x7FFFFF00ull, 0x200},
		{"49.7 days of uptime", 0xFFFFFF00ull, 0x200},
		{"a year of uptime", 31536000000ull, 1000},
		{"a period of 24.8 days", 1000, 0x7FFFFFFF},
		{"a period of 24.8 days late in life", 0xFFFFFF00ull, 0x7FFFFFFF},
	};
	for (const auto& c : cases)
	{
		main->DoString("fired = 0", 0);
		runtime->QEL_SetTimer(main, 1, 100.f, counter.c_str());
		now = c.start;
		ASSERT_TRUE(runtime->QEL_ChangeTimer(main, 1, c.period, c.period)) << c.name;
		RunAt(c.start + (uint64_t)c.period - 1);
		EXPECT_EQ(0, Fired()) << c.name;
		// the frame comes a little late: the timer is overdue, not in the future
		RunAt(c.start + (uint64_t)c.period + 5000);
		EXPECT_EQ(1, Fired()) << c.name;
		RunAt(c.start + 2 * (uint64_t)c.period + 5000);
		EXPECT_EQ(2, Fired()) << c.name;
		runtime->QEL_KillTimer(main, 1);
	}
}

TEST_F(TimerTest, TimersOfADeletedStateStop)
{
	auto t = runtime->CreateGetRuntimeState("t", 0);
	runtime->QEL_SetTimer(t, 1, 0.1f, ("(main)" + counter).c_str());
	RunAt(100);
	EXPECT_EQ(1, Fired());
	EXPECT_TRUE(runtime->DeleteRuntimeState(t));
	RunAt(1000);
	RunAt(2000);
	EXPECT_EQ(1, Fired());
	EXPECT_EQ(0, t->GetTimerCount());
	// a timer set on it afterwards does not bring it back
	runtime->QEL_SetTimer(t, 2, 0.1f, ("(main)" + counter).c_str());
	RunAt(3000);
	EXPECT_EQ(1, Fired());
}

TEST_F(TimerTest, ResetKillsTimers)
{
	runtime->QEL_SetTimer(main, 1, 0.1f, counter.c_str());
	main->Reset();
	RunAt(50);
	EXPECT_EQ(0, main->GetTimerCount());
	RunAt(1000);
	EXPECT_EQ(0, Fired());
}

TEST_F(TimerTest, TimerOnAnotherStateActivatesInThatState)
{
	auto w = runtime->CreateGetRuntimeState("w", 0);
	runtime->QEL_SetTimer(w, 1, 0.5f, counter.c_str());
	RunAt(499);
	EXPECT_EQ(1, GlobalNumber(*w, "fired"));
	EXPECT_EQ(0, Fired());
}
} // namespace
