/*
 * Drives the serial port code through two linked pseudo terminals made by socat: the port opens
 * end a while the test reads and writes end b directly. Messages meant for scripts go to a
 * recording bridge, where the tests inspect them. Incoming data and faults arrive in their own
 * time, so they are awaited by polling, while replies to commands are checked as soon as the
 * command returns. The tests need socat on the search path.
 */
#include "io/watch/SerialPort.h"

#include "io/watch/ScriptBridge.h"
#include "io/watch/SerialPortActivation.h"
#include "util/Logger.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <mutex>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace KelmEngine;
namespace fs = std::filesystem;

namespace
{
// Records what would reach the script runtime.
class RecordingBridge : public IScriptMessageBridge
{
public:
	// Takes the lock because the test may poll Posted while the port is still delivering.
	void PostToMainState(const std::string& file, const std::string& text) override
	{
		std::lock_guard<std::mutex> g(m);
		posted.emplace_back(file, text);
	}
	int ActivateInMainState(const std::string& file, const std::string& text) override
	{
		std::lock_guard<std::mutex> g(m);
		activated.emplace_back(file, text);
		return 0;
	}
	// Returns a copy made under the lock, so callers can walk it while more messages arrive.
	std::vector<std::pair<std::string, std::string>> Posted()
	{
		std::lock_guard<std::mutex> g(m);
		return posted;
	}
	std::mutex m;
	// The tests read `activated` directly, without the lock, and so rely on activation finishing
	// within the request call that causes it.
	std::vector<std::pair<std::string, std::string>> posted, activated;
};

// A parsed request as the runtime would hand it over.
class MapRequest : public ISerialPortRequest
{
public:
	std::map<std::string, std::string> strings;
	std::map<std::string, double> numbers;
	// A key that was not set reads as an empty string, and the lookup also inserts it, so it then
	// shows up in MakeErrorReply.
	std::string GetString(const char* key) override { return strings[key]; }
	double GetNumber(const char* key) override { return numbers[key]; }
	// Lists the fields in key order after the error mark: a request with only cmd "open" gives
	// msg={error=true,cmd="open",}. Values are not escaped.
	std::string MakeErrorReply() override
	{
		std::string s = "msg={error=true,";
		for (const auto& kv : strings)
			s += kv.first + "=\"" + kv.second + "\",";
		return s + "}";
	}
};

// Polls every ten milliseconds and looks once more after the time is up, so the condition is
// tested at least once even with a wait of zero.
template <class Pred>
bool WaitFor(Pred p, int ms = 3000)
{
	const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
	while (std::chrono::steady_clock::now() < until)
	{
		if (p())
			return true;
		std::this_thread::sleep_for(std::chrono::milliseconds(10));
	}
	return p();
}

// Two connected pseudo terminals made by socat.
class SerialPortTest : public ::testing::Test
{
protected:
	void SetUp() override
	{
		const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
		m_dir = "/tmp/kelm_ioserial_" + std::to_string(getpid()) + "_" + info->name();
		fs::remove_all(m_dir);
		fs::create_directories(m_dir);
		m_a = m_dir + "/a";
		m_b = m_dir + "/b";
		StartSocat();
		// Reached even when socat did not start, because an ASSERT inside StartSocat leaves only
		// that method. GoogleTest then skips the test body but still calls TearDown.
		SetScriptMessageBridge(&m_bridge);
	}
	void TearDown() override
	{
		// The bridge is a member of this fixture, so it is unhooked before the fixture is
		// destroyed.
		SetScriptMessageBridge(nullptr);
		if (m_fdB >= 0)
			::close(m_fdB);
		StopSocat();
		fs::remove_all(m_dir);
	}

