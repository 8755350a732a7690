// 2,000 files of 1 to 4 KB from a keep-alive server: the asynchronous loader
// with N workers on queue 1 against a hand-written libcurl multi loop with N
// transfers at a time. Prints the wall-time ratio per N (goal: at most 1.25).
#include "assets/loader/AsyncLoader.h"
#include "assets/loader/UrlRequest.h"
#include "tests/KelmTestPaths.h"
#include "tests/assets/AssetTestHelpers.h"

#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace KelmEngine;

namespace
{
// Fetches one list of URLs from a shared test server in two ways and keeps the wall time of each,
// keyed by the number of parallel transfers. The loader side queues every request at once and
// waits until its callbacks have raised g_done to the file count. The libcurl side keeps N easy
// handles busy and gives a finished one the next URL. After the runs, main pairs the two maps by N
// and then stops the loader.
constexpr int kFiles = 2000;

std::vector<std::string> BenchUrls(const KelmAssetTests::UrlTestPeer& server)
{
	std::vector<std::string> urls;
	// Sizes stay within 1,024 to 4,096 bytes: i = 83 gives 1024 + 3071 = 4095, and i = 84 wraps to
	// 1024 + 35 = 1059.
	for (int i = 0; i < kFiles; ++i)
		urls.push_back(server.Base() + "/size/" + std::to_string(1024 + (i * 37) % 3073));
	return urls;
}

KelmAssetTests::UrlTestPeer& Server()
{
	static KelmAssetTests::UrlTestPeer server(KELM_URL_SERVER);
	return server;
}

std::map<int, double> g_loaderSeconds, g_multiSeconds;
std::atomic<int> g_done{0};

uint32_t CountDone(int, CUrlProcessor*, CUrlProcessorUserData*)
{
	g_done.fetch_add(1);
	return 0;
}

void BM_Loader(benchmark::State& state)
{
	const int n = (int)state.range(0);
	const std::vector<std::string> urls = BenchUrls(Server());
	CAsyncLoader& loader = CAsyncLoader::GetSingleton();
	loader.Start(2);
	// Room for 4,000 items, as all 2,000 requests are added without waiting for any to finish.
	loader.SetProcessorQueueSize(1, kFiles * 2);
	loader.CreateWorkerThreads(1, n);
	for (auto _ : state)
	{
		const auto start = std::chrono::steady_clock::now();
		// Must be reset before the first request is queued, or early completions would be lost and
		// the wait below would not end.
		g_done = 0;
		for (const std::string& url : urls)
		{
			auto* p = new CUrlProcessor(url, "");
			// Set before the item is queued, because a worker may finish it at once.
			p->SetCallBack(&CountDone, nullptr, false);
			loader.AddWorkItem(new CUrlLoader(url), p, nullptr, nullptr, 1);
		}
		while (g_done.load() < kFiles)
			std::this_thread::sleep_for(std::chrono::microseconds(200));
		g_loaderSeconds[n] = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
	}
}

// Claims the whole block as consumed; libcurl aborts a transfer when the callback returns a
// different count.
std::size_t DiscardBody(char*, std::size_t size, std::size_t count, void*) { return size * count; }

void BM_MultiLoop(benchmark::State& state)
{
	const int n = (int)state.range(0);
	const std::vector<std::string> urls = BenchUrls(Server());
	for (auto _ : state)
	{
		const auto start = std::chrono::steady_clock::now();
		CURLM* multi = curl_multi_init();
		std::vector<CURL*> handles(n);
		std::size_t next = 0;
		int running = 0;
		for (CURL*& h : handles)
		{
			h = curl_easy_init();
			curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &DiscardBody);
			if (next < urls.size())
			{
				curl_easy_setopt(h, CURLOPT_URL, urls[next++].c_str());
				curl_multi_add_handle(multi, h);
			}
		}
		do
		{
			curl_multi_perform(multi, &running);
			int left = 0;
			while (CURLMsg* m = curl_multi_info_read(multi, &left))
			{
				if (m->msg != CURLMSG_DONE)
					continue;
				// Copied out first, because removing the handle invalidates the message m points
				// to.
				CURL* h = m->easy_handle;
				curl_multi_remove_handle(multi, h);
				if (next < urls.size())
				{
					curl_easy_setopt(h, CURLOPT_URL, urls[next++].c_str());
					curl_multi_add_handle(multi, h);
					// The count from curl_multi_perform predates this refill. With N = 1 it is 0
					// here, and raising it to 1 lets the poll below wait for the new transfer.
					++running;
				}
			}
			if (running > 0)
				curl_multi_poll(multi, nullptr, 0, 100, nullptr);
		} while (running > 0 || next < urls.size());
		for (CURL* h : handles)
			curl_easy_cleanup(h);
		curl_multi_cleanup(multi);
		g_multiSeconds[n] = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
	}
}

BENCHMARK(BM_Loader)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MultiLoop)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace

int main(int argc, char** argv)
{
	benchmark::Initialize(&argc, argv);
	benchmark::RunSpecifiedBenchmarks();
	// An N that ran on only one side, for instance under a filter, prints nothing.
	for (const auto& [n, loaderSeconds] : g_loaderSeconds)
		if (g_multiSeconds.count(n))
			std::printf("N=%d loader %.3f s, multi loop %.3f s, ratio %.2f (goal <= 1.25)\n", n, loaderSeconds, g_multiSeconds[n], loaderSeconds / g_multiSeconds[n]);
	CAsyncLoader::GetSingleton().Stop();
	benchmark::Shutdown();
	return 0;
}
