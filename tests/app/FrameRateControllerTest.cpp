/*
 * Feeds hand-picked clock times to frame rate controllers and checks the step each kind reports,
 * so no test waits for real time. A controller carries its last time, and for some kinds a
 * schedule or its last step, from one FrameMove to the next; the calls within a test therefore
 * depend on their order. The later tests cover the global controllers, which are shared by the
 * whole process, and the presets that set them up.
 */
#include "app/FrameRateController.h"

#include <gtest/gtest.h>

using KelmEngine::CFrameRateController;

namespace
{
// Intervals are stored as float and times as double; the tolerance takes up that rounding, which
// is far smaller.
constexpr double kEps = 1e-6;

// The tests below lean on these defaults: steps are capped at 0.99 s, and a fixed step of 1/30 s
// needs at least 1/60 s since the last one.
TEST(FrameRateController, Defaults)
{
    CFrameRateController c(CFrameRateController::FRC_NONE, "x");
    EXPECT_FLOAT_EQ(c.GetInterval(), 1.f / 30.f);
    EXPECT_FLOAT_EQ(c.GetMaxDeltaTime(), 0.99f);
    EXPECT_FLOAT_EQ(c.GetMinDeltaTime(), 1.f / 60.f);
    EXPECT_EQ(c.GetIdentifier(), "x");
    EXPECT_FALSE(c.IsPaused());
}

TEST(FrameRateController, RealElapsedTimeIsCappedAndNeverGoesBack)
{
    CFrameRateController c(CFrameRateController::FRC_NONE);
    EXPECT_NEAR(c.FrameMove(1.0), 0.99, kEps); // 1.0 since 0 is above the cap
    EXPECT_EQ(c.FrameMove(1.0), 0.0);          // same time: nothing
    EXPECT_EQ(c.FrameMove(0.5), 0.0);          // earlier time: nothing
    // Measured from 1.0, so the earlier time 0.5 did not pull the last time back.
    EXPECT_NEAR(c.FrameMove(1.25), 0.25, kEps);
    EXPECT_NEAR(c.GetElapsedTime(), 0.25, kEps);
    EXPECT_NEAR(c.FrameMove(3.25), 0.99, kEps);
}

TEST(FrameRateController, FixedStepWaitsForMinimumInterval)
{
    CFrameRateController c(CFrameRateController::FRC_CONSTANT);
    ASSERT_NEAR(c.FrameMove(1.0), 1.f / 30.f, kEps);
    // Below the minimum of about 16.7 ms. The refused call must leave the last time at 1.0; had it
    // moved to 1.010, the next call would be just 10 ms later and refused too.
    EXPECT_EQ(c.FrameMove(1.010), 0.0);  // 10 ms after the last step
    EXPECT_NEAR(c.FrameMove(1.020), 1.f / 30.f, kEps); // 20 ms after
    EXPECT_NEAR(c.GetLastTime(), 1.020, kEps);
}

TEST(FrameRateController, CappedStep)
{
    CFrameRateController c(CFrameRateController::FRC_CONSTANT_OR_BELOW);
    EXPECT_NEAR(c.FrameMove(0.01), 0.01, kEps);
    // The real difference is 0.49, cut to the interval. The last time still jumps to 0.5, so the
    // time cut off is not made up later.
    EXPECT_NEAR(c.FrameMove(0.5), 1.f / 30.f, kEps);
    EXPECT_NEAR(c.GetLastTime(), 0.5, kEps);
}

TEST(FrameRateController, SmoothedStepMovesByTheSmoothingStep)
{
    CFrameRateController c(CFrameRateController::FRC_FIRSTORDER);
    c.SetLastStep(0.02);
    // last time 0; the real difference is 0.05.
    double step = c.FrameMove(0.05);
    // The step moves from the last step towards the real difference by 1/150 at most: 0.02 becomes
    // about 0.0267, although 0.05 has passed.
    EXPECT_NEAR(step, 0.02 + 1.0 / 150.0, kEps);
    EXPECT_NEAR(c.GetLastTime(), step, kEps); // trails the clock

    CFrameRateController big(CFrameRateController::FRC_FIRSTORDER);
    big.SetLastStep(0.02);
    // A much larger gap gives the same step, since the change per call is fixed and does not grow
    // with the difference.
    step = big.FrameMove(0.3);
    EXPECT_NEAR(step, 0.02 + 1.0 / 150.0, kEps);
    EXPECT_NEAR(big.GetLastTime(), step, kEps);
}

TEST(FrameRateController, SmoothedStepAbandonedAboveLimit)
{
    CFrameRateController c(CFrameRateController::FRC_FIRSTORDER);
    c.SetLastStep(0.2); // new step 0.2 - 1/150 is above the 0.1 limit
    // 0.2 - 1/150 is about 0.193, over the limit, so the real difference is reported instead. The
    // last step goes back to the interval and the last time catches up with the clock.
    EXPECT_NEAR(c.FrameMove(0.05), 0.05, kEps);
    EXPECT_NEAR(c.GetLastStep(), 1.f / 30.f, kEps);
    EXPECT_NEAR(c.GetLastTime(), 0.05, kEps);
}

TEST(FrameRateController, ScheduledStep)
{
    CFrameRateController c(CFrameRateController::FRC_BELOW);
    c.SetInterval(0.1f);
    // next (0) >= last (0), current 0.05 > next: steps, schedule to 0.1.
    EXPECT_NEAR(c.FrameMove(0.05), 0.05, kEps);
    EXPECT_NEAR(c.GetNextTime(), 0.1, kEps);
    EXPECT_EQ(c.FrameMove(0.08), 0.0); // not past the schedule
    EXPECT_EQ(c.GetElapsedTime(), 0.0);
    // The refused call at 0.08 left the last time at 0.05, hence 0.12 - 0.05 = 0.07.
    EXPECT_NEAR(c.FrameMove(0.12), 0.07, kEps);
    // The schedule grows by whole intervals from its own value, 0.1 + 0.1, and not from the
    // current time, which would give 0.22.
    EXPECT_NEAR(c.GetNextTime(), 0.2, kEps);
}

TEST(FrameRateController, FixedStepOnScheduleResyncsWhenBehind)
{
    CFrameRateController c(CFrameRateController::FRC_CONSTANT_SCHEDULED);
    c.SetInterval(0.1f);
    // A full interval is reported although 0.05 has passed, which puts the last time at 0.1, ahead
    // of the clock.
    EXPECT_NEAR(c.FrameMove(0.05), 0.1, 1e-6); // d < interval
    EXPECT_NEAR(c.GetLastTime(), 0.1, 1e-6);
    EXPECT_EQ(c.FrameMove(0.08), 0.0);          // d <= 0: ahead of the clock
    // Far behind: restart the schedule from now and report the real difference.
    EXPECT_NEAR(c.FrameMove(2.0), 0.99, 1e-6);
    EXPECT_NEAR(c.GetNextTime(), 2.1, 1e-6);
    EXPECT_NEAR(c.GetLastTime(), 2.1, 1e-6);
}

TEST(FrameRateController, OtherKindsReportTheInterval)
{
    // Kind 4 reports the interval whatever the clock says and leaves the last time alone.
    CFrameRateController c(4);
    EXPECT_NEAR(c.FrameMove(5.0), 1.f / 30.f, kEps);
    EXPECT_EQ(c.GetLastTime(), 0.0);
}

TEST(FrameRateController, PausedReportsNoProgress)
{
    CFrameRateController c(CFrameRateController::FRC_NONE);
    c.FrameMove(1.0);
    c.SetPaused(true);
    EXPECT_EQ(c.FrameMove(2.0), 0.0);
    EXPECT_EQ(c.FrameMove(3.0), 0.0);
    // Calls made while paused do not move the controller's time either.
    EXPECT_NEAR(c.GetTimeSec(), 1.0, kEps);
}

TEST(FrameRateController, FrameMoveDeltaAndTimes)
{
    CFrameRateController c(CFrameRateController::FRC_NONE);
    c.FrameMove(1.0);
    // Takes a difference instead of a clock time and adds it to the last time: 1.0 + 0.25, read
    // below as 1250 milliseconds.
    EXPECT_NEAR(c.FrameMoveDelta(0.25), 0.25, kEps);
    EXPECT_EQ(c.GetTime(), 1250);
    c.SetTime(4000);
    EXPECT_NEAR(c.GetTimeSec(), 4.0, kEps);
}

TEST(FrameRateController, SetConstDeltaTimeAdjustsBounds)
{
    CFrameRateController c;
    c.SetConstDeltaTime(2.0);
    EXPECT_FLOAT_EQ(c.GetMaxDeltaTime(), 2.0f);
    c.SetConstDeltaTime(0.001);
    EXPECT_FLOAT_EQ(c.GetMinDeltaTime(), 0.001f);
}

TEST(FrameRateController, GlobalControllersAndPresets)
{
    using C = CFrameRateController;
    ASSERT_NE(C::GetGlobal(0), nullptr);
    EXPECT_EQ(C::GetGlobal(C::FRC_RENDER)->GetIdentifier(), "renderFRC");
    EXPECT_EQ(C::GetGlobal(C::FRC_SIM)->GetIdentifier(), "simFRC");
    EXPECT_EQ(C::GetGlobal(C::FRC_IO)->GetIdentifier(), "ioFRC");
    EXPECT_EQ(C::GetGlobal(C::FRC_GAME)->GetIdentifier(), "gameFRC");
    // Indices outside the four global controllers give null.
    EXPECT_EQ(C::GetGlobal(4), nullptr);
    EXPECT_EQ(C::GetGlobal(-1), nullptr);

    for (float arg : {0.f, -1.f})
    {
        // Loaded first so that the normal preset has changed values to put back; 0 and -1 must
        // both lead to the default rates.
        C::LoadFRCCapture(25);
        C::LoadFRCNormal(arg);
        for (int i : {0, 1, 2})
        {
            EXPECT_EQ(C::GetGlobal(i)->GetType(), C::FRC_NONE);
            EXPECT_FLOAT_EQ(C::GetGlobal(i)->GetInterval(), 1.f / 30.f);
            EXPECT_FLOAT_EQ(C::GetGlobal(i)->GetMinDeltaTime(), 1.f / 60.f);
        }
    }
    C::LoadFRCCapture(25);
    EXPECT_EQ(C::GetGlobal(C::FRC_SIM)->GetType(), C::FRC_CONSTANT);
    EXPECT_FLOAT_EQ(C::GetGlobal(C::FRC_SIM)->GetInterval(), 1.f / 25.f);
    EXPECT_FLOAT_EQ(C::GetGlobal(C::FRC_SIM)->GetMinDeltaTime(), 1.f / 30.f);
    // The capture preset leaves the game controller on real elapsed time.
    EXPECT_EQ(C::GetGlobal(C::FRC_GAME)->GetType(), C::FRC_NONE);
    C::LoadFRCServerMode();
    EXPECT_FLOAT_EQ(C::GetGlobal(C::FRC_SIM)->GetMinDeltaTime(), 1.f / 30.f);
    EXPECT_FLOAT_EQ(C::GetGlobal(C::FRC_RENDER)->GetMinDeltaTime(), 1.f / 60.f);
    // The global controllers outlive this test, so they are put back to the normal preset.
    C::LoadFRCNormal(-1);
}

// Fields are looked up by their text names, so renaming one in the class registration breaks this
// test but not the build.
TEST(FrameRateController, ReflectedFields)
{
    CFrameRateController c(CFrameRateController::FRC_NONE);
    KelmEngine::CAttributeClass* cls = c.GetAttributeClass();
    ASSERT_NE(cls, nullptr);
    EXPECT_STREQ(cls->GetClassName(), "CFrameRateController");
    EXPECT_NE(cls->GetField("Paused"), nullptr);
    EXPECT_NE(cls->GetField("ElapsedTime"), nullptr);
}
} // namespace
