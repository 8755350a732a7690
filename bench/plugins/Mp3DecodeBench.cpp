// Decodes one MP3 through cMP3Decoder::readAudioData and through libmpg123's
// mpg123_read alone, then prints the ratio of the two (goal: at most 1.2).
#include "plugins/audiolib/MP3Decoder.h"
#include "tests/KelmTestPaths.h"

#include <benchmark/benchmark.h>
#include <mpg123.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace
{
const std::vector<char>& Mp3Bytes()
{
    // Read once, on the first call, which both benchmarks make before their timed loops, so file
    // access is not measured. A file that cannot be opened gives an empty vector.
    static const std::vector<char> bytes = [] {
        std::ifstream in(std::string(AUDIO_FIXTURES) + "/tone440_stereo.mp3", std::ios::binary);
        return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }();
    return bytes;
}

void BM_AudioLibraryMp3(benchmark::State& state)
{
    const std::vector<char>& bytes = Mp3Bytes();
    std::vector<char> out(4096);
    for (auto _ : state)
    {
        AudioLib::MemorySource* source = new AudioLib::MemorySource(bytes.data(), bytes.size());
        AudioLib::cMP3Decoder* decoder = new AudioLib::cMP3Decoder(source);
        // Gives up this function's reference; the decoder still reads from the source below, so it
        // relies on the reference the decoder holds.
        source->drop();
        long total = 0;
        // A negative result ends the loop just as 0 does.
        for (int n; (n = decoder->readAudioData(out.data(), (int)out.size())) > 0;)
            total += n;
        benchmark::DoNotOptimize(total);
        decoder->drop();
    }
}
BENCHMARK(BM_AudioLibraryMp3)->Unit(benchmark::kMillisecond);

void BM_Mpg123Read(benchmark::State& state)
{
    const std::vector<char>& bytes = Mp3Bytes();
    mpg123_init();
    std::vector<unsigned char> out(4096);
    for (auto _ : state)
    {
        mpg123_handle* h = mpg123_new(nullptr, nullptr);
        mpg123_param(h, MPG123_ADD_FLAGS, MPG123_QUIET, 0);
        // Feed mode takes the input from memory: the whole file goes in at once, and a read that
        // runs out of it returns MPG123_NEED_MORE, which ends the loop below.
        mpg123_open_feed(h);
        mpg123_feed(h, (const unsigned char*)bytes.data(), bytes.size());
        long total = 0;
        size_t done = 0;
        int rc;
        // MPG123_NEW_FORMAT announces the output format, normally at the first read, and decoding
        // goes on after it.
        while ((rc = mpg123_read(h, out.data(), out.size(), &done)) == MPG123_OK || rc == MPG123_NEW_FORMAT)
            total += (long)done;
        // The read that ended the loop can still have delivered some bytes.
        total += (long)done;
        benchmark::DoNotOptimize(total);
        mpg123_delete(h);
    }
}
BENCHMARK(BM_Mpg123Read)->Unit(benchmark::kMillisecond);

/// Keeps each benchmark's time per iteration to print the ratio at the end.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        // A repeated name overwrites the earlier entry, so the last run counts.
        for (const Run& run : runs)
            times[run.benchmark_name()] = run.GetAdjustedRealTime();
    }
    std::map<std::string, double> times;
};
} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // A benchmark left out by a filter has no entry; operator[] then gives 0 and no ratio is
    // printed, which also avoids dividing by 0.
    const double ours = reporter.times["BM_AudioLibraryMp3"], reference = reporter.times["BM_Mpg123Read"];
    if (ours > 0 && reference > 0)
        std::printf("audio library / mpg123_read: %.3f (goal <= 1.2)\n", ours / reference);
    return 0;
}
