#pragma once
// Finds the next MPEG audio frame (layers I to III, MPEG 1, 2 and 2.5) in a
// block of bytes without decoding it.
#include <cstdint>

namespace AudioLib
{
struct Mp3FrameInfo
{
    /// Bytes consumed: junk skipped before the frame plus the frame itself;
    /// only the junk when no whole frame was found.
    int frameBytes = 0;
    /// Offset of the frame's header within the block.
    int frameOffset = 0;
    /// Samples per channel of the frame; 0 when no whole frame was found.
    int samples = 0;
    int channels = 0;
    int frequency = 0;
    int layer = 0;
    int bitrateKbps = 0;
};

/// Scans size bytes. A header counts as a frame when the frame fits in the
/// block; after skipped junk the block must also hold no other next header
/// than one with the same version, layer and rate. Free-format frames are
/// not recognised.
Mp3FrameInfo ScanMp3Frame(const uint8_t* data, int size);
} // namespace AudioLib
