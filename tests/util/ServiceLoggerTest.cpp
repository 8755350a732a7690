#include "util/ServiceLogger.h"
#include "util/TimeDate.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>
#include <vector>

using namespace KelmEngine;
using KelmTest::ReadFile;

namespace
{
    class ServiceLoggerTest : public ::testing::Test
    {
    protected:
        KelmTest::TempDir dir;
        KelmTest::TempPathServices paths{dir.path()};
    };
}

TEST_F(ServiceLoggerTest, RegistryNamesFilesAfterServiceAndDate)
{
    std::string today = GetDateFormat("yyyyMMdd");
    ASSERT_EQ(today.size(), 8u);
    // an earlier run of the same day left a line: registry loggers append
    KelmTest::WriteFile(dir.file("net_" + today + ".log"), "earlier\n");

    CServiceLogger_ptr net = CServiceLogger::GetLogger("net");
    EXPECT_EQ(net->GetLogFile(), dir.file("net_" + today + ".log"));
    net->WriteServiceFormated("hello %d\n", 1);
    std::string content = ReadFile(dir.file("net_" + today + ".log"));
    EXPECT_EQ(content.rfind("earlier\n", 0), 0u);
    EXPECT_NE(content.find("|hello 1\n"), std::string::npos);

    EXPECT_EQ(CServiceLogger::GetLogger("net").get(), net.get());
    CServiceLogger_ptr upper = CServiceLogger::GetLogger("NET");
    EXPECT_NE(upper.get(), net.get());
    EXPECT_EQ(upper->GetLogFile(), dir.file("NET_" + today + ".log"));

    CServiceLogger_ptr unnamed = CServiceLogger::GetLogger((const char*)nullptr);
    EXPECT_EQ(unnamed->GetLogFile(), dir.file("_" + today + ".log"));

    // names with path parts stay plain files in the log folder
    EXPECT_EQ(CServiceLogger::GetLogger("../up")->GetLogFile(), dir.file(".._up_" + today + ".log"));
    EXPECT_EQ(CServiceLogger::GetLogger("/etc/x")->GetLogFile(), dir.file("_etc_x_" + today + ".log"));
    EXPECT_EQ(CServiceLogger::GetLogger("a\\b")->GetLogFile(), dir.file("a_b_" + today + ".log"));
}

TEST_F(ServiceLoggerTest, LongServiceLineIsCutTo1022BytesAndNotPrinted)
{
    CServiceLogger logger(dir.file("long.log").c_str(), false);
    std::string big(2000, 'q');
    testing::internal::CaptureStdout();
    logger.WriteServiceFormated("%s", big.c_str());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    std::string content = ReadFile(dir.file("long.log"));
    EXPECT_EQ(content.size(), 1022u);
    EXPECT_EQ(content.substr(1018), "...\n");
}

TEST_F(ServiceLoggerTest, LevelsApplyPerLogger)
{
    CServiceLogger logger(dir.file("lvl.log").c_str(), false);
    logger.SetLevel(2);
    testing::internal::CaptureStdout();
    logger.log(1, "low");
    EXPECT_EQ(ReadFile(dir.file("lvl.log")), "");
    logger.log(3, "high");
    std::string out = testing::internal::GetCapturedStdout();
    std::string content = ReadFile(dir.file("lvl.log"));
    EXPECT_NE(content.find("|3|high||\n"), std::string::npos);
    EXPECT_EQ(out, content);
}

TEST_F(ServiceLoggerTest, TruncatingLoggerEmptiesItsFile)
{
    KelmTest::WriteFile(dir.file("assets.log"), "old\n");
    CServiceLogger logger("assets.log", false);
    EXPECT_EQ(logger.GetLogFile(), dir.file("assets.log"));
    logger.WriteServiceFormated("new\n");
    std::string content = ReadFile(dir.file("assets.log"));
    EXPECT_EQ(content.find("old"), std::string::npos);
}

TEST_F(ServiceLoggerTest, SameNewNameFromManyThreadsGivesOneLogger)
{
    std::vector<CServiceLogger*> seen(8, nullptr);
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&seen, i] { seen[i] = CServiceLogger::GetLogger("race").get(); });
    for (auto& t : threads)
        t.join();
    for (auto* p : seen)
        EXPECT_EQ(p, seen[0]);
}

