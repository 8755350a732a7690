#include "plugins/audiolib/Mp3FrameScanner.h"

namespace AudioLib
{
namespace
{
struct Header
{
    int version; // 0: MPEG 1, 1: MPEG 2, 2: MPEG 2.5
    int layer;   // 1..3
    int bitrate; // kbps
    int frequency;
    int channels;
    int samples;
    int bytes;
};

const int kBitrates[2][3][15] = {
    {{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
     {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
     {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320}},
    {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160}}};
const int kRates[3] = {44100, 48000, 32000};

bool ParseHeader(const uint8_t* h, Header& out)
{
    if (h[0] != 0xff || (h[1] & 0xe0) != 0xe0)
        return false;
    const int versionBits = (h[1] >> 3) & 3;
    const int layerBits = (h[1] >> 1) & 3;
    const int bitrateIndex = h[2] >> 4;
    const int rateIndex = (h[2] >> 2) & 3;
    if (versionBits == 1 || layerBits == 0 || bitrateIndex == 0 || bitrateIndex == 15 || rateIndex == 3)
        return false;
    out.version = versionBits == 3 ? 0 : (versionBits == 2 ? 1 : 2);
    out.layer = 4 - layerBits;
    out.bitrate = kBitrates[out.version == 0 ? 0 : 1][out.layer - 1][bitrateIndex];
    out.frequency = kRates[rateIndex] >> out.version;
    out.channels = ((h[3] >> 6) == 3) ? 1 : 2;
    const int padding = (h[2] >> 1) & 1;
    if (out.layer == 1)
    {
        out.samples = 384;
        out.bytes = (12 * out.bitrate * 1000 / out.frequency + padding) * 4;
    }
    else
    {
        const bool half = out.layer == 3 && out.version != 0;
        out.samples = half ? 576 : 1152;
        out.bytes = (half ? 72 : 144) * out.bitrate * 1000 / out.frequency + padding;
    }
    return out.bytes > 4;
}

bool SameStream(const Header& a, const Header& b)
{
    return a.version == b.version && a.layer == b.layer && a.frequency == b.frequency;
}
} // namespace

Mp3FrameInfo ScanMp3Frame(const uint8_t* data, int size)
{
    Mp3FrameInfo info;
    if (!data || size < 4)
    {
        info.frameBytes = size > 0 ? size : 0;
        return info;
    }
    for (int i = 0; i + 4 <= size; ++i)
    {
        Header h;
        if (!ParseHeader(data + i, h))
            continue;
        if (i + h.bytes > size)
        {
            // A header whose frame runs past the block: consume the junk
            // before it so that the next block starts at the header.
            info.frameBytes = i;
            return info;
        }
        const int next = i + h.bytes;
        // A header at the start of the block continues the stream; one found
        // after junk must be followed by a matching header to count.
        if (i > 0 && next + 4 <= size)
        {
            Header n;
            if (!ParseHeader(data + next, n) || !SameStream(h, n))
                continue;
        }
        info.frameBytes = next;
        info.frameOffset = i;
        info.samples = h.samples;
        info.channels = h.channels;
        info.frequency = h.frequency;
        info.layer = h.layer;
        info.bitrateKbps = h.bitrate;
        return info;
    }
    // No frame at all: the block is junk, except up to three bytes at its
    // end that may begin a header.
    info.frameBytes = size - 3;
    return info;
}
} // namespace AudioLib
