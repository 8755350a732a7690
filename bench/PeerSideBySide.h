#pragma once
// Times our code and a peer doing the same work alternately in one benchmark
// iteration, so that a neighbour's load falls on both alike, and reports
// each side's throughput and their ratio as counters.

#include <benchmark/benchmark.h>

#include <chrono>

namespace kelm_bench
{

/** Times `ours` and `peer` alternately, `reps` calls each per iteration, and
 * reports both throughputs over `oursBytes` and `peerBytes` per call:
 * kelm_MBps, cjson_MBps (the peer's) and ratio = ours / the peer's (above 1:
 * faster than the peer). */
template <class Ours, class Peer>
void SideBySide(benchmark::State& st, double oursBytes, double peerBytes, Ours ours, Peer peer)
{
	using Clock = std::chrono::steady_clock;
	const int reps = 20;
	double oursTime = 0, peerTime = 0;
	for (auto _ : st)
	{
		const auto t0 = Clock::now();
		for (int i = 0; i < reps; ++i)
			ours();
		const auto t1 = Clock::now();
		for (int i = 0; i < reps; ++i)
			peer();
		const auto t2 = Clock::now();
		oursTime += std::chrono::duration<double>(t1 - t0).count();
		peerTime += std::chrono::duration<double>(t2 - t1).count();
	}
	const double n = (double)reps * (double)st.iterations();
	const double oursRate = oursBytes * n / oursTime / 1e6;
	const double peerRate = peerBytes * n / peerTime / 1e6;
	st.counters["kelm_MBps"] = oursRate;
	st.counters["cjson_MBps"] = peerRate;
	st.counters["ratio"] = oursRate / peerRate;
	st.counters["bytes"] = oursBytes;
}

} // namespace kelm_bench
