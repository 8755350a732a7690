#include "util/ServiceLogger.h"
#include "util/TimeDate.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <atomic>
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
