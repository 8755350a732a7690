/*
 * Turns an MPEG audio stream into 16-bit PCM, one frame at a time. The constructor walks the
 * stream once to find the data start, format and PCM size, then opens an mpg123 feed; m_valid is
 * set last, so any earlier return leaves a decoder that refuses to read or seek. Reading takes a
 * block at the stream's position, lets ScanMp3Frame locate the frame, decodes it into
 * m_frameBuffer and hands that out in pieces. The stream's own position is the frame cursor, so it
 * must rest on a frame boundary between calls. Seek targets count compressed bytes, whereas
 * m_currentPosition counts PCM bytes.
 */
#include "plugins/audiolib/MP3Decoder.h"

#include "math/NumberCast.h"

#include <mpg123.h>

#include <algorithm>
#include <cstring>
#include <mutex>

namespace AudioLib
{
namespace
{
constexpr int kScanBlock = 4096;
constexpr int kMaxFrameBlock = 4608;
// Largest PCM size we track; longer streams are refused rather than wrapped.
constexpr long long kMaxTotalSize = 0x7fffffffLL;

// Constructors on several threads may arrive here together; call_once runs the library's global
// set-up a single time and makes the others wait for it.
void InitMpg123Once()
{
    static std::once_flag once;
    std::call_once(once, [] { mpg123_init(); });
}
} // namespace

cMP3Decoder::cMP3Decoder(IDataSource* stream) : IAudioDecoder(stream)
{
    if (!m_stream || !m_stream->isValid() || m_stream->getSize() <= 0)
        return;

    uint8_t header[10];
    if (m_stream->read(header, 10) == 10 && header[0] == 'I' && header[1] == 'D' && header[2] == '3')
    {
        // The tag stores its length as four 7-bit groups, highest first, without its own 10-byte
        // header. Bytes 0, 0, 2, 1 give 2 * 128 + 1 = 257, so the audio starts at 267.
        const int tagLength = ((header[6] & 0x7f) << 21) | ((header[7] & 0x7f) << 14) | ((header[8] & 0x7f) << 7) |
                              (header[9] & 0x7f);
        m_dataStart = tagLength + 10;
        if (m_dataStart >= m_stream->getSize() || !m_stream->seek(m_dataStart, false))
            return;
    }
    else
    {
        // The probe has consumed up to 10 bytes that belong to the audio, so go back; m_dataStart
        // stays 0.
        m_stream->seek(0, false);
    }

    uint8_t block[kScanBlock];
    int got = m_stream->read(block, kScanBlock);
    Mp3FrameInfo first = ScanMp3Frame(block, got);
    // The first block must contain a whole frame, because its channels and rate become the fixed
    // format of the decoder.
    if (first.samples == 0)
        return;
    m_channels = first.channels;
    m_frequency = first.frequency;

    // Walk every frame once: the PCM size is the sum of the frames' samples.
    long long total = 0;
    int position = m_dataStart;
    m_stream->seek(m_dataStart, false);
    while (position < m_stream->getSize())
    {
        // Blocks overlap: a full block is read at each step, but position advances only by what
        // the scanner consumed.
        got = m_stream->read(block, kScanBlock);
        const Mp3FrameInfo frame = ScanMp3Frame(block, got);
        if (frame.samples > 0)
        {
            m_samplesPerFrame = frame.samples;
            total += (long long)frame.samples * m_channels * 2;
        }
        else if (frame.frameBytes == 0)
            return;
        // Testing after each frame keeps the later cast of total to int free of overflow.
        if (total > kMaxTotalSize)
            return;
        position += frame.frameBytes;
        if (!m_stream->seek(position, false))
            break;
    }
    m_totalSize = (int)total;
    m_stream->seek(m_dataStart, false);

    InitMpg123Once();
    int err = 0;
    m_decoder = mpg123_new(nullptr, &err);
    if (!m_decoder)
        return;
    mpg123_param(m_decoder, MPG123_ADD_FLAGS, MPG123_QUIET | MPG123_NO_READAHEAD, 0);
    // Gapless trimming would cut samples at the ends of the stream, and frames would no longer
    // yield the sample counts summed above.
    mpg123_param(m_decoder, MPG123_REMOVE_FLAGS, MPG123_GAPLESS, 0);
    // Clear all output formats and allow just the stream's own rate and channels in 16 bits, so
    // that every size here can assume two bytes per sample.
    mpg123_format_none(m_decoder);
    mpg123_format(m_decoder, m_frequency, m_channels == 1 ? MPG123_MONO : MPG123_STEREO, MPG123_ENC_SIGNED_16);
    if (mpg123_open_feed(m_decoder) != MPG123_OK)
        return;
    m_valid = true;
}

cMP3Decoder::~cMP3Decoder()
{
    // Test the pointer and not m_valid: the handle exists even when opening the feed failed.
    if (m_decoder)
        mpg123_delete(m_decoder);
}

int cMP3Decoder::getFormat()
{
    if (!m_valid)
        return 0;
    // Same codes as the PCM decoders: 2 is 16-bit mono, 3 is 16-bit stereo.
    return m_channels == 1 ? 2 : 3;
}

int cMP3Decoder::getFrequency() { return m_valid ? m_frequency : 0; }

float cMP3Decoder::getTotalTime()
{
    if (!m_valid)
        return 0.f;
    // PCM bytes over bytes per second: 352800 bytes at 44100 Hz stereo are 352800 / 176400 = 2
    // seconds.
    return (float)m_totalSize / (float)(m_frequency * m_channels * 2);
}

float cMP3Decoder::getCurrentTime()
{
    if (!m_valid)
        return 0.f;
    return (float)m_currentPosition / (float)(m_frequency * m_channels * 2);
}

int cMP3Decoder::ReadBlockSize() const
{
    return m_samplesPerFrame > 0 ? std::min(2 * m_samplesPerFrame, kMaxFrameBlock) : kMaxFrameBlock;
}

bool cMP3Decoder::DecodeFrame(const uint8_t* data, const Mp3FrameInfo& frame)
{
    // At most 1152 * 2 * 2 = 4608 bytes, exactly the size of m_frameBuffer.
    const int pcmBytes = frame.samples * frame.channels * 2;
    size_t done = 0;
    int rc = mpg123_decode(m_decoder, data + frame.frameOffset, (size_t)(frame.frameBytes - frame.frameOffset),
                           (unsigned char*)m_frameBuffer, (size_t)pcmBytes, &done);
    // On a new format mpg123 reports the change before delivering samples; a second call without
    // input fetches the PCM of the frame already fed.
    if (rc == MPG123_NEW_FORMAT)
        rc = mpg123_decode(m_decoder, nullptr, 0, (unsigned char*)m_frameBuffer, (size_t)pcmBytes, &done);
    if (rc == MPG123_ERR)
        return false;
    // A frame the decoder cannot yet reconstruct (its bit reservoir lies
    // before a seek point) plays as silence of the frame's length.
    if (done < (size_t)pcmBytes)
        std::memset((char*)m_frameBuffer + done, 0, (size_t)pcmBytes - done);
    // Drop anything the decoder still holds so each call yields one frame.
    size_t extra = 0;
    unsigned char scratch[512];
    while (mpg123_decode(m_decoder, nullptr, 0, scratch, sizeof scratch, &extra) == MPG123_OK && extra > 0)
    {
    }
    return true;
}

// Returns at most what is left of one frame, so callers must loop: with 4608 bytes decoded and
// 4000 requested, the calls give 4000, then 608. 0 means the end of the stream, -1 a frame that
// cannot be used.
int cMP3Decoder::readAudioData(void* output, int amount)
{
    if (!m_valid || amount <= 0)
        return 0;
    if (m_pcmConsumed >= m_pcmAvailable)
    {
        m_pcmConsumed = 0;
        m_pcmAvailable = 0;
        uint8_t block[kMaxFrameBlock];
        // Skip junk between frames (a trailing tag ends the stream here).
        for (;;)
        {
            const int p = m_stream->getCurrentPosition();
            const int got = m_stream->read(block, ReadBlockSize());
            if (got <= 0)
                return 0;
            const Mp3FrameInfo frame = ScanMp3Frame(block, got);
            if (frame.samples == 0 && frame.frameBytes == 0)
                return -1;
            // The read went past the frame, so put the stream at the frame's end, counted from p,
            // where the next frame is expected.
            m_stream->seek(p + frame.frameBytes, false);
            if (frame.samples == 0)
                continue;
            // Format and frequency were reported to the caller at the start and cannot change
            // midway.
            if (frame.channels != m_channels || frame.frequency != m_frequency)
                return -1;
            m_samplesPerFrame = frame.samples;
            m_frameInfo = frame;
            if (!DecodeFrame(block, frame))
                return -1;
            m_pcmAvailable = frame.samples * frame.channels * 2;
            break;
        }
    }
    const int n = std::min(m_pcmAvailable - m_pcmConsumed, amount);
    std::memcpy(output, (const char*)m_frameBuffer + m_pcmConsumed, (size_t)n);
    m_pcmConsumed += n;
    m_currentPosition += n;
    return n;
}

// Position is a compressed byte offset from m_dataStart, or from the stream's position when
// relative. Frames are walked from the start because the matching PCM position is known only by
// adding up their samples, so the cost grows with the distance.
bool cMP3Decoder::setPosition(int position, bool relative)
{
    if (!m_valid)
        return false;
    const long long target = (long long)position + (relative ? m_stream->getCurrentPosition() : m_dataStart);
    m_stream->seek(m_dataStart, false);
    m_currentPosition = 0;
    // The decoder's history belongs to the old position.
    mpg123_open_feed(m_decoder);
    // Targets at or before the first frame, negative ones included, end at the start.
    if (m_dataStart >= target)
        return true;
    uint8_t block[kMaxFrameBlock];
    for (;;)
    {
        const int p = m_stream->getCurrentPosition();
        const int got = m_stream->read(block, ReadBlockSize());
        const Mp3FrameInfo frame = ScanMp3Frame(block, got);
        if (got <= 0 || (frame.samples == 0 && frame.frameBytes == 0))
        {
            m_stream->seek(m_dataStart, false);
            return false;
        }
        if (frame.samples > 0)
            m_samplesPerFrame = frame.samples;
        m_stream->seek(p + frame.frameBytes, false);
        if (frame.samples > 0)
            m_currentPosition += m_samplesPerFrame * m_channels * 2;
        // The frame that reaches the target is chosen. With 417-byte stereo frames of 1152 samples
        // and a target 1000 bytes in, the ends are 417, 834 and 1251; the stream returns to 834
        // and the PCM position to 2 * 4608 = 9216.
        if (m_stream->getCurrentPosition() >= target)
        {
            // Step back so the next read decodes this frame.
            m_stream->seek(p, false);
            if (frame.samples > 0)
                m_currentPosition -= m_samplesPerFrame * m_channels * 2;
            return true;
        }
    }
}

bool cMP3Decoder::seek(float seconds, bool relative)
{
    if (!m_valid)
        return false;
    const float total = getTotalTime();
    if (total <= 0.f)
        return false;
    const int span = m_stream->getSize() - m_dataStart;
    // Time maps to bytes in proportion, which is exact only for a constant bit rate: 10 of 40
    // seconds in a span of 640000 bytes gives 160000.
    return setPosition(KelmEngine::SaturatingCast<int>((seconds / total) * (float)span), relative);
}
} // namespace AudioLib
