// URL requests through the asynchronous loader against a server this test
// starts on 127.0.0.1 (and an HTTPS one with a self-signed certificate).
#include "assets/AssetEntity.h"
#include "assets/TextureEntity.h"
#include "assets/loader/AsyncLoader.h"
#include "assets/loader/UrlRequest.h"
#include "qel/net/QELNetClient.h"
#include "qel/net/QELNetCommon.h"
#include "qel/runtime/QELObjectProxy.h"
#include "util/PathServices.h"

#include "tests/assets/AssetTestHelpers.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <future>
#include <memory>
#include <signal.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace KelmEngine;

namespace
{
using KelmAssetTests::UrlTestPeer;
using KelmAssetTests::UrlServerScript;

// Snapshot of a finished request, taken inside the callback so that the test never reads the
// processor itself afterwards.
struct Outcome
{
	// Stays -1 when Run gives up waiting. The rows expect results of 0 or more, so a request that
	// never reports back fails their comparison.
	int code = -1;
	long rcode = -1;
	std::string body, headers, message;
};

// Carries the promise through the loader as the request's user data. Capture casts back to this
// type, so a request that uses Capture must be given a Waiter.
struct Waiter : CUrlProcessorUserData
{
	std::promise<Outcome> done;
};

// Copies everything the tests compare and only then fulfils the promise: set_value wakes the
// waiting test, which may go on at once.
uint32_t Capture(int result, CUrlProcessor* p, CUrlProcessorUserData* data)
{
	Outcome o;
	o.code = result;
	o.rcode = p->GetResponseCode();
	// Copied by iterator range, so zero bytes in a body survive and no terminator is needed.
	o.body.assign(p->GetData().begin(), p->GetData().end());
	o.headers.assign(p->GetHeaders().begin(), p->GetHeaders().end());
	o.message = p->BuildResultMessage();
	static_cast<Waiter*>(data)->done.set_value(o);
	return 0;
}

// One transfer: the path picks what the server does, the other fields say what is set on the
// request and what must come back.
struct Row
{
	const char* name;
	const char* path;
	bool https;
	// "CURLOPT_CAINFO" receives the path of the test certificate; another key receives the number
	// 2 and brings a low-speed limit with it.
	const char* option;      // an option key set on the request, or null
	int code;                // libcurl's result
	long rcode;
	const char* body;        // expected body, or null when not checked
	const char* inHeaders;   // text that must be in "header", or null
	bool toFile;
	// Read only when toFile is set. Such rows must give both this and body, because both are then
	// used as strings without a null check.
	const char* downloadState;
};

class UrlRequestTest : public ::testing::TestWithParam<Row>
{
protected:
	// Both servers and the loader are shared by the whole suite. The certificate must exist before
	// the HTTPS server is given its paths.
	static void SetUpTestSuite()
	{
		// The process id keeps test processes that run side by side out of each other's directory.
		s_dir = "/tmp/kelm_url_test_" + std::to_string(getpid());
		// The alternative name holds the IP address the requests connect to, so the host check can
		// pass once the certificate is accepted as its own CA. The key is written without a
		// passphrase, since nobody is there to type one.
		const std::string cmd = "mkdir -p " + s_dir + " && openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=127.0.0.1 " +
			"-addext subjectAltName=IP:127.0.0.1 -keyout " + s_dir + "/key.pem -out " + s_dir + "/cert.pem >/dev/null 2>&1";
		ASSERT_EQ(0, std::system(cmd.c_str()));
		s_http = new UrlTestPeer(UrlServerScript());
		s_https = new UrlTestPeer(UrlServerScript(), s_dir + "/cert.pem " + s_dir + "/key.pem");
		CAsyncLoader::GetSingleton().Start(2);
	}
	// The loader stops first, so no worker is in the middle of a transfer when the servers go
	// away.
	static void TearDownTestSuite()
	{
		CAsyncLoader::GetSingleton().Stop();
		delete s_http;
		delete s_https;
		std::system(("rm -rf " + s_dir).c_str());
	}

