#include "util/Logger.h"
#include "util/Platform.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <thread>
#include <vector>

#include <sys/stat.h>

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
        {1017, std::string(1017, 'x') + "\n"},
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

// Each formatted message is a line of its own, in the file and on standard output: the
// log ends a message that has no line break, and a message that follows raw text which
// left a line open (a script's piece of a line) starts on a new line. Raw text stays as
// it was written.
TEST_F(LoggerTest, EveryMessageIsALineOfItsOwn)
{
    struct Step { bool raw; const char* text; };
    struct Case { const char* name; std::vector<Step> steps; std::string file, out; };
    const std::vector<Case> cases = {
        {"messages without line ends", {{false, "CAsyncLoader IO Thread started"}, {false, "CAsyncLoader QueueID:0(Local)\n"}},
            "CAsyncLoader IO Thread started\nCAsyncLoader QueueID:0(Local)\n",
            "CAsyncLoader IO Thread started\nCAsyncLoader QueueID:0(Local)\n"},
        {"a message after an open raw line", {{true, "progress "}, {true, "50%"}, {false, "Compile Pass 0"}, {true, "done\r\n"}},
            "progress 50%\nCompile Pass 0\ndone\r\n", "progress 50%\nCompile Pass 0\ndone\r\n"},
        {"raw pieces of one line", {{true, "a"}, {true, "\t"}, {true, "b\r\n"}, {false, "next\n"}}, "a\tb\r\nnext\n",
            "a\tb\r\nnext\n"},
        {"an empty message", {{false, ""}, {false, "x"}}, "x\n", "x\n"},
    };
    for (const Case& c : cases)
    {
        CLogger l;
        l.SetLogFile(dir.file(std::string(c.name) + ".txt"));
        testing::internal::CaptureStdout();
        for (const Step& step : c.steps)
        {
            if (step.raw)
                l.AddLogStr(step.text);
            else
                l.WriteFormated("%s", step.text);
        }
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.out) << c.name;
        EXPECT_EQ(ReadFile(dir.file(std::string(c.name) + ".txt")), c.file) << c.name;
    }

    // the file-only writes end their lines too
    logger.Write("raw", 3);
    logger.WriteFormated_WithTime("with time");
    const std::string text = Content();
    EXPECT_TRUE(std::regex_match(text, std::regex("raw\n\\S+ \\S+\\|\\d+\\|with time\n"))) << text;
}

// Debug output is a level-tagged record in the file, never on standard output, and only
// while the log's level lets the debug level through.
TEST_F(LoggerTest, DebugRecordsGoToTheFileOnly)
{
    testing::internal::CaptureStdout();
    logger.WriteDebug("%s %d deallocing GLProgram: %p", "~GLProgram", 101, (void*)&logger);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    const std::string text = Content();
    EXPECT_TRUE(std::regex_match(text, std::regex("\\S+ \\S+\\|\\d+\\|0\\|~GLProgram 101 deallocing GLProgram: 0x[0-9a-f]+\\|\\|\n")))
        << text;

    logger.SetLevel(1);
    logger.WriteDebug("dropped");
    EXPECT_EQ(Content(), text);
}

// A full file moves to one previous file, "<name>.1", at the end of a line, and the log
// goes on in a new file; the next move replaces the previous file. Text that never ends
// a line moves it too, a little later.
TEST_F(LoggerTest, AFullFileMovesToOnePreviousFile)
{
    // lines that differ (a run of equal lines would be counted, not written)
    std::string line = std::string(999, 'a') + "\n";
    const long lines = CLogger::MaxFileBytes / (long)line.size();
    for (long i = 0; i < lines; ++i)
    {
        const std::string number = std::to_string(i);
        line.replace(0, number.size(), number);
        logger.Write(line.data(), (int)line.size());
    }
    // the line that fills the file stays in it whole
    const std::string last = std::string(CLogger::MaxFileBytes - lines * (long)line.size(), 'z') + "last line\n";
    logger.Write(last.data(), (int)last.size());
    EXPECT_FALSE(std::ifstream(dir.file("log.txt.1")).good());
    EXPECT_EQ(logger.GetPos(), CLogger::MaxFileBytes + 10);
    logger.Write("first line of the second file\n", 30);
    EXPECT_EQ(logger.GetPos(), 30);
    const std::string previous = ReadFile(dir.file("log.txt.1"));
    EXPECT_EQ(previous.size(), (size_t)(CLogger::MaxFileBytes + 10));
    EXPECT_EQ(previous.substr(previous.size() - 10), "last line\n");

    const std::string piece(1000, 'b');
    long size = 30;
    while (size < CLogger::MaxFileBytes + CLogger::MaxOpenLineBytes)
    {
        logger.Write(piece.data(), (int)piece.size());
        size += (long)piece.size();
    }
    logger.Write("c", 1);
    EXPECT_EQ(logger.GetPos(), 1);
    const std::string second = ReadFile(dir.file("log.txt.1"));
    EXPECT_EQ(second.size(), (size_t)size);
    EXPECT_EQ(second.rfind("first line of the second file\n", 0), 0u);
}

