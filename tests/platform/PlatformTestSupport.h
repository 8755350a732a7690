/*
 * Gives the platform tests an X display of their own and a way to run command-line tools without
 * freezing the window under test. XvfbDisplay publishes its display through the environment, which
 * RunProgram passes on to its children, so the tests and their tools meet on the same server.
 * XvfbTest holds that display for a whole suite. RunProgram and PumpFor both call the caller's
 * pump about every 5 ms, so events keep flowing while a tool runs or time passes.
 */
#pragma once
// Helpers for the platform tests: a private Xvfb display and child processes
// run while the caller keeps pumping its own events.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace KelmTest
{
    /** Starts Xvfb on a display number it picks itself (-displayfd) and points
    * DISPLAY at it; stops it on destruction. */
    class XvfbDisplay
    {
    public:
        XvfbDisplay()
        {
            int fds[2];
            if (pipe(fds) != 0)
                return;
            posix_spawn_file_actions_t actions;
            posix_spawn_file_actions_init(&actions);
            posix_spawn_file_actions_addclose(&actions, fds[0]);
            int devnull = open("/dev/null", O_WRONLY);
            posix_spawn_file_actions_adddup2(&actions, devnull, 2);
            std::string fd = std::to_string(fds[1]);
            std::vector<std::string> args = {"Xvfb", "-displayfd", fd, "-screen", "0", "1280x1024x24", "-nolisten", "tcp", "+extension", "GLX"};
            std::vector<char*> argv;
            // posix_spawnp wants mutable char pointers. They point into the strings of args, which
            // must therefore stay unchanged until the spawn.
            for (auto& a : args)
                argv.push_back(a.data());
            argv.push_back(nullptr);
            // A pid of 0 means no server: the wait loop below is then skipped and the destructor
            // signals nobody.
            if (posix_spawnp(&m_pid, "Xvfb", &actions, nullptr, argv.data(), environ) != 0)
                m_pid = 0;
            posix_spawn_file_actions_destroy(&actions);
            close(devnull);
            // Once the parent's write end is closed, a server that dies early shows up as end of
            // file in the read below instead of a full 20-second wait.
            close(fds[1]);
            std::string number;
            pollfd p{fds[0], POLLIN, 0};
            auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (m_pid && std::chrono::steady_clock::now() < deadline)
            {
                // The server writes its display number and a newline when it is ready, so this
                // read also waits for start-up. The 200 ms poll lets the deadline be checked in
                // between.
                if (poll(&p, 1, 200) > 0)
                {
                    char c;
                    ssize_t n = read(fds[0], &c, 1);
                    if (n <= 0 || c == '\n')
                        break;
                    number += c;
                }
            }
            close(fds[0]);
            if (!number.empty())
            {
                // For example, the digits 9 and 9 followed by a newline give ":99". An empty
                // number leaves m_display empty, which is what IsRunning tests.
                m_display = ":" + number;
                setenv("DISPLAY", m_display.c_str(), 1);
            }
        }
        ~XvfbDisplay()
        {
            // The guard matters because kill with pid 0 would signal the whole process group of
            // the test.
            if (m_pid > 0)
            {
                kill(m_pid, SIGTERM);
                int status = 0;
                // Waiting reaps the child, so no zombie is left and the server is gone before the
                // next suite starts one.
                waitpid(m_pid, &status, 0);
            }
        }
        bool IsRunning() const { return !m_display.empty(); }
        const std::string& GetDisplay() const { return m_display; }

    private:
        pid_t m_pid = 0;
        std::string m_display;
    };

    /** A fixture whose tests share one private Xvfb display per suite; each test
    * is skipped when the display could not be started. */
    class XvfbTest : public ::testing::Test
    {
    protected:
        static void SetUpTestSuite() { s_display = new XvfbDisplay(); }
        static void TearDownTestSuite()
        {
            delete s_display;
            s_display = nullptr;
        }
        void SetUp() override
        {
            // GTEST_SKIP returns from this function only. A derived SetUp that calls this one has
            // to test IsSkipped itself before going on.
            if (!s_display || !s_display->IsRunning())
                GTEST_SKIP() << "Xvfb could not be started";
        }
        static inline XvfbDisplay* s_display = nullptr;
    };

    /** WebKitGTK under Xvfb (in this process and the programs it starts): no
    * compositing, no DMA-BUF renderer, software GL. */
    inline void UseHeadlessWebKit()
    {
        // These are read from the environment, so call this before WebKit starts; the final 1
        // replaces values that are already set.
        setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", 1);
        setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", 1);
        setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
    }

    /** Runs a program with arguments, calling pump while it runs; returns its exit
    * code (-1 when it could not start or timed out). Standard output is collected
    * into output when given; input is written to its standard input when given. */
    inline int RunProgram(const std::vector<std::string>& args, const std::function<void()>& pump = {},
        std::string* output = nullptr, double timeoutSeconds = 20.0, const std::string* input = nullptr)
    {
        // -1 marks a pipe that was not asked for or could not be made, and the later steps test
        // for it.
        int outPipe[2] = {-1, -1};
        int inPipe[2] = {-1, -1};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        if (output && pipe(outPipe) == 0)
        {
            posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
            posix_spawn_file_actions_addclose(&actions, outPipe[0]);
        }
        if (input && pipe(inPipe) == 0)
        {
            posix_spawn_file_actions_adddup2(&actions, inPipe[0], 0);
            posix_spawn_file_actions_addclose(&actions, inPipe[1]);
        }
        // argv needs writable strings while args is const, so the pointers refer to this copy.
        std::vector<std::string> copy = args;
        std::vector<char*> argv;
        for (auto& a : copy)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        pid_t pid = 0;
        const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        // The parent drops the ends that belong to the child; while it held the write end, reading
        // could never reach end of file.
        if (outPipe[1] >= 0)
            close(outPipe[1]);
        if (inPipe[0] >= 0)
            close(inPipe[0]);
        if (input && inPipe[1] >= 0)
        {
            (void)!write(inPipe[1], input->data(), input->size());
            // Closing the pipe is the end of input for the child; a program that reads until end
            // of file would otherwise never finish.
            close(inPipe[1]);
        }
        if (rc != 0)
        {
            if (outPipe[0] >= 0)
                close(outPipe[0]);
            return -1;
        }
        // Without O_NONBLOCK the read below would wait for output and the pump would stop being
        // called.
        if (outPipe[0] >= 0)
            fcntl(outPipe[0], F_SETFL, O_NONBLOCK);
        auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
        int status = 0;
        for (;;)
        {
            if (pump)
                pump();
            if (outPipe[0] >= 0)
            {
                char buf[4096];
                ssize_t n;
                // Emptying the pipe on every turn keeps a child with much output from blocking on
                // a full pipe and never exiting.
                while ((n = read(outPipe[0], buf, sizeof(buf))) > 0)
                    output->append(buf, size_t(n));
            }
            pid_t done = waitpid(pid, &status, WNOHANG);
            if (done == pid)
                break;
            if (std::chrono::steady_clock::now() > deadline)
            {
                // SIGKILL cannot be caught, so the blocking waitpid that follows returns soon and
                // reaps the child.
                kill(pid, SIGKILL);
                waitpid(pid, &status, 0);
                if (outPipe[0] >= 0)
                    close(outPipe[0]);
                return -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        if (outPipe[0] >= 0)
        {
            // Output written between the last read and the exit is still in the pipe. The pipe is
            // still non-blocking, so a descendant that keeps the write end open cannot hang this
            // loop.
            char buf[4096];
            ssize_t n;
            while ((n = read(outPipe[0], buf, sizeof(buf))) > 0)
                output->append(buf, size_t(n));
            close(outPipe[0]);
        }
        // A child ended by a signal has no exit code and gives -1, the same as a failed start.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    /** Calls pump for the given time. */
    inline void PumpFor(double seconds, const std::function<void()>& pump)
    {
        auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        // The time is tested before each call, so zero or negative seconds never call pump.
        while (std::chrono::steady_clock::now() < end)
        {
            pump();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
}
