#include "util/Profiler.h"
#include "util/Logger.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <regex>

namespace
{
    class ProfilerTest : public ::testing::Test
    {
    protected:
        void SetUp() override { CProfiler::EnableProfiling_S(true); }
        void TearDown() override
        {
            CProfiler::EnableProfiling_S(false);
            for (const char* n : {"a", "b", "win", "off", "pair"})
                CProfiler::Clear_S(n);
        }
        KelmTest::TempDir dir;
    };
}

TEST_F(ProfilerTest, OffCreatesNothing)
{
    CProfiler::EnableProfiling_S(false);
    CProfiler::Start_S("off");
    CProfiler::Stop_S("off");
    EXPECT_EQ(CProfiler::GetRange_S("off"), nullptr);
    CProfiler::ReportAll_S(dir.file("perf.txt").c_str());
    EXPECT_EQ(access(dir.file("perf.txt").c_str(), F_OK), -1);
}

TEST_F(ProfilerTest, StatisticsOverRuns)
{
    // Drive the statistics with known durations by editing the start time before each stop.
    auto runFor = [](const char* name, int64_t d) {
        CProfiler::Start_S(name);
        auto* r = const_cast<CProfiler::Range*>(CProfiler::GetRange_S(name));
        r->startTime -= d;
        CProfiler::Stop_S(name);
    };
    runFor("pair", 100000);
    const CProfiler::Range* r = CProfiler::GetRange_S("pair");
    // the clock moves between start and stop, so allow a little slack
    EXPECT_NEAR((double)r->average, 100000, 5000);
    EXPECT_EQ(r->deviation, 0);
    runFor("pair", 300000);
    EXPECT_NEAR((double)r->minimum, 100000, 5000);
    EXPECT_NEAR((double)r->maximum, 300000, 5000);
    EXPECT_NEAR((double)r->average, 200000, 5000);
    EXPECT_NEAR((double)r->deviation, 50000, 5000);
    EXPECT_EQ(r->count, 2);
}

TEST_F(ProfilerTest, UnpairedStartIsLoggedAndCounted)
{
    KelmTest::TempDir logDir;
    KelmEngine::CLogger& log = KelmEngine::CLogger::GetSingleton();
    std::string oldFile = log.GetLogFile();
    log.SetLogFile(logDir.file("log.txt"));
    testing::internal::CaptureStdout();
    CProfiler::Start_S("a");
    CProfiler::Start_S("a");
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "error: unpaired profilera\n");
    EXPECT_EQ(CProfiler::GetRange_S("a")->count, 2);
    EXPECT_TRUE(CProfiler::GetRange_S("a")->started);
    log.SetLogFile(oldFile);
}

TEST_F(ProfilerTest, RecordingWindowAndReport)
{
    CProfiler::ResetRange_S("win", 2, 3);
    for (int i = 0; i < 6; ++i)
    {
        CProfiler p("win");
    }
    const CProfiler::Range* r = CProfiler::GetRange_S("win");
    ASSERT_EQ(r->frames.size(), 3u);
    EXPECT_EQ(r->count, 6);

    { CProfiler running("b"); CProfiler::ReportAll_S(dir.file("perf.txt").c_str()); }
    std::string report = KelmTest::ReadFile(dir.file("perf.txt"));
    EXPECT_NE(report.find("\n<b>\nAvg: "), std::string::npos);
    EXPECT_NE(report.find("Total Frames: 1\n"), std::string::npos);
    EXPECT_NE(report.find("\n<win>\nAvg: "), std::string::npos);
    EXPECT_NE(report.find("\nFrame data at [2, 5]\n1 "), std::string::npos);
    EXPECT_LT(report.find("<b>"), report.find("<win>"));
    // durations are in seconds: a few microseconds read as tiny fractions, never clock-sized values
    std::smatch m;
    ASSERT_TRUE(std::regex_search(report, m, std::regex("<win>\nAvg: ([0-9.]+)")));
    EXPECT_LT(std::stod(m[1]), 0.5);
}

TEST_F(ProfilerTest, ClearOfUnknownNameDoesNothing)
{
    CProfiler::Clear_S("never-made");
    CProfiler::Start_S("a");
    CProfiler::Clear_S("a");
    EXPECT_EQ(CProfiler::GetRange_S("a"), nullptr);
}
