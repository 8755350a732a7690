#pragma once
// The engine program (or any program) as a child process of a test: started
// in a working folder with extra environment (and its standard output and
// error into files, when asked), polled without blocking, waited for with a
// bound, and killed when the test ends while it still runs.
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace KelmTest
{
    class ChildProcess
    {
    public:
        using Environment = std::vector<std::pair<std::string, std::string>>;
        /** Runs in the child just before the program starts (limits, descriptors). */
        using Preparation = std::function<void()>;
        /** Files that take the child's standard output and error; an empty name keeps the test's. */
        struct Output
        {
            std::string out;
            std::string err;
        };

        /** Starts program with args (argv[0] is the program) in workingDir; an
        * empty workingDir keeps the test's own. The child dies with the test. */
        ChildProcess(const std::string& program, const std::string& workingDir, const std::vector<std::string>& args,
            const Environment& env = {}, const Output& output = {}, const Preparation& prepare = {})
        {
            // The argument vector is built before fork, so the child only
            // sets up its folder and environment and execs.
            std::vector<std::string> strings;
            strings.reserve(args.size() + 1);
            strings.push_back(program);
            strings.insert(strings.end(), args.begin(), args.end());
            std::vector<char*> argv;
            for (std::string& s : strings)
                argv.push_back(s.data());
            argv.push_back(nullptr);
            const pid_t parent = ::getpid();
            m_pid = ::fork();
            if (m_pid == 0)
            {
                ::prctl(PR_SET_PDEATHSIG, SIGKILL);
                if (::getppid() != parent)
                    ::_exit(122);
                if (!workingDir.empty() && ::chdir(workingDir.c_str()) != 0)
                    ::_exit(120);
                for (const auto& [name, value] : env)
                    ::setenv(name.c_str(), value.c_str(), 1);
                const auto redirect = [](const std::string& file, int fd) {
                    const int to = file.empty() ? fd : ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
                    if (to < 0 || (to != fd && ::dup2(to, fd) < 0))
                        ::_exit(123);
                };
                redirect(output.out, STDOUT_FILENO);
                redirect(output.err, STDERR_FILENO);
                if (prepare)
                    prepare();
                ::execv(argv[0], argv.data());
                ::_exit(121);
            }
        }

        ChildProcess(const ChildProcess&) = delete;
        ChildProcess& operator=(const ChildProcess&) = delete;

        ~ChildProcess()
        {
            if (m_pid > 0 && !m_done)
            {
                ::kill(m_pid, SIGKILL);
                ::waitpid(m_pid, nullptr, 0);
            }
        }

        bool Started() const { return m_pid > 0; }
        /** The child's process id (signals a test sends it), -1 when it did not start. */
        pid_t Pid() const { return m_pid; }

        /** The exit status once the child has ended (128 + signal when killed),
        * or -1 while it runs. */
        int Poll()
        {
            if (m_done || m_pid <= 0)
                return m_status;
            int status = 0;
            if (::waitpid(m_pid, &status, WNOHANG) == m_pid)
            {
                m_done = true;
                m_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            return m_done ? m_status : -1;
        }

        /** Waits up to the given time for the child to end; its exit status, or
        * -1 when it did not end in time (it is then killed). */
        int WaitForExit(double seconds)
        {
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
            while (std::chrono::steady_clock::now() < deadline)
            {
                const int status = Poll();
                if (status >= 0 || m_pid <= 0)
                    return status;
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
            m_done = true;
            m_status = -1;
            return -1;
        }

    private:
        pid_t m_pid = -1;
        bool m_done = false;
        int m_status = -1;
    };

    /** Runs program in workingDir until it ends (or the time passes); its exit
    * status, or -1. */
    inline int RunToExit(const std::string& program, const std::string& workingDir, const std::vector<std::string>& args,
        const ChildProcess::Environment& env = {}, double seconds = 30.0, const ChildProcess::Output& output = {})
    {
        ChildProcess child(program, workingDir, args, env, output);
        return child.WaitForExit(seconds);
    }

    /** What a shell command writes to its standard output ("" when it cannot run). */
    inline std::string CommandOutput(const std::string& command)
    {
        std::string out;
        if (FILE* pipe = ::popen(command.c_str(), "r"))
        {
            char buffer[512];
            size_t n;
            while ((n = std::fread(buffer, 1, sizeof(buffer), pipe)) > 0)
                out.append(buffer, n);
            ::pclose(pipe);
        }
        return out;
    }

    /** A whole file as text ("" when it cannot be read): a program's log, say. */
    inline std::string ReadText(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream out;
        out << in.rdbuf();
        return out.str();
    }
}
