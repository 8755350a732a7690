#include "util/Logger.h"
#include "util/Platform.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <regex>
#include <thread>
#include <vector>

using namespace KelmEngine;
using KelmTest::ReadFile;

namespace
{
    const char* const NOTICE = "==>log message ignored, because it is longer than 1024\n";

    class LoggerTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            logger.SetLogFile(dir.file("log.txt"));
        }
        std::string Content() { return ReadFile(dir.file("log.txt")); }

        KelmTest::TempDir dir;
        CLogger logger;
    };
}

TEST_F(LoggerTest, FormattedMessagesAreCutAt1018Characters)
{
    struct Case { size_t len; std::string expected; };
    const std::vector<Case> cases = {
        {1017, std::string(1017, 'x')},
        {1018, std::string(1018, 'x') + "...\n"},
        {5000, std::string(1018, 'x') + "...\n"},
    };
    for (const auto& c : cases)
    {
        logger.CloseLog();
        logger.SetAppendMode(false);
        std::string msg(c.len, 'x');
        testing::internal::CaptureStdout();
        logger.WriteFormated("%s", msg.c_str());
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(Content(), c.expected) << "length " << c.len;
        EXPECT_EQ(out, c.expected) << "length " << c.len;
    }
}

TEST_F(LoggerTest, DirectTextOf1024BytesIsCutWithNotice)
{
    std::string text1023(1023, 'a');
    logger.AddLogStr(text1023.c_str());
    EXPECT_EQ(Content(), text1023);

    logger.CloseLog();
    std::string text1024(1023, 'b');
    text1024 += 'c';
    testing::internal::CaptureStdout();
    logger.AddLogStr(text1024.c_str());
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(Content(), std::string(1023, 'b') + NOTICE);
    EXPECT_EQ(out, text1024 + NOTICE);
}

TEST_F(LoggerTest, WriteGoesToFileOnlyAndRejectsBadArguments)
{
    testing::internal::CaptureStdout();
    EXPECT_EQ(logger.Write("abc", 3), 3);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(logger.Write(nullptr, 3), -1);
    EXPECT_EQ(logger.Write("abc", 0), -1);
    EXPECT_EQ(logger.Write("abc", -2), -1);
    EXPECT_EQ(Content(), "abc");
}

TEST_F(LoggerTest, DefaultModeTruncatesAppendModeKeeps)
{
    KelmTest::WriteFile(dir.file("log.txt"), "old\n");
    logger.WriteFormated("new\n");
    EXPECT_EQ(Content(), "new\n");

    KelmTest::WriteFile(dir.file("other.txt"), "old\n");
    CLogger appender;
    appender.SetAppendMode(true);
    appender.SetLogFile(dir.file("other.txt"));
    appender.WriteFormated("new\n");
    EXPECT_EQ(ReadFile(dir.file("other.txt")), "old\nnew\n");
}

TEST_F(LoggerTest, RelativeLogFileGoesIntoWritableFolderAndSameNameKeepsFile)
{
    KelmTest::TempPathServices paths(dir.path());
    CLogger l;
    l.SetLogFile("svc.txt");
    EXPECT_EQ(l.GetLogFile(), dir.file("svc.txt"));
    l.WriteFormated("one\n");
    FILE* before = l.GetLogFileHandle();
    l.SetLogFile("svc.txt");
    EXPECT_EQ(l.GetLogFileHandle(), before);
    l.SetLogFile("/tmp/abs.txt");
    EXPECT_EQ(l.GetLogFile(), "/tmp/abs.txt");
}

TEST_F(LoggerTest, GetLogReadsByPosition)
{
    logger.WriteFormated("hello world\n");
    EXPECT_EQ(logger.GetPos(), 12);
    const char* all = logger.GetLog(0, -1);
    ASSERT_NE(all, nullptr);
    EXPECT_STREQ(all, "hello world\n");
    EXPECT_STREQ(logger.GetLog(6, 5), "world");
    EXPECT_EQ(logger.GetLog(logger.GetPos(), -1), nullptr);
    const char* beyond = logger.GetLog(100, 5);
    ASSERT_NE(beyond, nullptr);
    EXPECT_STREQ(beyond, "");
    // writes after a read still append
    logger.WriteFormated("x\n");
    EXPECT_EQ(Content(), "hello world\nx\n");
}

TEST_F(LoggerTest, UnopenableFileFailsQuietly)
{
    CLogger l;
    l.SetLogFile(dir.file("missing/folder/log.txt"));
    testing::internal::CaptureStdout();
    l.WriteFormated("still printed\n");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "still printed\n");
    EXPECT_EQ(l.Write("x", 1), -1);
    EXPECT_EQ(l.GetPos(), 0);
    EXPECT_EQ(l.GetLog(0, -1), nullptr);
}

