/*
 * Tests how the network functions of the QEL table turn loosely typed Lua options into native
 * calls. The fixture registers RecordingPeers after the script state is set up and removes it
 * before that state is torn down. Peer calls are judged by the text it recorded, and the
 * compression key by reading the codec's key buffer.
 */
#include "ScriptApiTestState.h"

#include "KelmScriptBindings/KelmScriptingNetwork.h"
#include "qel/runtime/QELCodec.h"

#include <gmock/gmock.h>

#include <arpa/inet.h>

using namespace ScriptApiTest;
using ::testing::HasSubstr;

namespace
{
class RecordingPeers : public KelmScripting::IScriptNetworkPeers
{
public:
	bool AddTCPAddress(const std::string& host, const std::string& port, const std::string& nid) override
	{
		last = "tcp " + host + " " + port + " " + nid;
		// False for a nid seen before, which lets the tests see this return value reach the
		// script.
		return known.insert(nid).second;
	}
	bool AddUDPAddress(uint32_t address, uint16_t port, const std::string& nid) override
	{
		char text[INET_ADDRSTRLEN] = {};
		in_addr a{};
		// Address and port arrive in network byte order: the address is stored as it is and the
		// port is converted for printing.
		a.s_addr = address;
		inet_ntop(AF_INET, &a, text, sizeof text);
		last = std::string("udp ") + text + " " + std::to_string(ntohs(port)) + " " + nid;
		return true;
	}
	std::string last;
	std::set<std::string> known;
};

class NetworkEntriesTest : public ScriptTest
{
protected:
	void SetUp() override
	{
		ScriptTest::SetUp();
		KelmScripting::SetScriptNetworkPeers(&peers);
	}
	void TearDown() override
	{
		KelmScripting::SetScriptNetworkPeers(nullptr);
		ScriptTest::TearDown();
	}
	RecordingPeers peers;
};

TEST_F(NetworkEntriesTest, PeerAddressesTakeTypedOptions)
{
	EXPECT_TRUE(Get<bool>("QEL.AddQELRuntimeAddress({})"));
	EXPECT_EQ("tcp 127.0.0.1 60001 localhost", peers.last);
	// The default nid 'localhost' was added by the first call, so the same options now answer
	// false.
	EXPECT_FALSE(Get<bool>("QEL.AddQELRuntimeAddress({})"));
	// The port counts only as text: the number 8099 is ignored and 60001 is used, while '8100'
	// below is accepted. In the same way isUDP must be a real boolean, so 'true' still means TCP.
	EXPECT_TRUE(Get<bool>("QEL.AddQELRuntimeAddress({port = 8099, nid = 'peer'})"));
	EXPECT_EQ("tcp 127.0.0.1 60001 peer", peers.last);
	EXPECT_TRUE(Get<bool>("QEL.AddQELRuntimeAddress({isUDP = 'true', nid = 'p2'})"));
	EXPECT_EQ("tcp 127.0.0.1 60001 p2", peers.last);
	EXPECT_TRUE(Get<bool>("QEL.AddQELRuntimeAddress({host = '10.0.0.2', port = '8100', isUDP = true, nid = 'u'})"));
	EXPECT_EQ("udp 10.0.0.2 8100 u", peers.last);
	EXPECT_THAT(Run("QEL.AddQELRuntimeAddress({host = 'localhost', isUDP = true})"), HasSubstr("dotted IPv4"));
	EXPECT_FALSE(Get<bool>("QEL.AddQELRuntimeAddress('x')"));
}

TEST_F(NetworkEntriesTest, CompressionKeyIsBoundedToTheKeyText)
{
	ASSERT_EQ("", Run("QEL.SetCompressionKey({key = 'abcdefgh', size = 8, UsePlainTextEncoding = 1})"));
	const unsigned char* key = QEL::QELCodec::GetKeyBuffer();
	EXPECT_EQ('a', key[0]);
	EXPECT_EQ('h', key[7]);
	EXPECT_EQ(0, key[8]);
	// Without a key the buffer is left as it was.
	ASSERT_EQ("", Run("QEL.SetCompressionKey({size = 8})"));
	EXPECT_EQ('a', QEL::QELCodec::GetKeyBuffer()[0]);
	// a size beyond the text copies only the text
	ASSERT_EQ("", Run("QEL.SetCompressionKey({key = 'xy', size = 500})"));
	EXPECT_EQ('x', QEL::QELCodec::GetKeyBuffer()[0]);
	// Byte 2 held 'c' from the first key, so a zero here shows that a new key also clears what the
	// old one left.
	EXPECT_EQ(0, QEL::QELCodec::GetKeyBuffer()[2]);
	// With a key but no size nothing is copied, yet the old key is cleared, so the buffer starts
	// with zero.
	ASSERT_EQ("", Run("QEL.SetCompressionKey({key = 'xy'})"));
	EXPECT_EQ(0, QEL::QELCodec::GetKeyBuffer()[0]);
	EXPECT_THAT(Run("QEL.SetCompressionKey({key = 5})"), HasSubstr("key must be a string"));
}

TEST_F(NetworkEntriesTest, SmallEntriesWithoutANetworkLayer)
{
	// With no network behind them, the queries answer -1 or empty text, and the commands below
	// must run without raising an error.
	EXPECT_EQ(-1, Get<int>("QEL.Ping('127.0.0.1', '1', 10, false)"));
	EXPECT_EQ("", Get<std::string>("QEL.GetIP('nobody')"));
	EXPECT_EQ("", Get<std::string>("QEL.GetSourceName()"));
	ASSERT_EQ("", Run("QEL.reject('peer'); QEL.reject({nid = 'peer', reason = 5}); QEL.accept(nil, 'x')"
					  "QEL.RegisterWSCallBack('ws', 'a.lua;'); QEL.UnregisterWSCallBack('')"
					  "QEL.EnableNetWork(true, 'a', 'b'); KelmNetwork.SetNerveCenterAddress('x')"));
}
} // namespace
