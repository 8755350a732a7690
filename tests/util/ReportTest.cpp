#include "util/Report.h"

#include <gtest/gtest.h>

using namespace KelmEngine;

TEST(ReportTest, LinesInNameOrder)
{
    CReport r;
    r.SetValue("b", 2);
    r.SetString("a", "x");
    std::string all;
    r.GetAllReport(all);
    EXPECT_EQ(all, "a=x\nb=2.000\n");
    char buf[64];
    r.GetItemReport("b", buf);
    EXPECT_STREQ(buf, "b=2.000");
    r.GetItemReport("none", buf);
    EXPECT_STREQ(buf, "");
    EXPECT_EQ(r.GetValue("none"), 0.0);
    EXPECT_EQ(r.GetValue("b"), 2.0);
}

TEST(ReportTest, KindsSwitch)
{
    CReport r;
    r.SetValue("k", 1.5);
    r.SetString("k", "text");
    std::string all;
    r.GetAllReport(all);
    EXPECT_EQ(all, "k=text\n");
    r.SetValue("k", 3);
    r.GetAllReport(all);
    EXPECT_EQ(all, "k=3.000\n");
}

TEST(TickTest, EveryFourthQuarterStep)
{
    Tick t(0.5f);
    for (int round = 0; round < 3; ++round)
    {
        EXPECT_FALSE(t.IsTick(0.125f));
        EXPECT_FALSE(t.IsTick(0.125f));
        EXPECT_FALSE(t.IsTick(0.125f));
        EXPECT_TRUE(t.IsTick(0.125f));
    }
}

TEST(TickTest, LongStallGivesOneExtraTick)
{
    Tick t(0.5f);
    EXPECT_TRUE(t.IsTick(2.0f));
    EXPECT_TRUE(t.IsTick(0.0f));
    EXPECT_FALSE(t.IsTick(0.25f));
    EXPECT_TRUE(t.IsTick(0.25f));
    Tick d;
    EXPECT_FLOAT_EQ(d.GetInverval(), 0.05f);
    d.SetFPS(10);
    EXPECT_FLOAT_EQ(d.GetInverval(), 0.1f);
}
