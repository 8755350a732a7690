// Starts the real engine program on the bundled sample in server mode and
// watches its log: the start-up lines in order, the game loop every half
// second with an empty message, the sample's message exchange, and the exit
// code the sample's script asked for, all through the engine's script API.
#include "AppTestEnvironment.h"
#include "tests/KelmChildProcess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace
{
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

int CountOf(const std::string& text, const std::string& what)
{
    int n = 0;
    for (size_t pos = text.find(what); pos != std::string::npos; pos = text.find(what, pos + 1))
        ++n;
    return n;
}

/// A temporary writable folder, removed afterwards.
class TempFolder
{
public:
    TempFolder()
    {
        std::string tmpl = (fs::temp_directory_path() / "kelm_program_XXXXXX").string();
        m_path = ::mkdtemp(tmpl.data());
    }
    ~TempFolder()
    {
        std::error_code ec;
        fs::remove_all(m_path, ec);
    }
    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
};

/// The engine program as a child process; killed if still running at the end.
class Child : public KelmTest::ChildProcess
{
public:
    Child(const std::string& workingDir, const std::vector<std::string>& args)
        : ChildProcess(KELM_PROGRAM, workingDir, args)
    {
    }
};
} // namespace

TEST(KelmProgram, ServerModeRunsAPackageAndExitsWithTheScriptsCode)
{
    TempFolder writable;
    const std::string log = writable.Path() + "/log.txt";
    const std::string sample = std::string(KELM_SOURCE_DIR) + "/tests/app/program/hello_server";
    Child child(sample, {"servermode=true", "writablepath=" + writable.Path(), "exitcode=3", "frames=6"});
    ASSERT_TRUE(child.Started());

    // Poll the log and note when each game-loop frame line first appears.
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::seconds(30);
    std::vector<Clock::time_point> frameSeen;
    int status = -1;
    while (Clock::now() < deadline)
    {
        status = child.Poll();
        const int frames = CountOf(ReadFile(log), "msg=nil\n");
        while ((int)frameSeen.size() < frames)
            frameSeen.push_back(Clock::now());
        if (status >= 0)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_GE(status, 0) << "the program did not exit in time";
    EXPECT_EQ(status, 3);

    const std::string text = ReadFile(log);
    // Start-up lines, in order.
    const std::vector<std::string> ordered = {"QEL Runtime started", "QEL bin dir: ", "WorkingDir: ",
                                              "WritablePath: " + writable.Path(), "main loop: script/hello/main_loop.lua",
                                              "hello: game loop frame 1 msg=nil", "hello: echo received ping",
                                              "hello: got reply pong:ping", "hello: game loop frame 6 msg=nil",
                                              "program exited with code 3"};
    size_t at = 0;
    for (const std::string& line : ordered)
    {
        const size_t found = text.find(line, at);
        ASSERT_NE(found, std::string::npos) << "missing or out of order: " << line << "\n" << text;
        at = found + line.size();
    }
    EXPECT_EQ(CountOf(text, "msg=nil\n"), 6);
    // The engine's script API served every entry the sample calls.
    EXPECT_EQ(text.find("<Runtime error>"), std::string::npos) << text;
    EXPECT_EQ(text.find("registering the script API"), std::string::npos) << text;

    // The game loop comes about every half second (the first at once).
    ASSERT_EQ(frameSeen.size(), 6u);
    std::vector<double> gaps;
    for (size_t i = 1; i < frameSeen.size(); ++i)
        gaps.push_back(std::chrono::duration<double>(frameSeen[i] - frameSeen[i - 1]).count());
    std::sort(gaps.begin(), gaps.end());
    const double median = gaps[gaps.size() / 2];
    EXPECT_GT(median, 0.35);
    EXPECT_LT(median, 0.8);
}

// Outside files read at start-up with very long lines or names: the program
// reads past them and runs the package to its end.
TEST(KelmProgram, StartsOnAConfigWithAHugeLineAndAnArchiveWithALongEntryName)
{
    TempFolder work;
    TempFolder writable;
    fs::copy(std::string(KELM_SOURCE_DIR) + "/tests/app/program/hello_server", work.Path(), fs::copy_options::recursive);
    AppTest::WriteFile(work.Path() + "/config/config.txt",
                       "junk " + std::string(4 << 20, 'x') + "\nbig = " + std::string(4 << 20, 'v') + "\n");
    fs::create_directories(work.Path() + "/qel_packages");
    AppTest::WriteZip(work.Path() + "/qel_packages/main.zip", {{std::string(65000, 'n'), "data"}});

    const int status = KelmTest::RunToExit(KELM_PROGRAM, work.Path(), {"servermode=true", "writablepath=" + writable.Path(), "exitcode=3", "frames=2"});
    const std::string text = ReadFile(writable.Path() + "/log.txt");
    EXPECT_EQ(status, 3) << text.substr(0, 2000);
    EXPECT_NE(text.find("hello: game loop frame 2 msg=nil"), std::string::npos) << text.substr(0, 2000);
}

TEST(KelmProgram, ScriptsTranslatePythonThroughTheEngineSetting)
{
    TempFolder writable;
    const std::string log = writable.Path() + "/log.txt";
    const std::string fixture = std::string(KELM_SOURCE_DIR) + "/tests/python2lua/program";
    const int status = KelmTest::RunToExit(KELM_PROGRAM, fixture, {"servermode=true", "writablepath=" + writable.Path()});
    ASSERT_EQ(status, 0) << ReadFile(log);

    const std::string text = ReadFile(log);
    for (const char* line : {"python2lua: before \"\"\n", "python2lua: answer 42\n",
                             "python2lua: invalid false ", "PythonToLua: UTF-8 string contains an illegal byte sequence\n",
                             "python2lua: kept true\n"})
        EXPECT_NE(text.find(line), std::string::npos) << "missing: " << line << "\n" << text;
}

namespace
{
/// A loopback port that was free a moment ago, or 0.
int FreeLoopbackPort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return 0;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof(addr);
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
        port = ntohs(addr.sin_port);
    ::close(fd);
    return port;
}

bool CanConnect(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return false;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons((uint16_t)port);
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0;
    ::close(fd);
    return ok;
}

/// A folder with a bootstrapper whose game loop is script/main_loop.lua.
void WriteGameLoopApp(const std::string& dir, const std::string& mainLoop)
{
    AppTest::WriteFile(dir + "/config/bootstrapper.xml",
                       "<?xml version=\"1.0\" ?>\n<MainGameLoop>script/main_loop.lua</MainGameLoop>\n");
    AppTest::WriteFile(dir + "/script/main_loop.lua", mainLoop);
}
} // namespace

