// The answers to a script's own HTTP requests and downloads count against
// bounds of their own, through the engine program with an HTTP server of
// this test on loopback: one answer's bytes, all answers' bytes together (the
// result messages made of them included, with every NUL byte quoted in four)
// and a download's file. An answer past a bound ends its transfer with a code
// that says so and no body; a download past its bound leaves no file.
#include "QELProgramSupport.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace QELProgramTest;

namespace
{
/** An HTTP server on 127.0.0.1 that answers, one thread a connection:
 * "/nul/<n>" with n NUL bytes, "/endless..." with 'x' bytes and no length
 * until the reader closes (32 MB at most), "/gzip" with a gzip body that
 * inflates to 64 MB of NUL bytes, anything else with "hello". */
class AnswerServer
{
public:
	AnswerServer()
	{
		m_gzip = GzipOfZeros(64 << 20);
		m_listen = ::socket(AF_INET, SOCK_STREAM, 0);
		sockaddr_in a = Loopback(0);
		socklen_t len = sizeof(a);
		if (::bind(m_listen, (const sockaddr*)&a, sizeof(a)) == 0 && ::listen(m_listen, 64) == 0 &&
			::getsockname(m_listen, (sockaddr*)&a, &len) == 0)
			m_port = ntohs(a.sin_port);
		m_thread = std::thread([this] { Accept(); });
	}
	~AnswerServer()
	{
		m_stop = true;
		::shutdown(m_listen, SHUT_RDWR);
		m_thread.join();
		::close(m_listen);
		std::lock_guard<std::mutex> lock(m_mutex);
		for (std::thread& t : m_served)
			t.join();
	}
	int Port() const { return m_port; }

private:
	static std::string GzipOfZeros(std::size_t n)
	{
		z_stream zs{};
		deflateInit2(&zs, 9, Z_DEFLATED, 31, 9, Z_DEFAULT_STRATEGY);
		static const std::vector<char> zeros(1 << 20);
		std::string out;
		char block[65536];
		for (std::size_t fed = 0; fed <= n;)
		{
			const bool last = fed == n;
			zs.next_in = (Bytef*)zeros.data();
			zs.avail_in = last ? 0 : (uInt)std::min(zeros.size(), n - fed);
			fed += last ? 1 : zs.avail_in;
			do
			{
				zs.next_out = (Bytef*)block;
				zs.avail_out = sizeof(block);
				deflate(&zs, last ? Z_FINISH : Z_NO_FLUSH);
				out.append(block, sizeof(block) - zs.avail_out);
			} while (zs.avail_out == 0);
		}
		deflateEnd(&zs);
		return out;
	}
	void Accept()
	{
		while (!m_stop)
		{
			const int fd = ::accept(m_listen, nullptr, nullptr);
			if (fd < 0)
				continue;
			std::lock_guard<std::mutex> lock(m_mutex);
			m_served.emplace_back([this, fd] { Serve(fd); });
		}
	}
	static bool SendAll(int fd, const char* p, std::size_t n)
	{
		while (n > 0)
		{
			const ssize_t k = ::send(fd, p, n, MSG_NOSIGNAL);
			if (k <= 0)
				return false;
			p += k;
			n -= (std::size_t)k;
		}
		return true;
	}
	void Serve(int fd)
	{
		std::string request;
		char buf[4096];
		while (request.find("\r\n\r\n") == std::string::npos)
		{
			const ssize_t n = ::recv(fd, buf, sizeof(buf), 0);
			if (n <= 0)
				break;
			request.append(buf, (std::size_t)n);
		}
		const std::size_t sp = request.find(' ');
		const std::string path = sp == std::string::npos ? "" : request.substr(sp + 1, request.find(' ', sp + 1) - sp - 1);
		if (path.compare(0, 5, "/nul/") == 0)
		{
			const std::size_t n = std::stoul(path.substr(5));
			const std::string head = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(n) + "\r\nConnection: close\r\n\r\n";
			const std::string body(n, '\0');
			SendAll(fd, head.data(), head.size()) && SendAll(fd, body.data(), body.size());
		}
		else if (path.compare(0, 8, "/endless") == 0)
		{
			const std::string head = "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n";
			const std::string chunk(65536, 'x');
			if (SendAll(fd, head.data(), head.size()))
				for (int i = 0; i < 512 && SendAll(fd, chunk.data(), chunk.size()); ++i)
				{
				}
		}
		else if (path == "/gzip")
		{
			const std::string head = "HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nContent-Length: " + std::to_string(m_gzip.size()) +
				"\r\nConnection: close\r\n\r\n";
			SendAll(fd, head.data(), head.size()) && SendAll(fd, m_gzip.data(), m_gzip.size());
		}
		else
		{
			const std::string answer = "HTTP/1.1 200 OK\r\nContent-Length: 5\r\nConnection: close\r\n\r\nhello";
			SendAll(fd, answer.data(), answer.size());
		}
		::close(fd);
	}

