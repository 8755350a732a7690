#include "util/Logger.h"
#include "util/Platform.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <set>
#include <unistd.h>

using namespace KelmEngine;

TEST(PlatformTest, Ids)
{
    EXPECT_EQ(GetProcessID(), (int)getpid());
    // the main thread's id equals the process id on Linux
    EXPECT_EQ(GetThisThreadID(), (int)getpid());
}

TEST(PlatformTest, ExecutablePathAndMemory)
{
    std::string exe = GetExecutablePath();
    EXPECT_NE(exe.find("util_tests"), std::string::npos) << exe;
    EXPECT_GT(GetCurrentMemoryUse(), 0u);
    EXPECT_GE(GetPeakMemoryUse(), GetCurrentMemoryUse() / 2);
}

TEST(PlatformTest, LibrariesLoadAndClose)
{
    KelmTest::TempDir dir;
    CLogger& log = CLogger::GetSingleton();
    std::string old = log.GetLogFile();
    log.SetLogFile(dir.file("log.txt"));

    void* libm = LoadLibrary("libm.so.6", RTLD_NOW);
    ASSERT_NE(libm, nullptr);
    EXPECT_NE(GetProcAddress(libm, "cos"), nullptr);
    EXPECT_EQ(GetProcAddress(libm, "no_such_symbol_here"), nullptr);
    EXPECT_TRUE(FreeLibrary(libm));
    EXPECT_TRUE(FreeLibrary(RTLD_DEFAULT));

    testing::internal::CaptureStdout();
    EXPECT_EQ(LoadLibrary("kelm_no_such_plugin", RTLD_NOW), nullptr);
    std::string out = testing::internal::GetCapturedStdout();
    // a name without a dot gets ".so"
    EXPECT_NE(out.find("kelm_no_such_plugin.so"), std::string::npos) << out;
    log.SetLogFile(old);
}

TEST(PlatformTest, FileWriteTime)
{
    KelmTest::TempDir dir;
    KelmTest::WriteFile(dir.file("f"), "x");
    time_t t = 0;
    EXPECT_TRUE(GetLastFileWriteTime(dir.file("f").c_str(), t));
    EXPECT_GT(t, 0);
    time_t unchanged = 5;
    EXPECT_FALSE(GetLastFileWriteTime(dir.file("nope").c_str(), unchanged));
    EXPECT_EQ(unchanged, 5);
}

TEST(PlatformTest, DirectorySearch)
{
    KelmTest::TempDir dir;
    KelmTest::WriteFile(dir.file("a.txt"), "0123456789");
    KelmTest::WriteFile(dir.file("b.txt"), "");
    KelmTest::WriteFile(dir.file("c.lua"), "");
    mkdir(dir.file("sub.txt").c_str(), 0755);

    _finddata_t data;
    int64_t h = _findfirst((dir.path() + "*.txt").c_str(), &data);
    ASSERT_EQ(h, 0);
    std::set<std::string> names;
    do
    {
        names.insert(data.name);
        if (std::string(data.name) == "a.txt")
        {
            EXPECT_EQ(data.attrib, 0u);
            EXPECT_EQ(data.size, 10);
        }
        if (std::string(data.name) == "sub.txt")
        {
            EXPECT_EQ(data.attrib, 0x10u);
        }
    } while (_findnext(h, &data) == 0);
    EXPECT_EQ(names, (std::set<std::string>{"a.txt", "b.txt", "sub.txt"}));
    EXPECT_EQ(_findclose(h), 0);
    EXPECT_EQ(_findnext(h, &data), -1);

    EXPECT_EQ(_findfirst((dir.path() + "missing/*.txt").c_str(), &data), -1);
    // a search that finds nothing leaves no open search behind
    EXPECT_EQ(_findfirst((dir.path() + "*.none").c_str(), &data), -1);
    EXPECT_EQ(_findfirst((dir.path() + "*.lua").c_str(), &data), 0);
    EXPECT_STREQ(data.name, "c.lua");
    int64_t second = _findfirst((dir.path() + "a.*").c_str(), &data);
    EXPECT_EQ(second, 1);
    EXPECT_EQ(_findclose(0), 0);
    EXPECT_EQ(_findnext(second, &data), -1);
    EXPECT_EQ(_findclose(-1), 0);
    EXPECT_EQ(_findclose(7), -1);
}

TEST(PlatformTest, ReadLineReadsWholeLines)
{
    KelmTest::TempDir dir;
    std::string longLine(1500, 'L');
    KelmTest::WriteFile(dir.file("in.txt"), "hello\n" + longLine + "\nlast");
    FILE* saved = stdin;
    FILE* in = fopen(dir.file("in.txt").c_str(), "r");
    ASSERT_NE(in, nullptr);
    stdin = in;
    std::string s;
    testing::internal::CaptureStdout();
    EXPECT_TRUE(ReadLine(s, "> "));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "> ");
    EXPECT_EQ(s, "hello");
    EXPECT_TRUE(ReadLine(s, nullptr));
    EXPECT_EQ(s, longLine);
    EXPECT_TRUE(ReadLine(s, nullptr));
    EXPECT_EQ(s, "last");
    EXPECT_FALSE(ReadLine(s, nullptr));
    EXPECT_EQ(s, "last");
    stdin = saved;
    fclose(in);
}
