#include "qel/runtime/QELRuntime.h"

#include "LogCapture.h"
#include "qel/runtime/IQELNetworkServices.h"
#include "qel/runtime/QELCodec.h"
#include "core/AttributeClass.h"
#include "core/AttributeField.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace QEL;
using namespace QELTest;

namespace
{
/** The networking layer, played by the test. */
class FakeNet : public IQELNetworkServices
{
public:
	int GetSetting(QELNetSetting which) override { return settings[which]; }
	void SetSetting(QELNetSetting which, int value) override
	{
		settings[which] = value;
		if (which == QELNet_UDPHostPort)
			settings[QELNet_UDPHostPort] = value;
	}
	std::string GetText(QELNetText which) override { return which == QELNet_HostIP ? "10.0.0.1" : "x"; }
	void StartServer(const char* host, const char* port) override { started = std::string(host) + ":" + port; }
	void StopServer() override { started.clear(); }
	void StartUDPServer(const char*, unsigned short port) override
	{
		settings[QELNet_UDPHostPort] = port;
		settings[QELNet_IsUDPServerStarted] = 1;
	}
	void StopUDPServer() override { settings[QELNet_IsUDPServerStarted] = 0; }
	int Ping(const char*, const char*, int) override { return 5; }
	void AddPublicFile(const std::string& f, int id) override { publicFiles += f + "#" + std::to_string(id) + ";"; }
	void ClearPublicFiles() override { publicFiles.clear(); }
	std::string GetRemoteIP(const char* nid) override { return std::string(nid) == "long" ? std::string(300, '1') : "1.2.3.4"; }
	void Accept(const char*, const char*) override {}
	void Reject(const char*, int) override {}
	void SetProtocol(const char*, int) override {}
	bool AppendURLRequest(CURLRequestTask*, const char*) override { return true; }
	bool ChangeRequestPoolSize(const char*, int) override { return true; }
	bool AsyncDownload(const char*, const char*, const char*) override { return false; }
	void ProcessFrame() override { ++frames; }
	void Shutdown() override { shutdowns++; }