TEST(ServiceLoggerLifetime, LastReleaseDeletesLoggerOnce)
{
    static std::atomic<int> deleted{0};
    struct Counted : CServiceLogger
    {
        Counted() : CServiceLogger("/tmp/kelm_util_unused.log", true) {}
        ~Counted() override { ++deleted; }
    };
    for (int round = 0; round < 50; ++round)
    {
        deleted = 0;
        CServiceLogger_ptr a(new Counted());
        CServiceLogger_ptr b = a;
        std::thread t1([p = std::move(a)]() mutable { p.reset(); });
        std::thread t2([p = std::move(b)]() mutable { p.reset(); });
        t1.join();
        t2.join();
        EXPECT_EQ(deleted.load(), 1);
    }
}

namespace
{
    int OpenFileCount()
    {
        int n = 0;
        std::error_code ec;
        for (auto it = std::filesystem::directory_iterator("/proc/self/fd", ec); !ec && it != std::filesystem::directory_iterator(); it.increment(ec))
            ++n;
        return n;
    }
}

// Many service logs written in turn keep only a bounded number of files open;
// a log whose file was closed for the bound appends when written again, even
// one made to empty its file at the first write.
TEST_F(ServiceLoggerTest, ManyLogsKeepTheirLinesWithBoundedOpenFiles)
{
    const int before = OpenFileCount();
    const int count = CLogger::GetSharedFileBound() * 3;
    KelmTest::WriteFile(dir.file("fresh.log"), "old\n");
    CServiceLogger fresh("fresh.log", false);
    fresh.WriteServiceFormated("first\n");
    std::vector<CServiceLogger_ptr> logs;
    for (int round = 0; round < 2; ++round)
    {
        for (int i = 0; i < count; ++i)
        {
            if (round == 0)
                logs.push_back(CServiceLogger::GetLogger("bound" + std::to_string(i)));
            logs[i]->WriteServiceFormated("round %d of %d\n", round, i);
        }
        EXPECT_LE(OpenFileCount() - before, CLogger::GetSharedFileBound() + 1);
    }
    fresh.WriteServiceFormated("second\n");
    const std::string today = GetDateFormat("yyyyMMdd");
    for (int i = 0; i < count; ++i)
    {
        const std::string text = ReadFile(dir.file("bound" + std::to_string(i) + "_" + today + ".log"));
        EXPECT_NE(text.find("|round 0 of " + std::to_string(i) + "\n"), std::string::npos) << i;
        EXPECT_NE(text.find("|round 1 of " + std::to_string(i) + "\n"), std::string::npos) << i;
    }
    const std::string kept = ReadFile(dir.file("fresh.log"));
    EXPECT_EQ(kept.find("old"), std::string::npos);
    EXPECT_NE(kept.find("|first\n"), std::string::npos);
    EXPECT_NE(kept.find("|second\n"), std::string::npos);
}

// Threads writing their own logs while the bound closes and reopens files
// lose no line.
TEST_F(ServiceLoggerTest, ThreadsWritingManyLogsLoseNoLine)
{
    const int perThread = CLogger::GetSharedFileBound();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
    {
        threads.emplace_back([t, perThread] {
            for (int round = 0; round < 3; ++round)
                for (int i = 0; i < perThread; ++i)
                    CServiceLogger::GetLogger("t" + std::to_string(t) + "_" + std::to_string(i))->WriteServiceFormated("line %d\n", round);
        });
    }
    for (auto& th : threads)
        th.join();
    const std::string today = GetDateFormat("yyyyMMdd");
    for (int t = 0; t < 4; ++t)
    {
        for (int i = 0; i < perThread; ++i)
        {
            const std::string text = ReadFile(dir.file("t" + std::to_string(t) + "_" + std::to_string(i) + "_" + today + ".log"));
            for (int round = 0; round < 3; ++round)
                EXPECT_NE(text.find("|line " + std::to_string(round) + "\n"), std::string::npos) << t << " " << i;
        }
    }
}