TEST_F(LoggerTest, WithTimePrefixAndCut)
{
    testing::internal::CaptureStdout();
    logger.WriteFormated_WithTime("msg %d\n", 7);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    std::string line = Content();
    std::regex re("\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2}\\|" + std::to_string(GetThisThreadID()) + "\\|msg 7\n");
    EXPECT_TRUE(std::regex_match(line, re)) << line;

    logger.CloseLog();
    std::string big(2000, 'z');
    logger.WriteFormated_WithTime("%s", big.c_str());
    std::string cut = Content();
    EXPECT_EQ(cut.size(), 1022u);
    EXPECT_EQ(cut.substr(1018), "...\n");
}

TEST_F(LoggerTest, LevelRecords)
{
    logger.SetLevel(2);
    logger.log(1, "dropped");
    EXPECT_TRUE(logger.IsEnabledFor(2));
    EXPECT_EQ(Content(), "");

    testing::internal::CaptureStdout();
    logger.ForcedLog(2, "x");
    testing::internal::GetCapturedStdout();
    std::regex re("\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2}\\|\\d+\\|2\\|x\\|\\|\n");
    EXPECT_TRUE(std::regex_match(Content(), re)) << Content();
}

TEST_F(LoggerTest, LocatedRecordsCloseTheBarInTheFileOnly)
{
    testing::internal::CaptureStdout();
    logger.ForcedLog(3, "m", LogDetail::LocationInfo::getLocationUnavailable());
    std::string out = testing::internal::GetCapturedStdout();
    std::regex fileRe("\\S+ \\S+\\|\\d+\\|3\\|m\\|\\|\n");
    EXPECT_TRUE(std::regex_match(Content(), fileRe)) << Content();
    EXPECT_EQ(out.find('\n'), std::string::npos);

    logger.CloseLog();
    LogDetail::LocationInfo loc("file.cpp", "int Foo::bar(int)", 42);
    testing::internal::CaptureStdout();
    logger.ForcedLog(3, "m", loc);
    testing::internal::GetCapturedStdout();
    std::regex locRe("\\S+ \\S+\\|\\d+\\|3\\|m\\|Line 42: int Foo::bar\\(int\\):file.cpp\\|\n");
    EXPECT_TRUE(std::regex_match(Content(), locRe)) << Content();
}

TEST(LocationInfoTest, NamesFromSignatures)
{
    LogDetail::LocationInfo member("f", "int Foo::bar(int)", 1);
    EXPECT_EQ(member.getMethodName(), "bar");
    EXPECT_EQ(member.getClassName(), "Foo");
    LogDetail::LocationInfo free("f", "void Test()", 1);
    EXPECT_EQ(free.getMethodName(), "Test");
    EXPECT_EQ(free.getClassName(), "");

    LogDetail::LocationInfo def;
    EXPECT_TRUE(def.isUnavailable());
    member.clear();
    EXPECT_TRUE(member.isUnavailable());
    EXPECT_EQ(member.getLineNumber(), -1);
    EXPECT_STREQ(member.getFileName(), "?");
}

TEST_F(LoggerTest, ConcurrentWritersNeverInterleaveWithinALine)
{
    const int threads = 4, lines = 200;
    std::vector<std::thread> workers;
    testing::internal::CaptureStdout();
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([this, t] {
            for (int i = 0; i < lines; ++i)
                logger.WriteFormated("thread%d-%04d-%s\n", t, i, "payloadpayloadpayload");
        });
    for (auto& w : workers)
        w.join();
    testing::internal::GetCapturedStdout();
    std::string content = Content();
    std::regex lineRe("thread\\d-\\d{4}-payloadpayloadpayload");
    size_t count = 0, start = 0, pos;
    while ((pos = content.find('\n', start)) != std::string::npos)
    {
        EXPECT_TRUE(std::regex_match(content.substr(start, pos - start), lineRe));
        start = pos + 1;
        ++count;
    }
    EXPECT_EQ(count, (size_t)(threads * lines));
}

TEST_F(LoggerTest, WideTextIsAppendedToTheFileOnly)
{
    logger.WriteFormated("narrow\n");
    testing::internal::CaptureStdout();
    logger.AddLogStr(L"wide text\n");
    logger.AddLogStr((const wchar_t*)nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    logger.WriteFormated("narrow again\n");
    EXPECT_EQ(Content(), "narrow\nwide text\nnarrow again\n");
}

TEST_F(LoggerTest, RepeatedLinesAreCountedNotWritten)
{
    testing::internal::CaptureStdout();
    for (int i = 0; i < 100000; ++i)
        logger.WriteFormated("warning: bad message from %s\n", "peer");
    logger.WriteFormated("other\n");
    logger.WriteFormated("other\n");
    // pieces of one line are not whole lines and are all written
    logger.WriteFormated(".");
    logger.WriteFormated(".");
    logger.WriteFormated("\n");
    testing::internal::GetCapturedStdout();
    const std::string bad = "warning: bad message from peer\n";
    EXPECT_EQ(Content(), bad + bad + bad + "last message repeated 99997 times\nother\nother\n..\n");

    // time-stamped lines compare without their time stamp; the count shows when the log is read
    for (int i = 0; i < 5; ++i)
        logger.WriteFormated_WithTime("tick\n");
    logger.GetPos();
    const std::string text = Content();
    EXPECT_NE(std::string::npos, text.find("|tick\nlast message repeated 2 times\n")) << text;
}