	int m_listen = -1;
	int m_port = 0;
	std::string m_gzip;
	std::atomic<bool> m_stop{false};
	std::thread m_thread;
	std::mutex m_mutex;
	std::vector<std::thread> m_served;
};

/** The script: with the bounds lowered (4 MB an answer, 8 MB all answers, 4 MB
 * a download), first a 3 MB answer of NUL bytes and a small one, then ten
 * endless answers and a gzip bomb at once, then an endless download into a
 * file; each callback logs what it got, and the last phase's end is marked. */
std::string AnswersScript(int port)
{
	return R"LUA(
local base = "http://127.0.0.1:)LUA" + std::to_string(port) + R"LUA("
local function report(name)
    return "log(string.format('url test: " .. name .. " code %d data %d\\n', msg.code, #(msg.data or ''))) answered = (answered or 0) + 1"
end
QEL.this(function()
    if not phase then
        phase = 0
        log("url test: ready\n")
    elseif phase == 0 then
        phase = 1
        answered = 0
        local a = QEL.GetAttributeObject()
        a:SetField("MaxHttpResponseBytes", 4194304)
        a:SetField("MaxHttpResponseTotal", 8388608)
        a:SetField("MaxDownloadBytes", 4194304)
        QEL.AppendURLRequest(base .. "/nul/3145728", report("nul"))
        QEL.AppendURLRequest(base .. "/small", report("small"))
    elseif phase == 1 and answered == 2 then
        phase = 2
        for i = 1, 10 do QEL.AppendURLRequest(base .. "/endless/" .. i, report("endless")) end
        QEL.AppendURLRequest(base .. "/gzip", report("gzip"))
    elseif phase == 2 and answered == 13 then
        phase = 3
        log("url test: answered\n")
        QEL.AsyncDownload(base .. "/endless/file", "dl/endless.bin", [[if msg.DownloadState ~= "" then
            log(string.format("url test: download %s code %d size %s %s\n", msg.DownloadState, msg.code, tostring(msg.totalFileSize), tostring(msg.currentFileSize)))
            KelmGlobal.Exit(0)
        end]])
    end
end)
)LUA";
}
} // namespace

TEST(QELUrlAnswersProgram, AnswersAndDownloadsStayWithinTheirBounds)
{
	AnswerServer server;
	ASSERT_GT(server.Port(), 0);
	App app(AnswersScript(server.Port()));
	KelmTest::ChildProcess kelm(KELM_PROGRAM, app.Dir(), app.Args(), MemoryMeasuringEnvironment());
	ASSERT_TRUE(WaitFor([&] { return app.Log().find("url test: ready\n") != std::string::npos || kelm.Poll() >= 0; }, 60)) << app.Log();
	const long before = StatusKB(kelm.Pid(), "VmRSS");
	ASSERT_TRUE(WaitFor([&] { return app.Log().find("url test: answered\n") != std::string::npos || kelm.Poll() >= 0; }, 120)) << app.Log();
	const long peak = StatusKB(kelm.Pid(), "VmHWM");
	std::printf("ten endless answers and a gzip bomb: the engine grew from %ld kB to %ld kB\n", before, peak);
	EXPECT_EQ(kelm.WaitForExit(60), 0) << app.Log();
	const std::string log = app.Log();
	// A 3 MB answer of NUL bytes fits one answer's bound, but its message
	// (12 MB quoted, and its copy) does not fit the bound of all answers.
	EXPECT_NE(log.find("url test: nul code 27 data 0\n"), std::string::npos) << log;
	EXPECT_NE(log.find("url test: small code 0 data 5\n"), std::string::npos) << log;
	// each endless answer ends at one answer's bound (63) or at all answers' (27), without a body
	EXPECT_EQ(CountOf(log, "url test: endless code 63 data 0\n") + CountOf(log, "url test: endless code 27 data 0\n"), 10) << log;
	EXPECT_NE(log.find("url test: gzip code 63 data 0\n"), std::string::npos) << log;
	EXPECT_NE(log.find("warning: HTTP response of http://127.0.0.1:" + std::to_string(server.Port()) + "/endless/"), std::string::npos);
	// the download stops at its bound and leaves no file; its sizes are what arrived
	const std::size_t at = log.find("url test: download terminated code 63 size ");
	ASSERT_NE(at, std::string::npos) << log;
	long long total = -1, current = -1;
	std::sscanf(log.c_str() + at, "url test: download terminated code 63 size %lld %lld", &total, &current);
	EXPECT_GE(total, 0);
	EXPECT_LE(total, 4 << 20);
	EXPECT_EQ(total, current);
	EXPECT_FALSE(std::filesystem::exists(app.WritableDir() + "/dl/endless.bin"));
	if (kMemoryMeasurable)
	{
		// the bound of all answers and a little for the transfers' own buffers
		EXPECT_LT(peak - before, 16L * 1024) << "the engine grew from " << before << " kB to " << peak << " kB";
	}
}