// Two engine processes over loopback TCP: a few thousand messages streamed
// from one to the other arrive once each, in order, with their content.
TEST(KelmProgram, MessagesBetweenTwoProcessesArriveOnceAndInOrder)
{
    const std::string total = "3000";
    TempFolder receiverDir, receiverWritable, senderDir, senderWritable;
    const auto writeApps = [&](int port) {
        WriteGameLoopApp(receiverDir.Path(), R"LUA(
local frames = 0
local function activate()
    frames = frames + 1
    if frames == 1 then
        QEL.GetRuntimeState("main"):SetMsgQueueSize(20000)
        QEL.AddPublicFile("script/recv.lua", 1)
        QEL.StartNetServer("127.0.0.1", ")LUA" + std::to_string(port) + R"LUA(")
    elseif frames > 60 then
        log("net test: receiver timed out\n")
        KelmGlobal.Exit(4)
    end
end
QEL.this(activate)
)LUA");
        AppTest::WriteFile(receiverDir.Path() + "/script/recv.lua", R"LUA(
local expected, bad = 1, 0
QEL.this(function()
    if type(msg) ~= "table" or msg.n ~= expected or msg.s ~= "v" .. expected then
        bad = bad + 1
        log(string.format("net test: got %s, expected %d\n", tostring(msg and msg.n), expected))
        if type(msg) == "table" and type(msg.n) == "number" and msg.n >= expected then
            expected = msg.n + 1
        end
    else
        expected = expected + 1
    end
    if expected > )LUA" + total + R"LUA( then
        log(string.format("net test: received %d, out of place %d\n", expected - 1, bad))
        KelmGlobal.Exit(bad == 0 and 0 or 2)
    end
end)
)LUA");
        WriteGameLoopApp(senderDir.Path(), R"LUA(
local frames, sent, doneAt = 0, 0, nil
local function activate()
    frames = frames + 1
    if frames == 1 then
        -- port 0: no listening, the network layer runs for outgoing connections
        QEL.StartNetServer("127.0.0.1", "0")
        QEL.AddQELRuntimeAddress({host = "127.0.0.1", port = ")LUA" + std::to_string(port) + R"LUA(", nid = "peer"})
    end
    -- a batch per frame; a refused message is sent again in the next frame
    local batch = 0
    while sent < )LUA" + total + R"LUA( and batch < 500 do
        if QEL.activate("peer:script/recv.lua", {n = sent + 1, s = "v" .. (sent + 1)}) ~= 0 then
            break
        end
        sent = sent + 1
        batch = batch + 1
    end
    if sent == )LUA" + total + R"LUA( and not doneAt then
        doneAt = frames
    end
    if (doneAt and frames >= doneAt + 4) or frames > 60 then
        log(string.format("net test: sent %d\n", sent))
        KelmGlobal.Exit(sent == )LUA" + total + R"LUA( and 0 or 5)
    end
end
QEL.this(activate)
)LUA");
    };

    // The receiver listens on a port that was free a moment before it binds it: should
    // another program take it in between, the receiver says so in its log, and it is
    // started again on another port rather than the sender talking to that program.
    const std::string receiverLogPath = receiverWritable.Path() + "/log.txt";
    std::unique_ptr<Child> receiverProcess;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(40);
    for (int attempt = 0; attempt < 4 && !receiverProcess; ++attempt)
    {
        const int port = FreeLoopbackPort();
        ASSERT_NE(port, 0);
        writeApps(port);
        std::filesystem::remove(receiverLogPath);
        auto started = std::make_unique<Child>(receiverDir.Path(), std::vector<std::string>{"servermode=true", "writablepath=" + receiverWritable.Path()});
        ASSERT_TRUE(started->Started());
        bool taken = false;
        while (started->Poll() < 0 && std::chrono::steady_clock::now() < deadline)
        {
            const std::string log = ReadFile(receiverLogPath);
            if (log.find("unable to accept QEL connection") != std::string::npos)
            {
                taken = true;
                break;
            }
            if (log.find("QEL max pending incoming connections allowed is") != std::string::npos && CanConnect(port))
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        if (!taken)
            receiverProcess = std::move(started);
    }
    ASSERT_TRUE(receiverProcess) << "every port tried was taken by another program";
    Child& receiver = *receiverProcess;
    Child sender(senderDir.Path(), {"servermode=true", "writablepath=" + senderWritable.Path()});
    ASSERT_TRUE(sender.Started());
    int receiverStatus = -1, senderStatus = -1;
    while ((receiverStatus < 0 || senderStatus < 0) && std::chrono::steady_clock::now() < deadline)
    {
        receiverStatus = receiver.Poll();
        senderStatus = sender.Poll();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    const std::string receiverLog = ReadFile(receiverWritable.Path() + "/log.txt");
    const std::string senderLog = ReadFile(senderWritable.Path() + "/log.txt");
    EXPECT_EQ(senderStatus, 0) << senderLog;
    EXPECT_EQ(receiverStatus, 0) << receiverLog;
    EXPECT_NE(receiverLog.find("net test: received " + total + ", out of place 0"), std::string::npos) << receiverLog;
}

// The main state and a state on its own thread answer each other 200 times: a
// reply that reaches the main state between frames is handled at once, so the
// exchange takes far fewer frames than round trips (one frame each before).
TEST(KelmProgram, RepliesToTheMainStateAreHandledWithoutWaitingForAFrame)
{
    TempFolder appDir, writable;
    WriteGameLoopApp(appDir.Path(), R"LUA(
local function activate()
    if started then
        return
    end
    started = true
    frames = 0
    QEL.SetTimer(1, 0.001, "script/frame.lua;")
    QEL.CreateRuntimeState("worker", 0):Start()
    QEL.activate("(worker)script/echo.lua", {n = 1})
end
QEL.this(activate)
)LUA");
    AppTest::WriteFile(appDir.Path() + "/script/frame.lua", R"LUA(
QEL.this(function()
    frames = frames + 1
    if frames > 1000 then
        log("round trips: timed out\n")
        KelmGlobal.Exit(3)
    end
end)
)LUA");
    AppTest::WriteFile(appDir.Path() + "/script/echo.lua", R"LUA(
QEL.this(function()
    QEL.activate("(main)script/back.lua", {n = msg.n})
end)
)LUA");
    AppTest::WriteFile(appDir.Path() + "/script/back.lua", R"LUA(
QEL.this(function()
    if msg.n < 200 then
        QEL.activate("(worker)script/echo.lua", {n = msg.n + 1})
    else
        log(string.format("round trips: 200 in %d frames\n", frames))
        KelmGlobal.Exit(frames < 100 and 0 or 2)
    end
end)
)LUA");
    Child app(appDir.Path(), {"servermode=true", "writablepath=" + writable.Path()});
    ASSERT_TRUE(app.Started());
    int status = -1;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(40);
    while ((status = app.Poll()) < 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const std::string log = ReadFile(writable.Path() + "/log.txt");
    EXPECT_EQ(status, 0) << log;
    EXPECT_NE(log.find("round trips: 200 in "), std::string::npos) << log;
}

// KelmMisc in the engine program: the digests, Base64 and seeded random numbers
// answer in the main state; a state on its own thread keeps every entry but the
// clipboard, which raises its main-thread error there.
TEST(KelmProgram, KelmMiscAnswersOnEveryThreadButTheClipboard)
{
    TempFolder appDir, writable;
    WriteGameLoopApp(appDir.Path(), R"LUA(
local function activate()
    if started then
        return
    end
    started = true
    log(string.format("main: md5=%s b64=%s seed=%d back=%s\n", KelmMisc.md5("kelm"), KelmMisc.base64("k\0m"),
        KelmMisc.RandomLong({_seed = 1}), tostring(KelmMisc.SimpleDecode(KelmMisc.SimpleEncode("k\0m")) == "k\0m")))
    QEL.CreateRuntimeState("worker", 0):Start()
    QEL.activate("(worker)script/worker.lua", {})
end
QEL.this(activate)
)LUA");
    AppTest::WriteFile(appDir.Path() + "/script/worker.lua", R"LUA(
QEL.this(function()
    local ok, err = pcall(KelmMisc.GetTextFromClipboard)
    local copied, copyErr = pcall(KelmMisc.CopyTextToClipboard, "x")
    QEL.activate("(main)script/report.lua", {text = string.format("worker: sha1=%s seed=%d clipboard=%s %s copy=%s",
        KelmMisc.sha1("kelm"), KelmMisc.RandomLong({_seed = 1}), tostring(ok), tostring(err), tostring(copied))})
end)
)LUA");
    AppTest::WriteFile(appDir.Path() + "/script/report.lua", R"LUA(
QEL.this(function()
    log(msg.text .. "\n")
    KelmGlobal.Exit(0)
end)
)LUA");
    const int status = KelmTest::RunToExit(KELM_PROGRAM, appDir.Path(), {"servermode=true", "writablepath=" + writable.Path()});
    const std::string log = ReadFile(writable.Path() + "/log.txt");
    ASSERT_EQ(status, 0) << log;
    // values from Python's hashlib and base64
    for (const char* line : {"main: md5=19dd658620226148b18d118417f7bb7d b64=awBt seed=36765713 back=true\n",
                             "worker: sha1=944772cc91da3e6b330663ec1bc1956c179976b8 seed=36765713 clipboard=false ", "KelmMisc.GetTextFromClipboard: main thread only copy=false\n"})
        EXPECT_NE(log.find(line), std::string::npos) << "missing: " << line << "\n" << log;
}

// The configuration script is optional: without one the log says so in one plain line (not a
// missing script under its compiled name), and with one it runs before the game loop.
TEST(KelmProgram, TheOptionalConfigurationScriptIsNamedWhenAbsentAndRunWhenPresent)
{
    for (const bool present : {false, true})
    {
        SCOPED_TRACE(present ? "with script/config.lua" : "without script/config.lua");
        TempFolder appDir, writable;
        WriteGameLoopApp(appDir.Path(), "QEL.this(function() log('loop: config ' .. tostring(CONFIG_RAN) .. '\\n') KelmGlobal.Exit(0) end)\n");
        if (present)
            AppTest::WriteFile(appDir.Path() + "/script/config.lua", "CONFIG_RAN = true\n");
        const int status = KelmTest::RunToExit(KELM_PROGRAM, appDir.Path(), {"servermode=true", "writablepath=" + writable.Path()});
        const std::string log = ReadFile(writable.Path() + "/log.txt");
        ASSERT_EQ(status, 0) << log;
        const std::string absent =
            "the optional configuration script script/config.lua (or its compiled copy bin/script/config.o) is not found: the default configuration is used\n";
        EXPECT_EQ(CountOf(log, absent), present ? 0 : 1) << log;
        EXPECT_EQ(log.find("script file bin/script/config.o not found"), std::string::npos) << log;
        EXPECT_NE(log.find(present ? "loop: config true\n" : "loop: config nil\n"), std::string::npos) << log;
    }
}

// A state on a thread of its own reaches the main state only by "(main)": a plain address, "()"
// and "(gl)" name the calling state, so the file runs in the worker; an error there names the
// worker; a QEL-only state has none of the engine's globals, not even log.
TEST(KelmProgram, AWorkerReachesTheMainStateOnlyByItsName)
{
    TempFolder appDir, writable;
    WriteGameLoopApp(appDir.Path(), R"LUA(
local frames = 0
QEL.this(function()
    if msg ~= nil then return end
    frames = frames + 1
    if frames == 1 then
        MAIN_ONLY = {name = "main"}
        QEL.CreateRuntimeState("worker", 0):Start()
        QEL.CreateRuntimeState("qelonly", 1):Start()
        QEL.activate("(worker)script/worker.lua", {})
        QEL.activate("(qelonly)script/qelonly.lua", {})
    elseif frames == 5 then
        KelmGlobal.Exit(0)
    end
end)
)LUA");
    AppTest::WriteFile(appDir.Path() + "/script/where.lua", R"LUA(
QEL.this(function()
    log(string.format("where: [%s] ran in %s\n", msg.form, __rts__:GetName()))
    if msg.form == "" then
        log("main only: " .. MAIN_ONLY.name .. "\n")
    end
end)
)LUA");
    AppTest::WriteFile(appDir.Path() + "/script/worker.lua", R"LUA(
QEL.this(function()
    for _, form in ipairs({"", "()", "(gl)", "(main)"}) do
        QEL.activate(form .. "script/where.lua", {form = form})
    end
end)
)LUA");
    AppTest::WriteFile(appDir.Path() + "/script/qelonly.lua", R"LUA(
QEL.this(function()
    QEL.activate("(main)script/report.lua", {text = string.format("qelonly: log=%s format=%s KelmGlobal=%s KelmEngine=%s",
        type(log), type(format), type(KelmGlobal), type(KelmEngine))})
end)
)LUA");
    AppTest::WriteFile(appDir.Path() + "/script/report.lua", "QEL.this(function() log(msg.text .. '\\n') end)\n");
    const int status = KelmTest::RunToExit(KELM_PROGRAM, appDir.Path(), {"servermode=true", "writablepath=" + writable.Path()});
    const std::string log = ReadFile(writable.Path() + "/log.txt");
    ASSERT_EQ(status, 0) << log;
    struct Case
    {
        const char* form;
        const char* state;
    };
    for (const Case& c : {Case{"", "worker"}, Case{"()", "worker"}, Case{"(gl)", "worker"}, Case{"(main)", "main"}})
        EXPECT_NE(log.find(std::string("where: [") + c.form + "] ran in " + c.state + "\n"), std::string::npos) << c.form << "\n" << log;
    // the plain address ran the main state's file in the worker, where MAIN_ONLY is nil
    EXPECT_NE(log.find("attempt to index global 'MAIN_ONLY' (a nil value) (in the runtime state \"worker\") <Runtime error>"),
              std::string::npos) << log;
    EXPECT_NE(log.find("qelonly: log=nil format=nil KelmGlobal=nil KelmEngine=nil\n"), std::string::npos) << log;
}