// Only a file on the disk moves: a log sent to something else (a pipe here, the
// fuzz targets' /dev/null) is written past the bound and never renamed.
TEST_F(LoggerTest, ALogThatIsNoFileOnTheDiskNeverMoves)
{
    const std::string fifo = dir.file("pipe");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    long drained = 0;
    std::thread reader([&] {
        std::ifstream in(fifo, std::ios::binary);
        char buffer[65536];
        while (in.read(buffer, sizeof buffer) || in.gcount() > 0)
            drained += (long)in.gcount();
    });
    {
        CLogger l;
        l.SetLogFile(fifo);
        std::string line = std::string(999, 'p') + "\n";
        for (long i = 0; i <= CLogger::MaxFileBytes / (long)line.size() + 1; ++i)
        {
            const std::string number = std::to_string(i);
            line.replace(0, number.size(), number);
            l.Write(line.data(), (int)line.size());
        }
    }
    reader.join();
    EXPECT_GT(drained, CLogger::MaxFileBytes);
    struct stat info;
    ASSERT_EQ(stat(fifo.c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
    EXPECT_NE(stat((fifo + ".1").c_str(), &info), 0);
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

TEST_F(LoggerTest, LocatedRecordsAreOneLine)
{
    testing::internal::CaptureStdout();
    logger.ForcedLog(3, "m", LogDetail::LocationInfo::getLocationUnavailable());
    std::string out = testing::internal::GetCapturedStdout();
    std::regex fileRe("\\S+ \\S+\\|\\d+\\|3\\|m\\|\\|\n");
    EXPECT_TRUE(std::regex_match(Content(), fileRe)) << Content();
    EXPECT_EQ(out, Content());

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
    logger.AddLogStr(".");
    logger.AddLogStr(".");
    logger.AddLogStr("\n");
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

// The application log's first lines (its start-up) are written again at the
// top of each new file the size bound starts: a flood that fills the file
// twice leaves them in both files. They end at the first line from outside.
TEST_F(LoggerTest, StartupLinesBeginEveryNewFile)
{
    logger.KeepStartupLines(CLogger::StartupLineBytes);
    logger.WriteFormated("engine 1.0 starting\n");
    logger.WriteFormated("writable folder: %s\n", "/tmp/x");
    const std::string startup = "engine 1.0 starting\nwritable folder: /tmp/x\n";
    ASSERT_TRUE(CLogger::AllowOutsideLine());
    logger.WriteFormated("a peer's line\n");
    EXPECT_EQ(logger.GetStartupLines(), startup);

    const std::string again = "--- the start-up lines of this run, again ---\n" + startup + "--- end of the start-up lines ---\n";
    std::string line = std::string(999, 'f') + "\n";
    for (int file = 0; file < 2; ++file)
    {
        for (long i = 0; i <= CLogger::MaxFileBytes / (long)line.size(); ++i)
        {
            const std::string number = std::to_string(i);
            line.replace(0, number.size(), number);
            logger.Write(line.data(), (int)line.size());
        }
        logger.Write("after the move\n", 15);
        const std::string now = Content();
        EXPECT_EQ(now, again + "after the move\n") << file;
        EXPECT_EQ(logger.GetPos(), (int)now.size());
    }
    EXPECT_EQ(ReadFile(dir.file("log.txt.1")).rfind(again, 0), 0u);
}

// A log that keeps no start-up lines starts its new file empty, and the
// start-up lines are whole lines within their bound and before their end.
TEST_F(LoggerTest, StartupLinesAreWholeLinesWithinTheirBound)
{
    logger.KeepStartupLines(40);
    logger.Write("first line\n", 11);
    logger.Write("second line, longer than the rest of the bound\n", 48);
    logger.Write("third\n", 6);
    EXPECT_EQ(logger.GetStartupLines(), "first line\n");
    logger.KeepStartupLines(0);
    logger.Write("x\n", 2);
    EXPECT_EQ(logger.GetStartupLines(), "");

    // they end where the application says its start-up ends, with the last whole line
    logger.KeepStartupLines(CLogger::StartupLineBytes);
    logger.Write("engine line\n", 12);
    logger.Write("open ", 5);
    logger.EndStartupLines();
    logger.Write("line\napplication line\n", 22);
    EXPECT_EQ(logger.GetStartupLines(), "engine line\n");
}