	int settings[QELNet_SettingCount] = {};
	std::string started, publicFiles;
	int frames = 0, shutdowns = 0;
};

template <class T> T Field(CQELRuntime& rt, const char* name)
{
	T value{};
	KelmEngine::CAttributeField* f = rt.GetAttributeClass()->GetField(name);
	EXPECT_NE(nullptr, f) << name;
	if (f)
		f->Get(&rt, &value);
	return value;
}

TEST(RuntimeNetwork, FreshRuntimeReportsServerDefaults)
{
	CQELRuntime rt;
	EXPECT_STREQ("127.0.0.1", Field<const char*>(rt, "HostIP"));
	EXPECT_STREQ("60001", Field<const char*>(rt, "HostPort"));
	EXPECT_FALSE(Field<bool>(rt, "IsServerStarted"));
	EXPECT_EQ(8099, Field<int>(rt, "UDPHostPort"));
	EXPECT_EQ(-1, Field<int>(rt, "CompressionLevel"));
	EXPECT_EQ(204800, Field<int>(rt, "CompressionThreshold"));
	EXPECT_TRUE(Field<bool>(rt, "IdleTimeout"));
	EXPECT_EQ(120000, Field<int>(rt, "IdleTimeoutPeriod"));
	EXPECT_EQ(1000, Field<int>(rt, "MaxPendingConnections"));
	EXPECT_TRUE(Field<bool>(rt, "EnableAnsiMode"));
	EXPECT_EQ(1, Field<int>(rt, "LogLevel"));
	EXPECT_EQ(34, rt.GetAttributeClassID());
}

TEST(RuntimeNetwork, SettingsAndEntryPointsReachTheNetworkingLayer)
{
	LogCapture log;
	CQELRuntime rt;
	FakeNet net;
	rt.SetNetworkServices(&net);
	rt.GetAttributeClass()->GetField("EnableUDPServer")->Set<int>(&rt, 8100);
	EXPECT_TRUE(Field<bool>(rt, "IsUDPServerStarted"));
	EXPECT_EQ(8100, Field<int>(rt, "UDPHostPort"));
	rt.GetAttributeClass()->GetField("DisableUDPServer")->Call(&rt);
	EXPECT_FALSE(Field<bool>(rt, "IsUDPServerStarted"));
	rt.GetAttributeClass()->GetField("CompressionLevel")->Set<int>(&rt, 6);
	EXPECT_EQ(6, net.settings[QELNet_CompressionLevel]);
	rt.SetUseCompression(true, false);
	EXPECT_EQ(1, net.settings[QELNet_UseCompressionIncoming]);
	EXPECT_EQ(0, net.settings[QELNet_UseCompressionOutgoing]);
	EXPECT_STREQ("10.0.0.1", rt.GetHostIP());
	rt.QEL_StartNetServer("0.0.0.0", "60002");
	EXPECT_EQ("0.0.0.0:60002", net.started);
	rt.AddPublicFile("a.lua", 3);
	rt.QEL_AddPublicFile("b.lua", 4);
	EXPECT_EQ("a.lua#3;b.lua#4;", net.publicFiles);
	rt.ClearPublicFiles();
	EXPECT_EQ("", net.publicFiles);
	char buffer[256] = "untouched";
	rt.GetIP("long", buffer);
	EXPECT_STREQ("untouched", buffer);
	rt.GetIP("p", buffer);
	EXPECT_STREQ("1.2.3.4", buffer);
	rt.Run();
	EXPECT_EQ(1, net.frames);
	rt.AsyncDownload("http://a/b", "b", "cb.lua", nullptr);
	EXPECT_TRUE(log.Contains("QEL.AsyncDownload Failed:http://a/b\n"));
	rt.Cleanup();
	EXPECT_EQ(1, net.shutdowns);
	EXPECT_EQ(nullptr, rt.GetNetworkServices());
}

TEST(RuntimeNetwork, PingAndObsoleteCalls)
{
	LogCapture log;
	EXPECT_EQ(-1, CQELRuntime::QEL_Ping("127.0.0.1", "60001", 1000, false));
	CQELRuntime rt;
	EXPECT_EQ(1, rt.Download("u", "f", "c", "d"));
	EXPECT_TRUE(log.Contains("obsoleted call to QEL.lDownload: we used UrlLoader now\n"));
}

TEST(RuntimeNetwork, ChannelTable)
{
	CQELRuntime rt;
	int p = -7, t = -7;
	rt.QEL_GetChannelProperty(0, &p, &t);
	EXPECT_EQ(-7, p); // empty table: nothing written
	rt.QEL_ResetChannelProperties();
	const struct { int index, priority, transport; } cases[] = {{0, 2, 3}, {1, 2, 1}, {2, 2, 3}, {3, 1, 3}, {14, 2, 2}, {15, 2, 4}};
	for (const auto& c : cases)
	{
		rt.QEL_GetChannelProperty(c.index, &p, &t);
		EXPECT_EQ(c.priority, p) << c.index;
		EXPECT_EQ(c.transport, t) << c.index;
	}
	rt.QEL_SetChannelProperty(5, 9, 9);
	rt.QEL_SetChannelProperty(1, 9, 9);
	rt.QEL_SetChannelProperty(16, 9, 9); // out of range
	rt.QEL_ResetChannelProperties();
	rt.QEL_GetChannelProperty(5, &p, &t);
	EXPECT_EQ(9, p);
	rt.QEL_GetChannelProperty(1, &p, &t);
	EXPECT_EQ(1, t);
	p = -7;
	rt.QEL_GetChannelProperty(16, &p, &t);
	EXPECT_EQ(-7, p);
	rt.QEL_SetDefaultChannel(4);
	EXPECT_EQ(4, rt.QEL_GetDefaultChannel());
}

TEST(RuntimeNetwork, CompressionKeyModes)
{
	CQELRuntime rt;
	unsigned char before[64];
	std::memcpy(before, QELCodec::GetKeyBuffer(), 64);
	rt.SetCompressionKey(nullptr, 0, 2);
	for (int i = 0; i < 64; ++i)
		EXPECT_EQ(before[i] | 0x80, QELCodec::GetKeyBuffer()[i]);
	rt.SetCompressionKey(nullptr, 0, 1);
	for (int i = 0; i < 64; ++i)
		EXPECT_EQ(before[i] & 0x7F, QELCodec::GetKeyBuffer()[i]);
	QELCodec::SetGenericKey((const char*)before, 64);
}
} // namespace
