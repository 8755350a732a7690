#pragma once
// Helpers shared by the audio tests: fixture paths, file bytes and a
// 440 Hz check by zero crossings.
#include "io/FileServices.h"

#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace AudioTest
{
inline std::string Fixture(const char* name) { return std::string(AUDIO_FIXTURES) + "/" + name; }

inline std::vector<char> ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

/// Estimated frequency of one channel of interleaved 16-bit samples, from
/// the middle 80% (encoders pad both ends with near-silence).
inline double ZeroCrossingHz(const std::vector<int16_t>& pcm, int channels, int channel, int rate)
{
    int crossings = 0;
    const size_t frames = pcm.size() / channels;
    const size_t first = frames / 10, last = frames - frames / 10;
    for (size_t i = first + 1; i < last; ++i)
        if ((pcm[(i - 1) * channels + channel] < 0) != (pcm[i * channels + channel] < 0))
            ++crossings;
    return last > first + 1 ? crossings / 2.0 / ((double)(last - first - 1) / rate) : 0.0;
}

/// Turns the file layer's sandbox on while registered.
class SandboxServices : public KelmEngine::IFileAppServices
{
public:
    std::string GetModuleDir() override { return "/"; }
    bool IsSandboxMode() override { return true; }
    void AddToSingletonReleasePool(KelmEngine::CRefCounted*) override {}
};

inline int Peak(const std::vector<int16_t>& pcm, int channels, int channel)
{
    int peak = 0;
    for (size_t i = channel; i < pcm.size(); i += channels)
        peak = std::max(peak, std::abs((int)pcm[i]));
    return peak;
}
} // namespace AudioTest