	void StartSocat()
	{
		m_socat = fork();
		if (m_socat == 0)
		{
			// Raw mode without echo keeps the terminal from altering bytes or sending them back.
			// The link gives the end a fixed path, as the system picks the device name.
			const std::string a = "pty,raw,echo=0,link=" + m_a;
			const std::string b = "pty,raw,echo=0,link=" + m_b;
			execlp("socat", "socat", a.c_str(), b.c_str(), static_cast<char*>(nullptr));
			// Reached only if socat could not be started. _exit ends the child without running the
			// exit handlers it inherited from the test program.
			_exit(127);
		}
		ASSERT_GT(m_socat, 0);
		// The paths are links and exists follows them, so this holds only once both devices are
		// there.
		ASSERT_TRUE(WaitFor([&] { return fs::exists(m_a) && fs::exists(m_b); })) << "socat did not start";
	}
	void StopSocat()
	{
		// Lets TearDown call this again after a test has stopped socat itself. It also matters
		// after a failed fork: kill with -1 would signal every process this user may signal.
		if (m_socat > 0)
		{
			kill(m_socat, SIGTERM);
			// Waiting reaps the child, so it has really ended when this returns.
			waitpid(m_socat, nullptr, 0);
			m_socat = -1;
		}
	}

	int OpenB()
	{
		// Non-blocking, so that a read without data returns at once and ReadB can keep its time
		// limit. O_NOCTTY stops the device from becoming the controlling terminal.
		m_fdB = ::open(m_b.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
		termios t{};
		tcgetattr(m_fdB, &t);
		cfmakeraw(&t);
		tcsetattr(m_fdB, TCSANOW, &t);
		return m_fdB;
	}
	// Collects pieces until at least `want` bytes are there. When time runs out it returns what
	// came, so the caller's comparison shows the partial text.
	std::string ReadB(size_t want)
	{
		std::string got;
		WaitFor([&] {
			char buf[256];
			const ssize_t n = ::read(m_fdB, buf, sizeof(buf));
			if (n > 0)
				got.append(buf, static_cast<size_t>(n));
			return got.size() >= want;
		});
		return got;
	}

	std::string m_dir, m_a, m_b;
	pid_t m_socat = -1;
	int m_fdB = -1;
	RecordingBridge m_bridge;
};
}

TEST_F(SerialPortTest, ReadsChunksWholeAndWritesInOrder)
{
	ASSERT_GE(OpenB(), 0);
	SerialPort port;
	port.close(); // never opened: nothing happens
	std::mutex m;
	std::string received;
	port.setReadCallback([&](const char* data, size_t n) {
		std::lock_guard<std::mutex> g(m);
		received.append(data, n);
	});
	port.setCallback(std::string("script/serial_cb.lua"));
	port.open(m_a, 9600);
	ASSERT_TRUE(port.isOpen());
	EXPECT_FALSE(port.errorStatus());

	// The length is given because the text contains a zero byte, at which a plain C string would
	// end after "ab".
	const std::string payload("ab\0cd\"\n", 7);
	ASSERT_EQ(::write(m_fdB, payload.data(), payload.size()), 7);
	// The bytes may come in several pieces, so the wait is for the total.
	ASSERT_TRUE(WaitFor([&] {
		std::lock_guard<std::mutex> g(m);
		return received.size() >= 7;
	}));
	EXPECT_EQ(received, payload);
	ASSERT_TRUE(WaitFor([&] { return !m_bridge.Posted().empty(); }));
	const auto posted = m_bridge.Posted();
	EXPECT_EQ(posted[0].first, "script/serial_cb.lua");
	EXPECT_NE(posted[0].second.find("filename=\"" + m_a + "\""), std::string::npos);
	// In the script message the zero byte has to appear as a backslash and 000, and the quote and
	// line break as escapes too, so the text stays one string literal.
	EXPECT_NE(posted[0].second.find("\\000"), std::string::npos);
	EXPECT_NE(posted[0].second.find("\\\"\\n"), std::string::npos);

	port.writeString("one");
	port.writeString("two");
	port.writeString("three");
	// 3 + 3 + 5 = 11 bytes, in the order of the calls.
	EXPECT_EQ(ReadB(11), "onetwothree");

	// Opening again closes first and opens with the new settings.
	port.open(m_a, 115200);
	EXPECT_TRUE(port.isOpen());
	port.close();
	EXPECT_FALSE(port.isOpen());
	port.writeString("dropped");
}

TEST_F(SerialPortTest, FaultClosesThePortAndTellsTheScript)
{
	SerialPort port;
	port.setCallback(std::string("cb.lua"));
	port.open(m_a, 115200);
	ASSERT_TRUE(port.isOpen());
	// Ending socat takes away the other end of the terminal, which the port has to notice by
	// itself.
	StopSocat();
	ASSERT_TRUE(WaitFor([&] { return !port.isOpen(); }));
	EXPECT_TRUE(port.errorStatus());
	// Searches all messages, since the error need not be the first one posted.
	ASSERT_TRUE(WaitFor([&] {
		for (const auto& p : m_bridge.Posted())
			if (p.second.find("error=true") != std::string::npos)
				return true;
		return false;
	}));
	port.writeString("after fault"); // dropped, never queued
	EXPECT_NO_THROW(port.close());
}

TEST_F(SerialPortTest, ActivationCommands)
{
	ASSERT_GE(OpenB(), 0);
	MapRequest open;
	open.strings = {{"cmd", "open"}, {"filename", m_a}, {"callback", "cb.lua"}};
	// Script numbers may have a fraction; the port still has to open.
	open.numbers = {{"baud_rate", 9600.7}};
	ProcessSerialPortRequest(open);
	SerialPort* port = Serial::GetSingleton().GetSerialPort(m_a);
	ASSERT_NE(port, nullptr);
	EXPECT_TRUE(port->isOpen());
	// A successful open sends the callback nothing.
	EXPECT_TRUE(m_bridge.activated.empty());

	MapRequest send;
	send.strings = {{"cmd", "send"}, {"filename", m_a}, {"data", "hello"}};
	ProcessSerialPortRequest(send);
	EXPECT_EQ(ReadB(5), "hello");
	// Sending empty data has no visible result; the request just has to return.
	send.strings["data"] = "";
	ProcessSerialPortRequest(send);

	// Command names are case sensitive: "Open" is ignored and creates no port, which also leaves
	// the path unused for the failing open below.
	MapRequest wrongCase;
	wrongCase.strings = {{"cmd", "Open"}, {"filename", m_dir + "/none"}, {"callback", "cb.lua"}};
	ProcessSerialPortRequest(wrongCase);
	EXPECT_EQ(Serial::GetSingleton().GetSerialPort(m_dir + "/none"), nullptr);

	MapRequest missing;
	missing.strings = {{"cmd", "open"}, {"filename", m_dir + "/none"}, {"callback", "cb.lua"}};
	ProcessSerialPortRequest(missing);
	ASSERT_EQ(m_bridge.activated.size(), 1u);
	EXPECT_EQ(m_bridge.activated[0].first, "cb.lua");
	EXPECT_NE(m_bridge.activated[0].second.find("error=true"), std::string::npos);
	// A failed open still leaves a port registered under its name, closed, until a close command
	// removes it.
	ASSERT_NE(Serial::GetSingleton().GetSerialPort(m_dir + "/none"), nullptr);
	EXPECT_FALSE(Serial::GetSingleton().GetSerialPort(m_dir + "/none")->isOpen());

	MapRequest list;
	list.strings = {{"cmd", "GetPortNames"}};
	ProcessSerialPortRequest(list);
	// Without a callback there is nobody to answer, so the count stays at one.
	EXPECT_EQ(m_bridge.activated.size(), 1u);
	list.strings["callback"] = "ports.lua";
	ProcessSerialPortRequest(list);
	ASSERT_EQ(m_bridge.activated.size(), 2u);
	// Only the start is compared, because the ports listed depend on the machine.
	EXPECT_EQ(m_bridge.activated[1].second.rfind("msg={", 0), 0u);

	// Closing has to work for an open port, one that failed to open and a name never used. It also
	// empties the shared registry of this test's ports.
	for (const std::string& name : {m_a, m_dir + "/none", std::string("never opened")})
	{
		MapRequest close;
		close.strings = {{"cmd", "close"}, {"filename", name}};
		ProcessSerialPortRequest(close);
		EXPECT_EQ(Serial::GetSingleton().GetSerialPort(name), nullptr);
	}
	EXPECT_EQ(MakeSerialPortListText({}), "msg={}");
	// Each name is followed by a comma, the last one included, which a Lua table allows.
	EXPECT_EQ(MakeSerialPortListText({"/dev/ttyS0", "/dev/ttyUSB0"}), "msg={\"/dev/ttyS0\",\"/dev/ttyUSB0\",}");
}