	/** Queues the request on the web queue and waits for its native callback. */
	static Outcome Run(CUrlProcessor* p, int seconds = 30)
	{
		// Lives on the heap because a callback that comes after the timeout below must still find
		// its promise.
		auto* waiter = new Waiter();
		// Taken before the request is queued: the callback may run before AddWorkItem even
		// returns.
		std::future<Outcome> f = waiter->done.get_future();
		p->SetCallBack(&Capture, waiter, true);
		EXPECT_EQ(0, CAsyncLoader::GetSingleton().AddWorkItem(new CUrlLoader(p->GetUrl()), p, nullptr, nullptr, 2));
		if (f.wait_for(std::chrono::seconds(seconds)) != std::future_status::ready)
			return Outcome();
		return f.get();
	}
	static std::string Url(const Row& r)
	{
		return std::string(r.https ? "https" : "http") + "://127.0.0.1:" + std::to_string((r.https ? s_https : s_http)->Port()) + r.path;
	}

	static std::string s_dir;
	static UrlTestPeer* s_http;
	static UrlTestPeer* s_https;
};
std::string UrlRequestTest::s_dir;
UrlTestPeer* UrlRequestTest::s_http = nullptr;
UrlTestPeer* UrlRequestTest::s_https = nullptr;

// Runs one row, then a plain request through the same loader, so a failure that leaves a worker
// unusable shows up in the row that caused it.
TEST_P(UrlRequestTest, Transfer)
{
	const Row& r = GetParam();
	ASSERT_GT(s_http->Port(), 0);
	auto* p = new CUrlProcessor(Url(r), "");
	// Compared as a string, since comparing the bare pointers would not compare the text. For the
	// slow row the other branch asks for at least 30 bytes a second over 2 seconds; 1 byte a
	// second misses that, and libcurl ends with 28.
	if (r.option && std::string(r.option) == "CURLOPT_CAINFO")
		(*p->GetOptions())["CURLOPT_CAINFO"] = (s_dir + "/cert.pem").c_str();
	else if (r.option)
	{
		(*p->GetOptions())[r.option] = 2;
		(*p->GetOptions())["CURLOPT_LOW_SPEED_LIMIT"] = 30;
	}
	// Row names are unique, so no row reads a file that another one wrote.
	const std::string file = s_dir + "/" + r.name + ".bin";
	if (r.toFile)
		p->SetSaveToFile(file.c_str());
	const Outcome o = Run(p);
	EXPECT_EQ(r.code, o.code);
	EXPECT_EQ(r.rcode, o.rcode);
	if (r.body && !r.toFile)
	{
		EXPECT_EQ(r.body, o.body);
	}
	if (r.inHeaders)
	{
		EXPECT_NE(std::string::npos, o.headers.find(r.inHeaders)) << o.headers;
	}
	if (r.toFile)
	{
		// The state is looked up in the message text. For file_missing it is "terminated" although
		// libcurl reports 0, and the body of the 404 is still expected in the file.
		EXPECT_NE(std::string::npos, o.message.find(std::string("DownloadState=\"") + r.downloadState + "\"")) << o.message;
		std::ifstream in(file);
		std::stringstream got;
		got << in.rdbuf();
		EXPECT_EQ(r.body, got.str());
	}
	// the worker serves the next request after any failure
	auto* next = new CUrlProcessor("http://127.0.0.1:" + std::to_string(s_http->Port()) + "/ok", "");
	const Outcome after = Run(next);
	EXPECT_EQ(0, after.code);
	EXPECT_EQ("hello body", after.body);
}

// The nonzero results are libcurl's own: 1 unsupported protocol, 18 partial file, 28 timed out, 47
// too many redirects, 60 certificate not accepted. Where a redirect fails, the 302 remains as
// response code; self_signed has 0 because the handshake fails before any HTTP response.
INSTANTIATE_TEST_SUITE_P(Rows, UrlRequestTest,
	::testing::Values(
		Row{"ok", "/ok", false, nullptr, 0, 200, "hello body", "HTTP/1.1 200", false, nullptr},
		Row{"missing", "/missing", false, nullptr, 0, 404, "not here", nullptr, false, nullptr},
		// a body cut short of its Content-Length
		Row{"short", "/short", false, nullptr, 18, 200, nullptr, nullptr, false, nullptr},
		// one byte a second: below the low-speed limit for 2 seconds
		Row{"slow", "/slow", false, "CURLOPT_LOW_SPEED_TIME", 28, 200, nullptr, nullptr, false, nullptr},
		// both responses of a redirect reach "header"
		Row{"redirect", "/redirect", false, nullptr, 0, 200, "hello body", "302", false, nullptr},
		Row{"to_file_scheme", "/tofile", false, nullptr, 1, 302, nullptr, nullptr, false, nullptr},
		Row{"loop", "/loop", false, nullptr, 47, 302, nullptr, nullptr, false, nullptr},
		Row{"self_signed", "/ok", true, nullptr, 60, 0, nullptr, nullptr, false, nullptr},
		Row{"own_ca", "/ok", true, "CURLOPT_CAINFO", 0, 200, "hello body", nullptr, false, nullptr},
		Row{"file_ok", "/ok", false, nullptr, 0, 200, "hello body", nullptr, true, "complete"},
		Row{"file_missing", "/missing", false, nullptr, 0, 404, "not here", nullptr, true, "terminated"}),
	[](const ::testing::TestParamInfo<Row>& i) { return std::string(i.param.name); });

TEST_F(UrlRequestTest, StoredTimeOutEndsASilentTransfer)
{
	// the server sends a byte a second; a 500 ms silence limit with the
	// low-speed limit dropped still ends the transfer, with code 28
	auto* p = new CUrlProcessor("http://127.0.0.1:" + std::to_string(s_http->Port()) + "/slow", "");
	(*p->GetOptions())["CURLOPT_ALLOW_SLOW_REQUEST"] = 1;
	// The gap between two bytes is about 1000 ms, so a limit of 500 ms runs out within a single
	// gap.
	p->SetTimeOut(500);
	const Outcome o = Run(p);
	EXPECT_EQ(28, o.code);
}

TEST_F(UrlRequestTest, MemoryBodiesStopAtTheResponseLimit)
{
	// The limits are one object for the process, so the old value is put back right after the
	// transfer, before any check.
	auto& limits = QEL::QELNetLimits::Get();
	const int saved = limits.maxHttpResponseLength;
	limits.maxHttpResponseLength = 1000;
	auto* p = new CUrlProcessor("http://127.0.0.1:" + std::to_string(s_http->Port()) + "/size/5000", "");
	const Outcome o = Run(p);
	limits.maxHttpResponseLength = saved;
	EXPECT_NE(0, o.code);
	// An upper bound, not an exact size: how much was stored before the 5000-byte body was refused
	// is left open.
	EXPECT_LE(o.body.size(), 1000u);
}

TEST_F(UrlRequestTest, PostsCopiedDataAndFormParts)
{
	const std::string base = "http://127.0.0.1:" + std::to_string(s_http->Port());
	auto* post = new CUrlProcessor(base + "/echo", "");
	// 7 is the length of "a=1&b=2"; the server answers with "posted:" and the bytes it received.
	post->CopyRequestData("a=1&b=2", 7);
	EXPECT_EQ("posted:a=1&b=2", Run(post).body);

	auto* form = new CUrlProcessor(base + "/echo", "");
	form->AppendFormParam("field", "value");
	EXPECT_EQ(0, form->AppendFormParam("up", "text/plain", "f.txt", "filebytes", 9, true));
	// Returns 0 like the good part above, so only the echoed body can show that it was left out.
	EXPECT_EQ(0, form->AppendFormParam("nofile", nullptr, nullptr, "x", 1, false)); // warned, no part
	const Outcome o = Run(form);
	EXPECT_NE(std::string::npos, o.body.find("name=\"field\"")) << o.body;
	EXPECT_NE(std::string::npos, o.body.find("filebytes"));
	EXPECT_EQ(std::string::npos, o.body.find("nofile"));
}

// Text in leading parentheses names the state and the rest is the code; "(gl)" and "()" both give
// an empty state.
TEST(UrlProcessorCallback, StateNameAndCode)
{
	struct Case
	{
		const char* text;
		const char* state;
		const char* code;
	};
	const Case cases[] = {
		{"print(1)", "", "print(1)"},
		{"(worker)print(2)", "worker", "print(2)"},
		{"(gl)print(3)", "", "print(3)"},
		{"()print(4)", "", "print(4)"},
		{"(only", "only", "before"}, // no ")": the state only, the code stays
	};
	for (const Case& c : cases)
	{
		CUrlProcessor p;
		// Set first so that the last case can tell a code left alone ("before") from one that was
		// cleared.
		p.SetScriptCallback("before");
		p.SetScriptCallback(c.text);
		EXPECT_EQ(c.state, p.GetScriptState()) << c.text;
		EXPECT_EQ(c.code, p.GetScriptCode()) << c.text;
	}
}

// Queues the request by hand instead of through Run, because the test has to act while the
// transfer is still going.
TEST_F(UrlRequestTest, StopEndsAStalledTransfer)
{
	auto* p = new CUrlProcessor("http://127.0.0.1:" + std::to_string(s_http->Port()) + "/slow", "");
	(*p->GetOptions())["CURLOPT_ALLOW_SLOW_REQUEST"] = 1;
	// A minute is far beyond the test's length, so the end of the transfer has to come from Stop
	// and not from this limit.
	p->SetTimeOut(60000);
	auto* waiter = new Waiter();
	std::future<Outcome> f = waiter->done.get_future();
	p->SetCallBack(&Capture, waiter, true);
	CAsyncLoader& loader = CAsyncLoader::GetSingleton();
	ASSERT_EQ(0, loader.AddWorkItem(new CUrlLoader(p->GetUrl()), p, nullptr, nullptr, 3));
	// Gives a worker time to take the request and get into the transfer before the stop.
	std::this_thread::sleep_for(std::chrono::milliseconds(1500));
	const auto start = std::chrono::steady_clock::now();
	loader.Stop();
	EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
	// Waits zero seconds on purpose: the callback must already have run by the time Stop returns.
	ASSERT_EQ(std::future_status::ready, f.wait_for(std::chrono::seconds(0)));
	EXPECT_NE(0, f.get().code);
	// The other tests of the suite use the same loader, so it is started again with the two
	// workers of the suite's setup.
	loader.Start(2);
}
} // namespace

TEST(AssetRequestDataTest, TakesTheAssetTypeAndKeyAndIsOwnedByItsTask)
{
	AssetEntity plain("plain/key");
	const CAssetRequestData fromPlain(plain);
	EXPECT_EQ(AssetEntity::base, fromPlain.m_assetType);
	EXPECT_EQ("plain/key", fromPlain.m_assetKey);

	TextureEntity texture("Texture/a.png");
	CURLRequestTask task("http://127.0.0.1/", "");
	// The task owns the data it is given and frees it when replaced or destroyed (checked by
	// the leak checker of the sanitizer builds).
	task.SetAssetRequestOpt(new CAssetRequestData(texture));
	ASSERT_NE(nullptr, task.m_userData);
	const auto* held = static_cast<const CAssetRequestData*>(task.m_userData);
	// The texture went in as its base class, yet the data holds the type of the actual object.
	EXPECT_EQ(AssetEntity::texture, held->m_assetType);
	EXPECT_EQ("Texture/a.png", held->m_assetKey);
	task.SetAssetRequestOpt(new CAssetRequestData(plain));
	EXPECT_EQ(AssetEntity::base, static_cast<const CAssetRequestData*>(task.m_userData)->m_assetType);
}
